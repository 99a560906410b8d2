#pragma once

#include <cstdint>

// The player's time source and its way of waiting. The product uses the
// monotonic clock; unit tests use a clock that the test moves by hand.
class PlayerClock {
 public:
  virtual ~PlayerClock() = default;
  // Nanoseconds on a monotonic time line.
  virtual int64_t Now() = 0;
  // Waits until Now() reaches `deadline` (absolute), or until Wake() was
  // called since the last return. A Wake() that comes before the call makes
  // it return at once, so no wake-up is ever lost.
  virtual void SleepUntil(int64_t deadline) = 0;
  virtual void Wake() = 0;
  // A run begins (called before its thread starts) and ends (called by the
  // thread as its last act). Only the test clock cares.
  virtual void RunBegins() {}
  virtual void RunEnds() {}
};
