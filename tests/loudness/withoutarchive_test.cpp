// A machine where libarchive cannot be loaded: a zipped song, sound as it
// is, plays as a zip that cannot be read does (the file itself, for the
// engine to refuse), and its measure fails with the reason instead of
// crashing. Its own program, as libarchive is loaded once per process.
#include "common/pathcodec.h"
#include "loudness/loudnessmeter.h"
#include "songfile/archivelibrary.h"
#include "songfile/songsource.h"
#include "tests/support/karaokemedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace melvora {
namespace {

constexpr const char* kMissing = "libarchive-melvora-not-there.so.13";

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(WithoutLibarchive, AZippedSongFailsAsAnUnreadableZip) {
  // The zip is written before the program's first call into libarchive
  // (the tests' own writer links it), then that call is pointed elsewhere.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString cdg = dir.filePath(QStringLiteral("Duet.cdg"));
  const QString mp3 = dir.filePath(QStringLiteral("Duet.mp3"));
  ASSERT_TRUE(writeFile(cdg, QByteArray(24 * 300, '\0')));
  ASSERT_TRUE(writeFile(mp3, QByteArray(4096, '\x55')));
  const QString zip = dir.filePath(QStringLiteral("Duet.zip"));
  ASSERT_TRUE(test::writeZip(zip, {{"Duet.cdg", cdg}, {"Duet.mp3", mp3}}));
  const QString noise = dir.filePath(QStringLiteral("noise.zip"));
  ASSERT_TRUE(writeFile(noise, QByteArray(4096, '\x7f')));
  useArchiveLibraryFileForTesting(kMissing);

  EXPECT_FALSE(zipMemberNames(pathToBytes(zip)).has_value());
  const SongSource source = resolveSongSource(zip);
  const SongSource unreadable = resolveSongSource(noise);
  EXPECT_EQ(source.media, pathToBytes(zip)) << "the file itself, as an unreadable zip";
  EXPECT_EQ(source.audioFile, unreadable.audioFile);
  EXPECT_EQ(source.cdg, unreadable.cdg);
  EXPECT_FALSE(loadArchiveLibrary());
  EXPECT_TRUE(archiveLibraryError().contains(QString::fromLatin1(kMissing))) << archiveLibraryError().toStdString();

  const std::atomic_bool cancelled{false};
  const LoudnessResult member =
      measureSoundLoudness(archiveMemberUrl(pathToBytes(zip), "Duet.mp3"), cancelled);
  EXPECT_EQ(member.error, LoudnessError::Unreadable);
  EXPECT_TRUE(member.reason.startsWith(QStringLiteral("zips cannot be read: "))) << member.reason.toStdString();
  EXPECT_TRUE(member.reason.contains(QString::fromLatin1(kMissing))) << member.reason.toStdString();

  const LoudnessResult song = measureSongLoudness(pathToBytes(zip), cancelled);
  EXPECT_FALSE(song.ok());
  EXPECT_EQ(song.error, measureSongLoudness(pathToBytes(noise), cancelled).error) << song.reason.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4) << "nothing unpacked, nothing lost";
}

}  // namespace
}  // namespace melvora
