// The lock one copy of the program holds, against real processes: a holder
// keeps others out, one that lets go lets a waiter in, and one that is
// killed leaves nothing behind that blocks the next start.
#include "platform/filelock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace melvora {
namespace {

// A child process that takes the lock, says so through a pipe, and holds it
// for `holdMs` (forever when negative) before it ends.
pid_t holdInChild(const QByteArray& file, int holdMs) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    FileLock lock(file);
    const char answer = lock.lock() == FileLock::Result::Owned ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    if (holdMs < 0)
      for (;;) ::pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    ::_exit(0);
  }
  char answer = 0;
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return answer == 'y' ? child : -1;
}

TEST(FileLock, HeldByAnotherProcessUntilItLetsGoOrIsKilled) {
  QTemporaryDir dir;
  const QByteArray file = dir.filePath(QStringLiteral("copy.lock")).toLocal8Bit();

  const pid_t holder = holdInChild(file, -1);
  ASSERT_GT(holder, 0);
  FileLock lock(file);
  EXPECT_EQ(lock.lock(), FileLock::Result::HeldElsewhere);
  EXPECT_EQ(lock.lock(100), FileLock::Result::HeldElsewhere);
  EXPECT_FALSE(lock.owned());

  // Killed without a word: the lock is free at once.
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(lock.lock(), FileLock::Result::Owned);
  EXPECT_TRUE(lock.owned());

  // Now this process keeps another out, until it lets go.
  FileLock other(file);
  EXPECT_EQ(other.lock(), FileLock::Result::HeldElsewhere);
  lock.unlock();
  EXPECT_EQ(other.lock(), FileLock::Result::Owned);
}

TEST(FileLock, AWaiterGetsItWhenTheHolderEnds) {
  QTemporaryDir dir;
  const QByteArray file = dir.filePath(QStringLiteral("copy.lock")).toLocal8Bit();
  const pid_t holder = holdInChild(file, 200);
  ASSERT_GT(holder, 0);
  FileLock lock(file);
  EXPECT_EQ(lock.lock(5000), FileLock::Result::Owned);
  ::waitpid(holder, nullptr, 0);
}

TEST(FileLock, AFileThatCannotBeMadeFails) {
  FileLock lock("/proc/no-such-folder/copy.lock");
  EXPECT_EQ(lock.lock(), FileLock::Result::Failed);
  EXPECT_NE(lock.errorNumber(), 0);
  EXPECT_FALSE(lock.owned());
}

}  // namespace
}  // namespace melvora
