// Lowering a thread's priority touches that thread only.
#include "platform/threadpriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// Reads the nice value of the calling thread alone: on Linux, getpriority with PRIO_PROCESS and a
// kernel thread id from gettid addresses that one thread, not the whole process.
int nice() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, LowersTheCallingThreadOnly) {
  const int policyBefore = sched_getscheduler(0);
  const int niceBefore = nice();
  bool lowered = false;
  int policy = -1;
  int niceThere = 0;
  std::thread background([&] {
    lowered = lowerThisThreadPriority();
    policy = sched_getscheduler(0);
    niceThere = nice();
  });
  background.join();
  EXPECT_TRUE(lowered);
  // Either outcome counts as lowered: the idle scheduling policy, or the highest nice value, 19.
  EXPECT_TRUE(policy == SCHED_IDLE || niceThere == 19) << policy << " " << niceThere;
  // Both are compared with values read before the thread ran, so a change to the whole process
  // would show here.
  EXPECT_EQ(sched_getscheduler(0), policyBefore);
  EXPECT_EQ(nice(), niceBefore);
}

}  // namespace
}  // namespace melvora
