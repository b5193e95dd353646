// What the benchmarks measure with: waiting for something to happen with
// the event loop woken the moment it can be (no polling sleep adds to the
// time measured), and the middle of a set of timings, the figure every
// benchmark reports.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace melvora::bench {

// True once `done`, false at the deadline. It spins: fine for timing, never
// for measuring the processor (see idle).
inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// Lets `ms` pass in a real event loop that sleeps until something happens,
// so that the time spent waiting costs no processor of its own: what a
// CPU figure measured over it counts is the program's work alone.
inline void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// How long the event loop was away at most: a precise timer ticks every
// `tickMs` from start() on, and the longest gap between two of its turns
// is the loop's longest stall (tick included).
class StallWatch {
 public:
  explicit StallWatch(int tickMs) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(tickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    last_ = -1;
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double longestGapMs() const { return double(longest_) / 1e6; }
  // The gap beyond the tick itself: 0 for a loop that never stalled.
  double longestStallMs() const { return std::max(0.0, longestGapMs() - timer_.interval()); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

// The mean of the two middle ones for an even count, 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace melvora::bench
