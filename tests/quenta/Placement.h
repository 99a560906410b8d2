#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

// CLOCK_MONOTONIC in nanoseconds: the clock the player schedules on.
inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// How close received messages came to the absolute schedule: each one's
// offset from its due time (Play's start + its time), less the constant
// latency, taken as the median offset of the run.
struct Placement {
  int64_t latencyNs = 0;
  double withinFrame = 0;        // share within one frame, 0..1
  int64_t p99Ns = 0, maxNs = 0;  // of the absolute error
  std::size_t count = 0;
};

// An error counts as within one frame when it is no longer than a frame at
// `rate`, give or take the nanosecond the times are truncated to: a message
// placed one frame off is within.
inline bool WithinFrame(int64_t errorNs, uint32_t rate) {
  const int64_t e = errorNs < 0 ? -errorNs : errorNs;
  return (e - 1) * rate <= 1'000'000'000;
}

// `dueNs[i]` and `gotNs[i]` on one clock; only the messages `use` selects
// count.
inline Placement Measure(const std::vector<int64_t>& dueNs, const std::vector<int64_t>& gotNs,
                         const std::vector<bool>& use, uint32_t rate) {
  Placement p;
  std::vector<int64_t> offsets;
  for (std::size_t i = 0; i < dueNs.size() && i < gotNs.size(); ++i)
    if (use[i]) offsets.push_back(gotNs[i] - dueNs[i]);
  if (offsets.empty()) return p;
  std::vector<int64_t> sorted = offsets;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  p.latencyNs = sorted[sorted.size() / 2];
  std::vector<int64_t> errors;
  std::size_t within = 0;
  for (int64_t o : offsets) {
    const int64_t e = o > p.latencyNs ? o - p.latencyNs : p.latencyNs - o;
    errors.push_back(e);
    within += WithinFrame(e, rate);
  }
  std::sort(errors.begin(), errors.end());
  p.count = errors.size();
  p.withinFrame = static_cast<double>(within) / static_cast<double>(errors.size());
  p.p99Ns = errors[(errors.size() - 1) * 99 / 100];
  p.maxNs = errors.back();
  return p;
}
