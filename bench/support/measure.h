// What the benchmarks measure with: waiting for something to happen with
// the event loop woken the moment it can be (no polling sleep adds to the
// time measured), and the middle of a set of timings, the figure every
// benchmark reports.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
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

// The mean of the two middle ones for an even count, 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace melvora::bench
