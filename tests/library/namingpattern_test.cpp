// Naming patterns: the defaults on the names of common karaoke collections,
// patterns a host writes, names that fit none, and the errors the edit box
// shows.
#include "library/namingpattern.h"

#include "common/pathcodec.h"

#include <gtest/gtest.h>

namespace melvora {
namespace {

std::vector<NamingPattern> patternsOf(const QStringList& texts) {
  std::vector<NamingPattern> patterns;
  for (const QString& text : texts) {
    NamingPattern::Parsed parsed = NamingPattern::parse(text);
    EXPECT_TRUE(parsed.pattern) << text.toStdString() << ": " << parsed.error.message.toStdString();
    if (parsed.pattern) patterns.push_back(std::move(*parsed.pattern));
  }
  return patterns;
}

TEST(NamingPattern, ReadsArtistAndTitle) {
  struct Case {
    QStringList patterns;  // empty: the defaults
    const char16_t* name;
    const char16_t* artist;
    const char16_t* title;
    const char16_t* disc;
  };
  const QStringList titleFirst = {QStringLiteral("{title} - {artist}")};
  const Case cases[] = {
      // The defaults, each pattern in turn.
      {{}, u"SC8123-05 - Queen - Bohemian Rhapsody", u"Queen", u"Bohemian Rhapsody", u"SC8123-05"},
      {{}, u"SF001-01 - Wham! - Last Christmas", u"Wham!", u"Last Christmas", u"SF001-01"},
      {{}, u"ZZK-123-04 - ABBA - Waterloo", u"ABBA", u"Waterloo", u"ZZK-123-04"},
      {{}, u"SC8123-05 Queen - Bohemian Rhapsody", u"Queen", u"Bohemian Rhapsody", u"SC8123-05"},
      {{}, u"Queen - Bohemian Rhapsody", u"Queen", u"Bohemian Rhapsody", u""},
      // Extra dashes: the artist takes the first separator, dashes inside a
      // word are no separator, and a name that only looks like a disc code
      // without a digit or a letter is an artist.
      {{}, u"Queen - Bohemian Rhapsody - Live Aid", u"Queen", u"Bohemian Rhapsody - Live Aid", u""},
      {{}, u"SC8123-05 - Queen - Bohemian Rhapsody - Live", u"Queen", u"Bohemian Rhapsody - Live", u"SC8123-05"},
      {{}, u"Jay-Z - Empire State Of Mind", u"Jay-Z", u"Empire State Of Mind", u""},
      {{}, u"Blink-182 - All The Small Things", u"Blink-182", u"All The Small Things", u""},
      {{}, u"50 Cent - In Da Club", u"50 Cent", u"In Da Club", u""},
      {{}, u"Maroon 5 - Sugar", u"Maroon 5", u"Sugar", u""},
      {{}, u"U2 - One", u"U2", u"One", u""},
      // Spaces: runs of them match a space of the pattern, and fields lose
      // theirs at both ends.
      {{}, u"  SC8123-05   -  Queen  -   Bohemian Rhapsody  ", u"Queen", u"Bohemian Rhapsody", u"SC8123-05"},
      {{}, u"queen - BOHEMIAN rhapsody", u"queen", u"BOHEMIAN rhapsody", u""},
      // Names that fit none: the name is the title.
      {{}, u"Bohemian Rhapsody", u"", u"Bohemian Rhapsody", u""},
      {{}, u"Queen -Bohemian Rhapsody", u"", u"Queen -Bohemian Rhapsody", u""},
      {{}, u" - Bohemian Rhapsody", u"", u"- Bohemian Rhapsody", u""},
      {{}, u"Queen - ", u"", u"Queen -", u""},
      {{}, u"   ", u"", u"   ", u""},
      // Patterns a host writes: the title first, literal words in any
      // letter case, brackets, a part left out.
      {titleFirst, u"Bohemian Rhapsody - Queen", u"Queen", u"Bohemian Rhapsody", u""},
      {titleFirst, u"Bohemian Rhapsody", u"", u"Bohemian Rhapsody", u""},
      {{QStringLiteral("{title} by {artist}")}, u"Yesterday BY The Beatles", u"The Beatles", u"Yesterday", u""},
      {{QStringLiteral("[{disc}] {artist} - {title}")},
       u"[SC8123-05] Queen - Bohemian Rhapsody",
       u"Queen",
       u"Bohemian Rhapsody",
       u"SC8123-05"},
      {{QStringLiteral("{ignore} - {artist} - {title}")},
       u"Track 01 - Queen - Bohemian Rhapsody",
       u"Queen",
       u"Bohemian Rhapsody",
       u""},
      {{QStringLiteral("{disc}_{artist}_{title}")},
       u"SC8123-05_Queen_Bohemian Rhapsody",
       u"Queen",
       u"Bohemian Rhapsody",
       u"SC8123-05"},
      // Tried in order: the first that fits wins.
      {{QStringLiteral("{title} - {artist}"), QStringLiteral("{artist} - {title}")}, u"A - B", u"B", u"A", u""},
  };
  const std::vector<NamingPattern> defaults = defaultNamingPatterns();
  ASSERT_EQ(defaults.size(), std::size_t(defaultNamingPatternTexts().size()));
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    SCOPED_TRACE(name.toStdString());
    const std::vector<NamingPattern> own = patternsOf(c.patterns);
    const SongName got = parseSongName(name, c.patterns.isEmpty() ? defaults : own);
    EXPECT_EQ(got.artist, QString::fromUtf16(c.artist));
    EXPECT_EQ(got.title, QString::fromUtf16(c.title));
    EXPECT_EQ(got.disc, QString::fromUtf16(c.disc));
  }
}

TEST(NamingPattern, DisplayTextForAPath) {
  const std::vector<NamingPattern> defaults = defaultNamingPatterns();
  struct Case {
    QString path;
    QString display;
  };
  const Case cases[] = {
      {QStringLiteral("/songs/SC8123-05 - Queen - Bohemian Rhapsody.zip"),
       QStringLiteral("Queen \u2013 Bohemian Rhapsody")},
      {QStringLiteral("/songs/Queen - Bohemian Rhapsody.cdg"), QStringLiteral("Queen \u2013 Bohemian Rhapsody")},
      // The extension is not part of the name; dots before it are.
      {QStringLiteral("/songs/Mr. Brightside.mp4"), QStringLiteral("Mr. Brightside")},
      {QStringLiteral("/songs/No Extension"), QStringLiteral("No Extension")},
      {QStringLiteral("/songs.d/Queen - Under Pressure"), QStringLiteral("Queen \u2013 Under Pressure")},
      // A name copied from Windows in Latin-1 reads as it is meant.
      {pathFromBytes("/songs/Beyonc\xe9 - Halo.mp4"), QStringLiteral("Beyonc\u00e9 \u2013 Halo")},
  };
  for (const Case& c : cases) EXPECT_EQ(songDisplayTextForPath(c.path, defaults), c.display) << c.path.toStdString();
  EXPECT_EQ(songDisplayText(SongName{QString(), QStringLiteral("Title"), QString()}), QStringLiteral("Title"));
}

TEST(NamingPattern, ErrorsSayWhatAndWhere) {
  struct Case {
    const char16_t* text;
    const char* says;  // part of the message
    qsizetype position;
  };
  const Case cases[] = {
      {u"", "empty", 0},
      {u"   ", "empty", 0},
      {u"{artist} - {name}", "\"{name}\" is not a field", 11},
      {u"{artist - {title}", "not closed", 0},
      {u"{artist} - {title", "not closed", 11},
      {u"artist} - {title}", "closes no", 6},
      {u"{title} - {title}", "{title} is used twice", 10},
      {u"{artist}{title}", "{artist} and {title} need some text between them", 0},
      {u"{disc} - {artist}", "needs {title}", 0},
  };
  for (const Case& c : cases) {
    const NamingPattern::Parsed parsed = NamingPattern::parse(QString::fromUtf16(c.text));
    EXPECT_FALSE(parsed.pattern) << QString::fromUtf16(c.text).toStdString();
    EXPECT_TRUE(parsed.error.message.contains(QLatin1StringView(c.says)))
        << QString::fromUtf16(c.text).toStdString() << ": " << parsed.error.message.toStdString();
    EXPECT_EQ(parsed.error.position, c.position) << QString::fromUtf16(c.text).toStdString();
  }
  for (const char16_t* good : {u"{Artist} - {TITLE}", u"{artist} {title}", u" {title} "}) {
    const NamingPattern::Parsed parsed = NamingPattern::parse(QString::fromUtf16(good));
    ASSERT_TRUE(parsed.pattern) << QString::fromUtf16(good).toStdString();
    EXPECT_EQ(parsed.pattern->text(), QString::fromUtf16(good));
  }
}

}  // namespace
}  // namespace melvora
