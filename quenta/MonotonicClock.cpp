#include "quenta/MonotonicClock.h"

#include <time.h>

#include <chrono>

int64_t MonotonicClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void MonotonicClock::SleepUntil(int64_t deadline) {
  // steady_clock is CLOCK_MONOTONIC on Linux, so the deadline is absolute on
  // the same time line as Now(): sleeps never add up.
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, until, [this] { return woken_; });
  woken_ = false;
}

void MonotonicClock::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}
