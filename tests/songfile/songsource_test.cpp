// What a chosen file plays as: CD+G pairs found beside each other on the
// disk, and the song inside a zip, whose member names never reach the disk.
#include "common/pathcodec.h"
#include "songfile/songsource.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/rawnames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora {
namespace {

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

TEST(SongSource, FindsTheOtherHalfOfAPairBesideTheChosenFile) {
  QTemporaryDir dir;
  const QDir d(dir.path());
  for (const char* name : {"Duet.cdg", "duet.MP3", "Solo.cdg", "Loud.mp3", "Other.mp3", "Clip.avi"})
    touch(d.filePath(QString::fromLatin1(name)));
  ASSERT_TRUE(d.mkdir(QStringLiteral("sub")));
  touch(d.filePath(QStringLiteral("sub/Loud.cdg")));  // another folder: not a partner

  struct Case {
    const char* chosen;
    const char* media;
    const char* audio;  // "" none
    bool cdg;
  };
  const Case cases[] = {
      {"Duet.cdg", "Duet.cdg", "duet.MP3", true},   // case ignored
      {"duet.MP3", "Duet.cdg", "duet.MP3", true},   // the sound chosen: the same pair
      {"Solo.cdg", "Solo.cdg", "", true},           // no sound: a silent picture
      {"Loud.mp3", "Loud.mp3", "", false},          // an mp3 alone plays as audio
      {"Clip.avi", "Clip.avi", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const SongSource source = resolveSongSource(d.filePath(QString::fromLatin1(c.chosen)));
    EXPECT_EQ(source.media, pathToBytes(d.filePath(QString::fromLatin1(c.media))));
    EXPECT_EQ(source.audioFile, *c.audio ? pathToBytes(d.filePath(QString::fromLatin1(c.audio))) : QByteArray());
    EXPECT_EQ(source.cdg, c.cdg);
    // The other half, as a rename of one half finds it.
    const std::optional<QByteArray> other = pairPartnerOf(pathToBytes(d.filePath(QString::fromLatin1(c.chosen))));
    if (c.cdg && *c.audio) {
      EXPECT_EQ(other, pathToBytes(d.filePath(QString::fromLatin1(c.chosen == std::string(c.media) ? c.audio : c.media))));
    } else {
      EXPECT_EQ(other, std::nullopt);
    }
  }
}

TEST(SongSource, APairWhoseNamesAreNotUtf8IsFoundByItsBytes) {
  QTemporaryDir dir;
  const QByteArray folder = pathToBytes(dir.path());
  ASSERT_TRUE(test::makeRawFile(dir.path(), "Caf\xe9.cdg", "x"));
  ASSERT_TRUE(test::makeRawFile(dir.path(), "CAF\xc9.mp3", "x"));
  const SongSource source = resolveSongSource(pathFromBytes(folder + "/Caf\xe9.cdg"));
  EXPECT_EQ(source.audioFile, folder + "/CAF\xc9.mp3");
  test::removeRawNames(dir.path());
}

TEST(SongSource, PicksTheSongOfAZipByName) {
  struct Case {
    const char* name;
    QByteArrayList members;
    const char* media;  // "" nothing to play
    const char* audio;
  };
  const Case cases[] = {
      {"pair", {"Song.mp3", "Song.CDG"}, "Song.CDG", "Song.mp3"},
      {"one video", {"readme.txt", "video/Clip.avi"}, "video/Clip.avi", ""},
      {"several songs: the first by name", {"b.cdg", "B.mp3", "a.mp4", "c.mp3"}, "a.mp4", ""},
      {"mp3 first finds its picture", {"Hit.mp3", "Hit.cdg", "Hot.cdg"}, "Hit.cdg", "Hit.mp3"},
      {"partners only in the same folder", {"x/s.cdg", "y/s.mp3"}, "x/s.cdg", ""},
      {"unsafe names are never played", {"../x.cdg", "/etc/y.mp3", "a/../../z.avi", "..\\w.mp4", "ok.mp3"}, "ok.mp3", ""},
      {"nothing playable", {"cover.jpg", "notes.txt"}, "", ""},
      {"only unsafe", {"../x.cdg", "../x.mp3"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ZipSong> song = pickZipSong(c.members);
    if (!*c.media) {
      EXPECT_FALSE(song.has_value());
      continue;
    }
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->media, QByteArray(c.media));
    EXPECT_EQ(song->audioFile, QByteArray(c.audio));
  }
}

TEST(SongSource, AZipPlaysItsMembersInPlaceAndNoNameLeavesIt) {
  // Outside the zip's folder, where "../x.cdg" would point, lies a song
  // that must never be reached.
  QTemporaryDir root;
  const QDir r(root.path());
  ASSERT_TRUE(r.mkdir(QStringLiteral("songs")));
  const QString songs = r.filePath(QStringLiteral("songs"));
  ASSERT_TRUE(test::writeCdg(r.filePath(QStringLiteral("x.cdg")), {1.0}));
  touch(r.filePath(QStringLiteral("x.mp3")));
  const QString cdg = r.filePath(QStringLiteral("inside.cdg"));
  ASSERT_TRUE(test::writeCdg(cdg, {1.0}));

  struct Case {
    const char* zipName;
    QList<QPair<QByteArray, QString>> members;
    const char* media;  // the member played; "" nothing
    const char* audio;
  };
  const Case cases[] = {
      {"pair 100% | odd.zip", {{"Song|1 %41.cdg", cdg}, {"song|1 %41.mp3", cdg}}, "Song|1 %41.cdg", "song|1 %41.mp3"},
      {"escape.zip", {{"../x.cdg", cdg}, {"../x.mp3", cdg}, {"Inner.cdg", cdg}}, "Inner.cdg", ""},
      {"escape only.zip", {{"../x.cdg", cdg}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zipName);
    const QString zip = QDir(songs).filePath(QString::fromLatin1(c.zipName));
    ASSERT_TRUE(test::writeZip(zip, c.members));
    const QList<QByteArray> before = test::rawNames(songs);
    const SongSource source = resolveSongSource(zip);
    if (!*c.media) {
      EXPECT_TRUE(source.media.isEmpty()) << "nothing to play";
    } else {
      EXPECT_EQ(source.media, archiveMemberUrl(pathToBytes(zip), c.media));
      EXPECT_TRUE(source.media.startsWith("archive://")) << "read in place";
      EXPECT_EQ(source.audioFile, *c.audio ? archiveMemberUrl(pathToBytes(zip), c.audio) : QByteArray());
      EXPECT_TRUE(source.cdg);
    }
    EXPECT_FALSE(source.media.contains(pathToBytes(root.path()) + "/x."));
    EXPECT_EQ(test::rawNames(songs), before) << "nothing extracted";
  }
  EXPECT_EQ(test::rawNames(root.path()), (QList<QByteArray>{"inside.cdg", "songs", "x.cdg", "x.mp3"}));

  // The zip's own path is percent-encoded, so '%' and '|' in it survive.
  EXPECT_EQ(archiveMemberUrl("/m/100% | odd.zip", "a|b.cdg"), QByteArray("archive:///m/100%25%20%7C%20odd.zip|/a|b.cdg"));
  // Other readers of the member get both names back as they were.
  const std::optional<ArchiveMember> parsed = parseArchiveMemberUrl("archive:///m/100%25%20%7C%20odd.zip|/a|b.cdg");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->zipPath, QByteArray("/m/100% | odd.zip"));
  EXPECT_EQ(parsed->member, QByteArray("a|b.cdg"));
  for (const char* notAMember : {"/m/song.mp3", "archive:///m/a.zip", "archive:///m/a.zip|", "archive:///m/a.zip|/",
                                 "archive://|/x.mp3", "file:///m/a.zip|/x.mp3"})
    EXPECT_FALSE(parseArchiveMemberUrl(notAMember)) << notAMember;

  // A file named .zip that is no zip is left to the engine, like any file.
  const QString fake = r.filePath(QStringLiteral("fake.zip"));
  touch(fake);
  EXPECT_EQ(resolveSongSource(fake).media, pathToBytes(fake));
}

}  // namespace
}  // namespace melvora
