#pragma once

#include <atomic>
#include <cstdint>

#include "quenta/PlayerClock.h"

// CLOCK_MONOTONIC, with an absolute-deadline wait that StopPlay and a tempo
// change can cut short. The wait is one futex call with an absolute
// CLOCK_MONOTONIC timeout on a wake counter: the same high-resolution timer
// as clock_nanosleep(TIMER_ABSTIME), one system call per wake-up, and Wake()
// ends it at once by bumping the counter.
class MonotonicClock : public PlayerClock {
 public:
  int64_t Now() override;
  void SleepUntil(int64_t deadline) override;
  void Wake() override;

 private:
  std::atomic<uint32_t> wakes_{0};
  uint32_t seen_ = 0;  // wakes_ at the sleeper's last return; the sleeper's own
};
