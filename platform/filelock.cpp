#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace melvora {

namespace {

// How often a waiting lock() asks again: a holder lets go when its
// windows are up, so a start behind it waits a few of these at most.
constexpr auto kRetry = std::chrono::milliseconds(10);

}  // namespace

FileLock::FileLock(QByteArray file) : file_(std::move(file)) {}

FileLock::~FileLock() { unlock(); }

FileLock::Result FileLock::lock(int waitMs) {
  if (owned()) return Result::Owned;
  const int fd = ::open(file_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = errno;
    return Result::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EINTR) continue;
    if (why != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      error_ = why;
      return why == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    std::this_thread::sleep_for(kRetry);
  }
  fd_ = fd;
  return Result::Owned;
}

void FileLock::unlock() {
  // Closing the file drops the lock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace melvora
