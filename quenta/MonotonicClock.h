#pragma once

#include <condition_variable>
#include <mutex>

#include "quenta/PlayerClock.h"

// CLOCK_MONOTONIC, with an absolute-deadline wait that StopPlay and a tempo
// change can cut short. The wait is a condition variable on the monotonic
// clock (pthread_cond_clockwait): the same high-resolution kernel timer as
// clock_nanosleep(TIMER_ABSTIME), but it can be woken without a signal.
class MonotonicClock : public PlayerClock {
 public:
  int64_t Now() override;
  void SleepUntil(int64_t deadline) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};
