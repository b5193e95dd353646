// What the benchmarks measure with: waiting for something to happen with
// the event loop woken the moment it can be (no polling sleep adds to the
// time measured), and the middle of a set of timings, the figure every
// benchmark reports.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <vector>

namespace melvora::bench {

// True once `done`, false at the deadline.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// The mean of the two middle ones for an even count, 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace melvora::bench
