#pragma once
// What the window benchmarks read off their frame times (ms): the median,
// the 95th percentile, the longest, and the calling thread's processor time.
#include <time.h>

#include <algorithm>
#include <vector>

namespace vakro::bench {

inline double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

inline double percentile_95(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() * 95 / 100];
}

inline double longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::ranges::max_element(values);
}

}  // namespace vakro::bench
