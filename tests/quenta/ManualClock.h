#pragma once

#include <condition_variable>
#include <mutex>

#include "quenta/PlayerClock.h"

// A clock the test moves by hand. AdvanceTo stops at every deadline the
// player sleeps until on the way, and returns only when the player has
// handed over everything due by then and sleeps again (or has finished), so
// a test sees a deterministic state after every step.
class ManualClock : public PlayerClock {
 public:
  static constexpr int64_t kMs = 1'000'000;

  int64_t Now() override;
  void SleepUntil(int64_t deadline) override;
  void Wake() override;
  void RunBegins() override;
  void RunEnds() override;

  void AdvanceTo(int64_t t);
  // Moves the clock to `t` at once, as a stall does: the player wakes late,
  // once, and catches up from there.
  void JumpTo(int64_t t);

 private:
  bool Quiet() const { return !running_ || (sleeping_ && !woken_ && now_ < deadline_); }

  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t now_ = 1000 * kMs;
  int64_t deadline_ = 0;
  bool sleeping_ = false;
  bool woken_ = false;
  bool running_ = false;
};
