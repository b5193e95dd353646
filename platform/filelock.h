// An exclusive lock on a file, for one process at a time. The system drops
// it when the process ends, however it ends: a lock left by a crash is free
// at once, and nothing is written, flushed or checked for staleness.
//
// Threads: one object, one thread; lock() may block for up to its wait.
#pragma once

#include <QByteArray>

namespace melvora {

class FileLock {
 public:
  enum class Result { Owned, HeldElsewhere, Failed };

  // `file` is made (private to the user) when it is not there.
  explicit FileLock(QByteArray file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock, waiting up to `waitMs` for a holder to let it go (0:
  // asks once). Failed: errorNumber() says why.
  Result lock(int waitMs = 0);
  void unlock();
  bool owned() const { return fd_ >= 0; }
  int errorNumber() const { return error_; }

 private:
  QByteArray file_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace melvora
