// Tells when an entry is made, removed or renamed in any of many folders:
// a whole song library of tens of thousands of folders, one inotify watch
// per folder on one inotify instance.
//
// inotify's watches are limited per user (fs.inotify.max_user_watches) and
// shared by every program of that user: file managers, editors, sync
// tools. So watchExactly never holds more watches than the budget it is
// given, and when the folders need more, or the system refuses one, it
// lets go of every watch and says so: the caller then looks again from
// time to time instead.
//
// Folders are named by their bytes (common/pathcodec.h), so a folder whose
// name is not UTF-8 is watched too.
//
// Threads: watchExactly and clear from one thread at a time (a build
// thread); takeChanges from the thread that reads the handle (the GUI
// thread's notifier). The handle stays the same for the object's life.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <ctime>
#include <mutex>
#include <span>
#include <unordered_set>

namespace melvora {

class FolderTreeWatch {
 public:
  FolderTreeWatch();
  ~FolderTreeWatch();
  FolderTreeWatch(const FolderTreeWatch&) = delete;
  FolderTreeWatch& operator=(const FolderTreeWatch&) = delete;

  // Readable when events are waiting (for a QSocketNotifier); -1 when the
  // system gives no inotify instance.
  int handle() const { return fd_; }

  struct Outcome {
    bool watching = false;  // every folder listed is watched
    std::size_t watched = 0;
    int error = 0;  // why not: an errno (ENOSPC: over the budget or the system's limit)
    // A folder may have changed after it was read and before its watch
    // began, so no event will tell: the caller reads again.
    bool changedSinceRead = false;
  };
  // From now on, watches exactly `folders` (full paths as bytes): watches
  // of folders not listed any more are let go. A folder that is gone by
  // now is passed over. When not all can be watched, nothing is.
  //
  // `readAt` holds each folder's modification time as it was read, and
  // `readSince` when the reading began. A folder whose time differs now,
  // or is gone, changed unseen; so may one whose time was from
  // kUnseenChangeWindowSeconds before the reading began up to now, since a
  // change within one tick of the file system's clock (two seconds on FAT)
  // leaves the time as it was.
  Outcome watchExactly(std::span<const QByteArray> folders, std::span<const timespec> readAt, timespec readSince,
                       std::size_t budget);
  static constexpr int kUnseenChangeWindowSeconds = 3;
  void clear();

  // Reads every waiting event; true when one tells of an entry made,
  // removed or renamed in a watched folder, of a watched folder removed or
  // moved, or of events lost.
  bool takeChanges();

  // The system's limit on watches per user; 0 when it cannot be read.
  static std::size_t systemLimit();

 private:
  void dropAll();

  int fd_ = -1;
  std::mutex mutex_;
  std::unordered_set<int> watches_;
};

}  // namespace melvora
