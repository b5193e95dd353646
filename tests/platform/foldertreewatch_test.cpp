// Watching many folders at once: changes in watched folders are told,
// changes in folders let go are not, the budget is kept, and a change made
// between a folder's read and its watch is caught by its modification time.
#include "platform/foldertreewatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace melvora {
namespace {

// When the reading began.
timespec readNow() { return timespec{time(nullptr), 0}; }

// Three folders last changed an hour ago, so any change now shows.
struct Folders {
  Folders() {
    for (const char* name : {"a", "b", "a/inner"}) {
      EXPECT_TRUE(QDir().mkpath(dir.filePath(QLatin1StringView(name))));
      paths.push_back(QFile::encodeName(dir.filePath(QLatin1StringView(name))));
    }
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const QByteArray& path : paths) {
      EXPECT_EQ(utimensat(AT_FDCWD, path.constData(), hourAgo, 0), 0);
      times.push_back(modified(path));
    }
  }
  static timespec modified(const QByteArray& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.constData(), &info), 0);
    return info.st_mtim;
  }
  void touch(const char* relative) const {
    QFile file(dir.filePath(QLatin1StringView(relative)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QTemporaryDir dir;
  std::vector<QByteArray> paths;
  std::vector<timespec> times;
};

// Events come at once, but give the kernel a moment under load.
bool changedSoon(FolderTreeWatch& watch) {
  for (int i = 0; i < 50; ++i) {
    if (watch.takeChanges()) return true;
    usleep(10000);
  }
  return false;
}

TEST(FolderTreeWatch, TellsChangesInWatchedFoldersOnly) {
  Folders f;
  FolderTreeWatch watch;
  ASSERT_GE(watch.handle(), 0);
  const FolderTreeWatch::Outcome all = watch.watchExactly(f.paths, f.times, readNow(), 100);
  EXPECT_TRUE(all.watching);
  EXPECT_EQ(all.watched, 3u);
  EXPECT_FALSE(all.changedSinceRead);
  EXPECT_FALSE(watch.takeChanges());
  f.touch("a/inner/song.mp4");
  EXPECT_TRUE(changedSoon(watch));
  ASSERT_TRUE(
      QFile::rename(f.dir.filePath(QStringLiteral("a/inner/song.mp4")), f.dir.filePath(QStringLiteral("b/song.mp4"))));
  EXPECT_TRUE(changedSoon(watch));
  // "b" let go: its changes are no more told, letting go tells nothing.
  const std::vector<QByteArray> fewer = {f.paths[0], f.paths[2]};
  const std::vector<timespec> fewerTimes = {Folders::modified(f.paths[0]), Folders::modified(f.paths[2])};
  EXPECT_TRUE(watch.watchExactly(fewer, fewerTimes, readNow(), 100).watching);
  EXPECT_FALSE(changedSoon(watch));
  f.touch("b/other.mp4");
  EXPECT_FALSE(changedSoon(watch));
  f.touch("a/new.mp4");
  EXPECT_TRUE(changedSoon(watch));
}

TEST(FolderTreeWatch, KeepsTheBudget) {
  Folders f;
  FolderTreeWatch watch;
  EXPECT_TRUE(watch.watchExactly(f.paths, f.times, readNow(), 3).watching);
  const FolderTreeWatch::Outcome over = watch.watchExactly(f.paths, f.times, readNow(), 2);
  EXPECT_FALSE(over.watching);
  EXPECT_EQ(over.error, ENOSPC);
  // Nothing is watched then.
  f.touch("a/song.mp4");
  EXPECT_FALSE(changedSoon(watch));
  EXPECT_GT(FolderTreeWatch::systemLimit(), 0u);
}

TEST(FolderTreeWatch, ChangeBetweenReadAndWatchIsCaught) {
  Folders f;
  f.touch("b/came while the tree was read.mp4");
  FolderTreeWatch watch;
  const FolderTreeWatch::Outcome late = watch.watchExactly(f.paths, f.times, readNow(), 100);
  EXPECT_TRUE(late.watching);
  EXPECT_TRUE(late.changedSinceRead);
  // Nothing changed since the times read: nothing to read again.
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.paths[1].constData(), hourAgo, 0), 0);
  std::vector<timespec> times;
  for (const QByteArray& path : f.paths) times.push_back(Folders::modified(path));
  EXPECT_FALSE(watch.watchExactly(f.paths, times, readNow(), 100).changedSinceRead);
  // A folder gone before its watch is passed over, and caught too.
  std::vector<QByteArray> withGone = f.paths;
  withGone.push_back(QFile::encodeName(f.dir.filePath(QStringLiteral("gone"))));
  std::vector<timespec> withGoneTimes = times;
  withGoneTimes.push_back(timespec{});
  const FolderTreeWatch::Outcome gone = watch.watchExactly(withGone, withGoneTimes, readNow(), 100);
  EXPECT_TRUE(gone.watching);
  EXPECT_EQ(gone.watched, 3u);
  EXPECT_TRUE(gone.changedSinceRead);
  // A folder changed just before its reading began may have changed again
  // within the same tick of the clock, leaving its time as it was; a time
  // ahead of the clock tells nothing.
  for (const auto& [shift, suspect] : {std::pair{-10, false}, {-2, true}, {0, true}, {3600, false}}) {
    const timespec then[2] = {{time(nullptr) + shift, 0}, {time(nullptr) + shift, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.paths[1].constData(), then, 0), 0);
    times[1] = Folders::modified(f.paths[1]);
    EXPECT_EQ(watch.watchExactly(f.paths, times, readNow(), 100).changedSinceRead, suspect) << shift;
  }
}

}  // namespace
}  // namespace melvora
