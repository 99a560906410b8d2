#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"

// The dialog's event loop in miniature: posted functions wait here until the
// test (the dialog's thread) runs them.
class DialogQueue {
 public:
  PostToDialog Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    };
  }
  // Runs everything posted so far, and what that posts in turn.
  void RunAll() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// Records the control's events as "tag 5", "end", "error 2", with the thread
// each arrived on.
class RecordingSink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t& tag) override { Add("tag " + std::to_string(tag)); }
  void OnPlayEnd() override { Add("end"); }
  void OnError(int16_t& code, std::string& text) override {
    Add("error " + std::to_string(code));
    errorTexts.push_back(text);
  }
  std::vector<std::string> events;
  std::vector<std::string> errorTexts;
  std::vector<std::thread::id> threads;

 private:
  void Add(std::string event) {
    events.push_back(std::move(event));
    threads.push_back(std::this_thread::get_id());
  }
};

// Takes a fresh device listing and returns the index of the device named
// `name`, or -1 when it is not listed.
inline int16_t FindDevice(CQuentactrl1& control, const std::string& name) {
  const int16_t count = control.GetDevCount();
  for (int16_t i = 0; i < count; ++i) {
    control.SetDevIndex(i);
    if (control.GetDevName() == name) return i;
  }
  return -1;
}
