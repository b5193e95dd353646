// A file's stamp changes with its size and its modification time, and only
// regular files have one.
#include "common/pathcodec.h"
#include "platform/filestamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// Writes five bytes, then pins the modification time with utimensat so that each later step
// changes exactly one of the two parts of the stamp.
TEST(FileStamp, FollowsSizeAndModificationTime) {
  QTemporaryDir dir;
  const QByteArray file = pathToBytes(QDir(dir.path()).filePath(QStringLiteral("song.mp3")));
  QFile writer(pathFromBytes(file));
  ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
  writer.write("12345");
  writer.close();

  // utimensat takes access then modification time; mtimeNs joins seconds and nanoseconds, so
  // 1700000000 s and 123456789 ns give 1700000000123456789.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
  const std::optional<FileStamp> first = readFileStamp(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 5);
  EXPECT_EQ(first->mtimeNs, 1700000000123456789LL);

  ASSERT_TRUE(writer.open(QIODevice::Append));
  writer.write("6");
  writer.close();
  // Appending moved the modification time to now, so putting it back leaves the size as the only
  // difference.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
  EXPECT_EQ(readFileStamp(file)->size, 6) << "same time, other size";

  // One nanosecond later gives ...790, so the stamp keeps full nanosecond resolution.
  const timespec later[2] = {{1700000000, 123456790}, {1700000000, 123456790}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), later, 0), 0);
  EXPECT_EQ(readFileStamp(file)->mtimeNs, 1700000000123456790LL) << "a nanosecond tells";

  const QByteArray link = pathToBytes(QDir(dir.path()).filePath(QStringLiteral("link.mp3")));
  ASSERT_EQ(::symlink(file.constData(), link.constData()), 0);
  // readFileStamp follows the symbolic link, so the link's stamp equals its target's.
  EXPECT_EQ(readFileStamp(link), readFileStamp(file)) << "a link is its file";
}

TEST(FileStamp, OnlyRegularFilesHaveOne) {
  QTemporaryDir dir;
  const QByteArray fifo = pathToBytes(QDir(dir.path()).filePath(QStringLiteral("pipe")));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  // A directory, a FIFO, a missing entry, an empty path and a path holding a NUL byte (length 8
  // keeps the NUL inside the array) each give no stamp.
  for (const QByteArray& path : {pathToBytes(dir.path()), fifo, pathToBytes(dir.path()) + "/missing",
                                 QByteArray(), QByteArray("with\0nul", 8)})
    EXPECT_FALSE(readFileStamp(path)) << path.toStdString();
}

}  // namespace
}  // namespace melvora
