// The catalog: which files are songs (pairs and zips as one entry), the
// ids, the order; and the search over it: words in any order, accents and
// letter case, word starts, the cap and the ranking, from many threads.
#include "library/songcatalog.h"

#include "common/pathcodec.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace melvora {
namespace {

// Folders with their files' names, gathered in order.
using Folder = std::pair<QByteArray, std::vector<std::string>>;

std::shared_ptr<const SongCatalog> catalogOf(const std::vector<Folder>& folders, std::size_t* lone = nullptr) {
  SongCollector collector;
  for (const auto& [path, names] : folders) {
    std::vector<std::string_view> views(names.begin(), names.end());
    collector.addFolder(path, views);
  }
  if (lone) *lone = collector.lonePictures();
  return collector.finish(defaultNamingPatterns());
}

QSet<QByteArray> pathsOf(const SongCatalog& catalog) {
  QSet<QByteArray> paths;
  for (std::size_t i = 0; i < catalog.size(); ++i) paths.insert(catalog.pathBytes(i));
  return paths;
}

TEST(SongCatalog, OneEntryPerSong) {
  std::size_t lone = 0;
  const auto catalog = catalogOf(
      {
          {"/k/",
           {"Queen - Bohemian Rhapsody.cdg", "Queen - Bohemian Rhapsody.mp3",  // a pair
            "ABBA - Waterloo.CDG", "abba - waterloo.Mp3",                      // a pair, case ignored
            "Alone - Sound Only.mp3",                                          // an mp3 without its picture
            "Lone - Picture.cdg",                                              // a picture without sound
            "SC8123-05 - Queen - Under Pressure.zip",                          // a zipped song
            "Video - Clip.MP4", "Old - Disc.dat", "Film - Night.mkv", "cover.jpg", "notes.txt", "playlist.m3u",
            "noextension", ".avi"}},
          // The partner in another folder does not count.
          {"/k/other/", {"Queen - Bohemian Rhapsody.mp3"}},
          {"/k/empty/", {"readme.txt"}},
      },
      &lone);
  EXPECT_EQ(pathsOf(*catalog), (QSet<QByteArray>{
                                   "/k/Queen - Bohemian Rhapsody.cdg",
                                   "/k/ABBA - Waterloo.CDG",
                                   "/k/Alone - Sound Only.mp3",
                                   "/k/SC8123-05 - Queen - Under Pressure.zip",
                                   "/k/Video - Clip.MP4",
                                   "/k/Old - Disc.dat",
                                   "/k/Film - Night.mkv",
                                   "/k/other/Queen - Bohemian Rhapsody.mp3",
                               }));
  EXPECT_EQ(lone, 1u);
  // Every kind of song file, and names that only look like one.
  const std::vector<std::string> songs = {"a.avi",  "a.MPEG", "a.mpg", "a.m4v", "a.webm", "a.wmv",
                                          "a.mov",  "a.vob",  "a.ogv", "a.flv", "a.ogg",  "a.wav",
                                          "a.flac", "a.m4a",  "a.aac", "a.wma", "a.opus", "a.ZIP"};
  std::vector<std::string> names = songs;
  for (const char* other : {"a.txt", "a.avi.txt", "a.mp3.part", "avi", "._a.mp4", ".hidden.mp4", "a.ts"})
    names.push_back(other);
  QSet<QByteArray> wanted;
  for (const std::string& song : songs) wanted.insert(QByteArray("/kinds/") + song.c_str());
  EXPECT_EQ(pathsOf(*catalogOf({{"/kinds/", names}})), wanted);
}

TEST(SongCatalog, EntriesCarryTheirNamesInDisplayOrder) {
  const auto catalog = catalogOf({{"/k/",
                                   {"Queen - Bohemian Rhapsody.mp4", "SC8123-05 - ABBA - Waterloo.zip",
                                    "bohemian like you.avi", "Beyonc\xc3\xa9 - Halo.mp4"}},
                                  {"/k/Caf\xe9/", {"\xc9t\xe9 - Chanson.mp4"}}});
  ASSERT_EQ(catalog->size(), 5u);
  QStringList displays;
  for (std::size_t i = 0; i < catalog->size(); ++i) displays << catalog->displayText(i);
  // By the folded text: "Été" sorts as "ete".
  EXPECT_EQ(displays, (QStringList{QStringLiteral("ABBA \u2013 Waterloo"), QStringLiteral("Beyonc\u00e9 \u2013 Halo"),
                                   QStringLiteral("bohemian like you"), QStringLiteral("\u00c9t\u00e9 \u2013 Chanson"),
                                   QStringLiteral("Queen \u2013 Bohemian Rhapsody")}));
  const Song abba = catalog->song(0);
  EXPECT_EQ(abba.artist, QStringLiteral("ABBA"));
  EXPECT_EQ(abba.title, QStringLiteral("Waterloo"));
  EXPECT_EQ(abba.path, QStringLiteral("/k/SC8123-05 - ABBA - Waterloo.zip"));
  const Song plain = catalog->song(2);
  EXPECT_TRUE(plain.artist.isEmpty());
  EXPECT_EQ(plain.title, QStringLiteral("bohemian like you"));
  // A Latin-1 folder and name: the path keeps its bytes, the texts read.
  const Song latin = catalog->song(3);
  EXPECT_EQ(pathToBytes(latin.path), QByteArray("/k/Caf\xe9/\xc9t\xe9 - Chanson.mp4"));
  EXPECT_EQ(latin.artist, QStringLiteral("\u00c9t\u00e9"));
}

TEST(SongCatalog, IdsAreOpaqueAndStable) {
  const auto first = catalogOf({{"/k/", {"A - One.mp4", "B - Two.mp4", "C - Three.mp4"}}});
  const auto again = catalogOf({{"/k/", {"C - Three.mp4", "D - Four.mp4", "A - One.mp4"}}});
  QSet<QByteArray> texts;
  for (std::size_t i = 0; i < first->size(); ++i) {
    const SongId id = first->id(i);
    const QByteArray text = id.text();
    EXPECT_EQ(text.size(), 32);
    EXPECT_FALSE(text.contains("One") || text.contains("/k/"));
    texts.insert(text);
    EXPECT_EQ(SongId::fromText(text), id);
    EXPECT_EQ(SongId::fromText(text.toUpper()), id);
    EXPECT_EQ(first->find(id), i);
    // The same path has the same id in a later catalog of this run.
    const std::optional<std::size_t> there = again->find(id);
    if (first->displayText(i).startsWith(u'B')) {
      EXPECT_FALSE(there);
    } else {
      ASSERT_TRUE(there);
      EXPECT_EQ(again->pathBytes(*there), first->pathBytes(i));
    }
  }
  EXPECT_EQ(texts.size(), 3);
  EXPECT_EQ(songIdForPath("/k/A - One.mp4"), first->id(0));
  EXPECT_NE(songIdForPath("/k/A - One.mp4"), songIdForPath("/k/A - One.mp4 "));
  for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0",
                          "../../etc/passwd", "0123456789abcdef 123456789abcdef"})
    EXPECT_FALSE(SongId::fromText(bad)) << bad;
  EXPECT_FALSE(first->find(SongId{1, 2}));
  EXPECT_FALSE(SongCatalog().find(first->id(0)));
}

TEST(SongCatalog, MakingItStopsWhenAsked) {
  SongCollector collector;
  const std::vector<std::string_view> names = {"A - One.mp4", "B - Two.mp4"};
  collector.addFolder("/k/", names);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(collector.finish(defaultNamingPatterns(), &stop), nullptr);
}

// The search over a small collection.
class SongSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog_ =
        catalogOf({{"/k/",
                    {"SC8123-05 - Queen - Bohemian Rhapsody.zip", "Queen - Don't Stop Me Now.mp4",
                     "Beyonc\xc3\xa9 - Halo.mp4", "BEYONC\xc3\x89 - Crazy In Love.mp4", "AC-DC - Highway To Hell.mp4",
                     "Sin\xc3\xa9"
                     "ad O'Connor - Nothing Compares 2 U.mp4",
                     "Bon Jovi - Livin' On A Prayer.mp4", "Alphaville - Forever Young.mp4", "Lorde - Royals.mp4",
                     "The Dandy Warhols - Bohemian Like You.mp4",
                     "\xef\xbc\xb1\xef\xbd\x95\xef\xbd\x85\xef\xbd\x85\xef\xbd\x8e - Full Width.mp4"}}});
  }
  QStringList find(const QString& query, std::size_t cap = 50) const {
    QStringList found;
    for (const std::size_t i : catalog_->search(query, cap)) found << catalog_->displayText(i);
    return found;
  }
  std::shared_ptr<const SongCatalog> catalog_;
};

TEST_F(SongSearch, WordsInAnyOrderCaseAndAccents) {
  const QString rhapsody = QStringLiteral("Queen \u2013 Bohemian Rhapsody");
  struct Case {
    const char16_t* query;
    QStringList found;  // all of them, in this order
  };
  const QString halo = QStringLiteral("Beyonc\u00e9 \u2013 Halo");
  const QString crazy = QStringLiteral("BEYONC\u00c9 \u2013 Crazy In Love");
  const Case cases[] = {
      {u"queen bohem", {rhapsody}},
      {u"bohem queen", {rhapsody}},
      {u"  QUEEN   Bohemian  ", {rhapsody}},
      {u"beyonce", {crazy, halo}},
      {u"BEYONC\u00c9", {crazy, halo}},
      {u"Beyonc\u00e9 halo", {halo}},
      {u"be\u0301yonce\u0301", {crazy, halo}},  // marks typed apart fold away too
      // Word starts, not letters inside words.
      {u"ore", {}},
      {u"hemian", {}},
      {u"forev", {QStringLiteral("Alphaville \u2013 Forever Young")}},
      // Apostrophes join, other marks split and join.
      {u"dont stop", {QStringLiteral("Queen \u2013 Don't Stop Me Now")}},
      {u"don't", {QStringLiteral("Queen \u2013 Don't Stop Me Now")}},
      {u"livin", {QStringLiteral("Bon Jovi \u2013 Livin' On A Prayer")}},
      {u"oconnor", {QStringLiteral("Sin\u00e9ad O'Connor \u2013 Nothing Compares 2 U")}},
      {u"acdc", {QStringLiteral("AC-DC \u2013 Highway To Hell")}},
      {u"ac dc", {QStringLiteral("AC-DC \u2013 Highway To Hell")}},
      {u"ac/dc hell", {QStringLiteral("AC-DC \u2013 Highway To Hell")}},
      {u"compares 2", {QStringLiteral("Sin\u00e9ad O'Connor \u2013 Nothing Compares 2 U")}},
      {u"queen",
       {QStringLiteral("Queen \u2013 Bohemian Rhapsody"), QStringLiteral("Queen \u2013 Don't Stop Me Now"),
        QStringLiteral("\uff31\uff55\uff45\uff45\uff4e \u2013 Full Width")}},
      // Nothing to look for, or a word no song has.
      {u"", {}},
      {u"  -- !! ", {}},
      {u"queen zzz", {}},
      // Only artist and title are searched, not the disc code or the path.
      {u"sc8123", {}},
      {u"mp4", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find(QString::fromUtf16(c.query)), c.found) << QString::fromUtf16(c.query).toStdString();
}

TEST_F(SongSearch, RankingAndCap) {
  const auto catalog = catalogOf({{"/k/",
                                   {"Love Affair - Crazy Night.mp4", "Crazy Horse - Love Song.mp4",
                                    "Mister - Crazy Love.mp4", "Zed - Big Crazy Love.mp4", "Aaa - Crazy Lovers.mp4"}}});
  const auto displays = [&](const QString& query, std::size_t cap) {
    QStringList out;
    for (const std::size_t i : catalog->search(query, cap)) out << catalog->displayText(i);
    return out;
  };
  // The title starts with the query first (ties by display text), then the
  // artist or title starts with one of its words, then the rest.
  const QStringList all = {QStringLiteral("Aaa \u2013 Crazy Lovers"), QStringLiteral("Mister \u2013 Crazy Love"),
                           QStringLiteral("Crazy Horse \u2013 Love Song"),
                           QStringLiteral("Love Affair \u2013 Crazy Night"),
                           QStringLiteral("Zed \u2013 Big Crazy Love")};
  EXPECT_EQ(displays(QStringLiteral("crazy love"), 50), all);
  // No artist or title starts with "love crazy": every start of a word
  // first.
  EXPECT_EQ(displays(QStringLiteral("love crazy"), 50),
            (QStringList{QStringLiteral("Aaa \u2013 Crazy Lovers"), QStringLiteral("Crazy Horse \u2013 Love Song"),
                         QStringLiteral("Love Affair \u2013 Crazy Night"), QStringLiteral("Mister \u2013 Crazy Love"),
                         QStringLiteral("Zed \u2013 Big Crazy Love")}));
  // Artist then title, as typed.
  EXPECT_EQ(displays(QStringLiteral("zed big"), 50), QStringList{QStringLiteral("Zed \u2013 Big Crazy Love")});
  EXPECT_EQ(displays(QStringLiteral("big love"), 50), QStringList{QStringLiteral("Zed \u2013 Big Crazy Love")});
  // The cap keeps the best.
  for (std::size_t cap = 0; cap <= 6; ++cap)
    EXPECT_EQ(displays(QStringLiteral("crazy love"), cap), all.mid(0, qsizetype(std::min<std::size_t>(cap, 5))));
  EXPECT_EQ(displays(QStringLiteral("c"), 2).size(), 2);
}

// Many threads search one catalog at once, each getting what one thread
// alone gets.
TEST_F(SongSearch, ThreadsSearchOneCatalogAtOnce) {
  const QStringList queries = {QStringLiteral("q"), QStringLiteral("queen b"), QStringLiteral("beyonce"),
                               QStringLiteral("l"), QStringLiteral("crazy"),   QStringLiteral("zz")};
  std::vector<QStringList> alone;
  for (const QString& query : queries) alone.push_back(find(query));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        const std::size_t q = std::size_t(t + round) % std::size_t(queries.size());
        if (find(queries[qsizetype(q)]) != alone[q]) ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SongSearchText, FoldingAndWords) {
  EXPECT_EQ(foldForSearch(QStringLiteral("Beyonc\u00e9")), QStringLiteral("beyonce"));
  EXPECT_EQ(foldForSearch(QStringLiteral("\uff31\uff55\uff45\uff45\uff4e")), QStringLiteral("queen"));  // full width
  EXPECT_EQ(foldForSearch(QStringLiteral("\ufb01re")), QStringLiteral("fire"));                         // a ligature
  EXPECT_EQ(foldForSearch(QStringLiteral("\u00c5NGSTR\u00d6M")), QStringLiteral("angstrom"));
  EXPECT_EQ(foldForSearch(QStringLiteral("\u041c\u041e\u0421\u041a\u0412\u0410")),
            QStringLiteral("\u043c\u043e\u0441\u043a\u0432\u0430"));  // Cyrillic keeps its letters
  EXPECT_EQ(searchWords(QStringLiteral("Don't  Stop-Me Now!")),
            (std::vector<QString>{QStringLiteral("dont"), QStringLiteral("stop"), QStringLiteral("me"),
                                  QStringLiteral("now")}));
}

}  // namespace
}  // namespace melvora
