/*
 * Implements the hand-moved clock: one mutex guards the time, the player's deadline and its
 * sleeping, woken and running flags, and each change notifies the condition variable so the test
 * thread and the player thread can wait on each other.
 */
#include "tests/quenta/ManualClock.h"

#include <algorithm>

int64_t ManualClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::SleepUntil(int64_t deadline) {
  std::unique_lock lock(mutex_);
  sleeping_ = true;
  deadline_ = deadline;
  cv_.notify_all();
  // Ends when the clock reaches the deadline or Wake is called; woken_ is cleared so one Wake ends
  // one sleep.
  cv_.wait(lock, [&] { return now_ >= deadline_ || woken_; });
  woken_ = false;
  sleeping_ = false;
}

void ManualClock::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  cv_.notify_all();
}

void ManualClock::RunBegins() {
  std::lock_guard lock(mutex_);
  running_ = true;
}

void ManualClock::RunEnds() {
  std::lock_guard lock(mutex_);
  running_ = false;
  cv_.notify_all();
}

void ManualClock::AdvanceTo(int64_t t) {
  std::unique_lock lock(mutex_);
  // Visit every deadline the player asks for on the way, as real time would.
  for (;;) {
    cv_.wait(lock, [&] { return Quiet(); });
    if (!running_ || deadline_ > t) break;
    now_ = deadline_;
    cv_.notify_all();
  }
  now_ = std::max(now_, t);
  cv_.notify_all();
  cv_.wait(lock, [&] { return Quiet(); });
}

void ManualClock::JumpTo(int64_t t) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return Quiet(); });
  now_ = std::max(now_, t);
  cv_.notify_all();
  cv_.wait(lock, [&] { return Quiet(); });
}
