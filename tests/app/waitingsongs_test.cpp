// The look at the waiting songs' files: what is found wrong with a file, as
// a table of the ways a queued file goes bad, and the checker setting it on
// the songs that wait (and clearing it once the file is back).
#include "app/waitingsongs.h"

#include "common/pathcodec.h"
#include "tests/support/karaokemedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora::app {
namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(WaitingSongs, WhatIsFoundWrongWithAFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto at = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
  ASSERT_TRUE(writeFile(at("Song.mp4"), QByteArray(8192, 'v')));
  ASSERT_TRUE(writeFile(at("Empty.mp4"), {}));
  ASSERT_TRUE(writeFile(at("Pair.cdg"), QByteArray(96, '\0')));
  ASSERT_TRUE(writeFile(at("Pair.mp3"), QByteArray(4096, 'a')));
  ASSERT_TRUE(writeFile(at("Alone.cdg"), QByteArray(96, '\0')));
  ASSERT_TRUE(writeFile(at("notes.txt"), "no song\n"));
  ASSERT_TRUE(test::writeZip(at("Notes.zip"), {{QByteArray("notes.txt"), at("notes.txt")}}));
  ASSERT_TRUE(test::writeZip(at("Song.zip"), {{QByteArray("Song.mp4"), at("Song.mp4")}}));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Folder.mp4")));
  struct Case {
    const char* name;
    const char* found;  // "" when nothing is wrong
  };
  const Case cases[] = {
      {"Song.mp4", ""},
      {"Pair.cdg", ""},
      {"Song.zip", ""},
      {"Gone.mp4", "the file is gone"},
      {"Empty.mp4", "the file is empty"},
      {"Folder.mp4", "it is not a file"},
      {"Alone.cdg", "the sound of this CD+G picture"},
      {"Notes.zip", "the zip holds no song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString problem = songFileProblem(pathToBytes(at(c.name)));
    if (*c.found == '\0')
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
      EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.found))) << problem.toStdString();
  }
}

TEST(WaitingSongs, TheCheckMarksTheWaitingSongsAndClearsAFileThatIsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString a = dir.filePath(QStringLiteral("A.mp4"));
  const QString b = dir.filePath(QStringLiteral("B.mp4"));
  ASSERT_TRUE(writeFile(a, QByteArray(4096, 'a')));
  queue::SongQueue songs;
  WaitingSongCheck check(songs, 60000);
  QSignalSpy checked(&check, &WaitingSongCheck::checked);
  songs.add({QStringLiteral("1"), QStringLiteral("A.mp4"), pathToBytes(a)});
  songs.add({QStringLiteral("2"), QStringLiteral("B.mp4"), pathToBytes(b)});
  songs.add({QStringLiteral("3"), QStringLiteral("C.mp4"), pathToBytes(dir.filePath(QStringLiteral("C.mp4")))});
  songs.markPlayed(2);
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_TRUE(songs.at(0).problem.isEmpty());
  EXPECT_TRUE(songs.at(1).problem.startsWith(QStringLiteral("the file is gone")));
  EXPECT_FALSE(songs.at(1).canPlayNext());
  EXPECT_TRUE(songs.at(2).problem.isEmpty()) << "a song sung is not looked at";

  ASSERT_TRUE(writeFile(b, QByteArray(4096, 'b')));
  check.checkSoon();
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_TRUE(songs.at(1).problem.isEmpty());
  EXPECT_TRUE(songs.at(1).canPlayNext());
}

// A queued file renamed where it lies: the song follows it, under its new
// name, and nothing is wrong with it.
TEST(WaitingSongs, ASongFollowsItsFileRenamedInItsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString before = dir.filePath(QStringLiteral("Alpha.mp4"));
  const QString after = dir.filePath(QStringLiteral("Alpha (live).mp4"));
  ASSERT_TRUE(writeFile(before, QByteArray(4096, 'a')));
  // Another file of the same kind beside it is not taken for it.
  ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("Bravo.mp4")), QByteArray(2048, 'b')));
  queue::SongQueue songs;
  WaitingSongCheck check(songs, 60000);
  QSignalSpy checked(&check, &WaitingSongCheck::checked);
  songs.add({QStringLiteral("1"), QStringLiteral("Alpha.mp4"), pathToBytes(before)});
  ASSERT_TRUE(checked.wait(10000));
  ASSERT_TRUE(QFile::rename(before, after));
  check.checkSoon();
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_EQ(songs.at(0).path, pathToBytes(after));
  EXPECT_EQ(songs.at(0).title, QStringLiteral("Alpha (live).mp4"));
  EXPECT_TRUE(songs.at(0).problem.isEmpty()) << songs.at(0).problem.toStdString();

  // Gone for good: told, not followed elsewhere.
  ASSERT_TRUE(QFile::remove(after));
  check.checkSoon();
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_EQ(songs.at(0).path, pathToBytes(after));
  EXPECT_TRUE(songs.at(0).problem.startsWith(QStringLiteral("the file is gone")));
}

}  // namespace
}  // namespace melvora::app
