/*
 * Sets glibc's mmap threshold to a fixed 256 KiB and runs malloc_trim on a pool thread, at most
 * one at a time.
 */
#include "platform/freememory.h"

#include <QThreadPool>

#include <malloc.h>

#include <atomic>

namespace melvora {

namespace {
constexpr int kLargeBlockBytes = 256 * 1024;
}  // namespace

void returnLargeBlocksWhenFreed() { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); }

void returnFreeMemoryInBackground() {
  static std::atomic<bool> running{false};
  if (running.exchange(true)) return;
  QThreadPool::globalInstance()->start([] {
    malloc_trim(0);
    running = false;
  });
}

}  // namespace melvora
