#pragma once

#include <time.h>

#include <cstdint>

// CLOCK_MONOTONIC in nanoseconds: the one clock the player, its devices and
// their callbacks share. Safe on a real-time thread (vDSO, no system call).
inline int64_t MonotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
