/*
 * Lowers, restores or renices single threads, addressing each one by its kernel thread id from
 * gettid or by its pthread handle.
 */
#include "platform/threadpriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace melvora {

namespace {

// From linux/ioprio.h, which glibc does not wrap.
constexpr int kIoprioWhoProcess = 1;
// The I/O priority packs the class above this shift, so the idle class is sent as 3 << 13 with
// level 0 below it.
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

}  // namespace

bool lowerThisThreadPriority() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  // A per-thread call on Linux: a thread id names one thread.
  ::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift);
  sched_param param{};
  param.sched_priority = 0;
  // The disk step's result is not checked: only the CPU steps decide the return value.
  if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0) return true;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19) == 0;
}

bool restoreThreadPriority(pthread_t thread) {
  sched_param param{};
  param.sched_priority = 0;
  // Only the scheduling class is reset; a nice value set by the fallback stays.
  return ::pthread_setschedparam(thread, SCHED_OTHER, &param) == 0;
}

bool setThisThreadNice(int niceness) {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceness) == 0;
}

}  // namespace melvora
