#include "quenta/MonotonicClock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "quenta/MonotonicNow.h"

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is an atomic counter");

int64_t MonotonicClock::Now() {
  return MonotonicNowNs();
}

void MonotonicClock::SleepUntil(int64_t deadline) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline, so sleeps
  // never add up. A Wake() after the load changes the word, and the call
  // returns at once instead of sleeping.
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                       static_cast<long>(deadline % 1'000'000'000)};
  for (;;) {
    const uint32_t wakes = wakes_.load(std::memory_order_acquire);
    if (wakes != seen_) break;
    if (syscall(SYS_futex, &wakes_, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, wakes, &until, nullptr,
                FUTEX_BITSET_MATCH_ANY) == 0)
      continue;  // woken: look at the word again
    if (errno == ETIMEDOUT) break;
    if (errno == EAGAIN || errno == EINTR) continue;  // the word changed, or a signal
    // The futex itself failed: wait in short absolute sleeps instead, so the
    // thread never spins and a Wake() is still seen within a millisecond.
    const int64_t slice = std::min(deadline, Now() + 1'000'000);
    const timespec step{static_cast<time_t>(slice / 1'000'000'000),
                        static_cast<long>(slice % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &step, nullptr);
    if (Now() >= deadline) break;
  }
  seen_ = wakes_.load(std::memory_order_acquire);
}

void MonotonicClock::Wake() {
  wakes_.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, &wakes_, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
}
