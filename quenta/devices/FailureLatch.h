#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quenta/MidiDevice.h"

// A device's failure: the first one's text wins, and the failure signal is
// raised once for it. Fail and Raise take no lock, allocate nothing and do
// not wait, so the real-time thread and the server's shutdown callback
// (which must be async-signal-safe) may call them; raising writes to an
// eventfd.
class FailureLatch {
 public:
  // Any thread. `raise` false: the caller reports the failure itself.
  void Fail(std::string_view text, bool raise = true) {
    if (!claimed_.exchange(true)) {
      const std::size_t n = std::min(text.size(), text_.size() - 1);
      std::copy_n(text.data(), n, text_.begin());
      text_[n] = '\0';
      failed_.store(true);
    }
    if (!raise) return;
    // Raised by whoever finds both the failure and the signal first: this,
    // or a SignalTo that comes meanwhile (sequentially consistent: one of
    // the two sees the other).
    FailureSignal* signal = signal_.load();
    if (signal != nullptr && !raised_.exchange(true)) signal->Raise();
  }
  bool Failed() const { return failed_.load(); }
  // The first failure's text; empty while none.
  std::string Text() const { return failed_.load() ? std::string(text_.data()) : std::string(); }

  // Any thread, lock-free: wakes the signal's owner (also for events other
  // than a failure).
  void Raise() {
    if (FailureSignal* signal = signal_.load()) signal->Raise();
  }

  // Not a real-time thread. Every signal ever set is kept alive as long as
  // the latch, so a Raise that loaded one never finds it freed; once, however
  // often it is set again (a long-lived device is opened many times). A
  // failure before the signal was set is raised now.
  void SignalTo(std::shared_ptr<FailureSignal> signal) {
    std::lock_guard lock(keepMutex_);
    if (signal && std::find(kept_.begin(), kept_.end(), signal) == kept_.end())
      kept_.push_back(signal);
    signal_.store(signal.get());
    if (signal && failed_.load() && !raised_.exchange(true)) signal->Raise();
  }

 private:
  std::atomic<bool> claimed_{false};  // a failure is being recorded
  std::atomic<bool> failed_{false};   // ... and its text is complete
  std::atomic<bool> raised_{false};
  std::array<char, 256> text_{};
  std::atomic<FailureSignal*> signal_{nullptr};
  std::mutex keepMutex_;  // only SignalTo takes it
  std::vector<std::shared_ptr<FailureSignal>> kept_;
};
