// The middle of a set of timings, the figure every benchmark reports: the
// mean of the two middle ones for an even count, 0 for none.
#pragma once

#include <algorithm>
#include <vector>

namespace melvora::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace melvora::bench
