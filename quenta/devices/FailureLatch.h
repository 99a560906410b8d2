#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "quenta/MidiDevice.h"

// A device's failure: the first one's text wins, and the failure signal is
// raised once for it. Fail and Raise take no lock and do not wait, so the
// real-time thread and the server's shutdown callback (which must be
// async-signal-safe) may call them; raising writes to an eventfd.
class FailureLatch {
 public:
  // Any thread. `raise` false: the caller reports the failure itself.
  void Fail(const char* text, bool raise = true) {
    const char* none = nullptr;
    error_.compare_exchange_strong(none, text);
    failed_.store(true);
    if (raise && !raised_.exchange(true)) Raise();
  }
  bool Failed() const { return failed_.load(); }
  // The first failure's text; empty while none.
  const char* Text() const {
    const char* text = error_.load();
    return text != nullptr ? text : "";
  }

  // Any thread, lock-free: wakes the signal's owner (also for events other
  // than a failure).
  void Raise() {
    if (FailureSignal* signal = signal_.load()) signal->Raise();
  }

  // Not a real-time thread. Every signal ever set is kept alive as long as
  // the latch, so a Raise that loaded one never finds it freed.
  void SignalTo(std::shared_ptr<FailureSignal> signal) {
    std::lock_guard lock(keepMutex_);
    if (signal) kept_.push_back(signal);
    signal_.store(signal.get());
    if (signal && failed_.load() && !raised_.exchange(true)) signal->Raise();
  }

 private:
  std::atomic<bool> failed_{false};
  std::atomic<bool> raised_{false};
  std::atomic<const char*> error_{nullptr};
  std::atomic<FailureSignal*> signal_{nullptr};
  std::mutex keepMutex_;  // only SignalTo takes it
  std::vector<std::shared_ptr<FailureSignal>> kept_;
};
