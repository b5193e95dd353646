// A loudness cache in memory for tests: what the scanner found and kept,
// how often, and on which thread and at which scheduling class it asked.
#pragma once

#include "loudness/loudnesscache.h"

#include <QList>
#include <QThread>

#include <sched.h>

#include <mutex>
#include <optional>
#include <utility>

namespace melvora::test {

class MemoryLoudnessCache final : public ILoudnessCache {
 public:
  std::optional<LoudnessMeasure> find(const LoudnessKey& key) override {
    const std::lock_guard lock(mutex_);
    ++finds_;
    noteCaller();
    for (const auto& [stored, measure] : entries_)
      if (stored == key) return measure;
    return std::nullopt;
  }
  void store(const LoudnessKey& key, const LoudnessMeasure& measure) override {
    const std::lock_guard lock(mutex_);
    noteCaller();
    entries_.append({key, measure});
    stores_.append(key);
  }

  // Puts a measure in as an earlier run would have.
  void preload(const LoudnessKey& key, const LoudnessMeasure& measure) {
    const std::lock_guard lock(mutex_);
    entries_.append({key, measure});
  }
  QList<LoudnessKey> stores() const {
    const std::lock_guard lock(mutex_);
    return stores_;
  }
  int finds() const {
    const std::lock_guard lock(mutex_);
    return finds_;
  }
  // The thread of the last call and its scheduling policy there.
  QThread* lastThread() const {
    const std::lock_guard lock(mutex_);
    return lastThread_;
  }
  int lastPolicy() const {
    const std::lock_guard lock(mutex_);
    return lastPolicy_;
  }

 private:
  void noteCaller() {
    lastThread_ = QThread::currentThread();
    lastPolicy_ = sched_getscheduler(0);
  }

  mutable std::mutex mutex_;
  QList<std::pair<LoudnessKey, LoudnessMeasure>> entries_;
  QList<LoudnessKey> stores_;
  int finds_ = 0;
  QThread* lastThread_ = nullptr;
  int lastPolicy_ = -1;
};

}  // namespace melvora::test
