#pragma once

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"

// The dialog's event loop in miniature: the control's events wait until the
// test (the dialog's thread) runs them.
class DialogQueue {
 public:
  std::unique_ptr<DialogWatch> Poster() { return std::make_unique<Watcher>(*this); }
  // Runs every event waiting, and what that raises in turn.
  void RunAll() {
    if (ready_) ready_();
  }
  // Waits up to `ms` for an event to be signalled; true when one was.
  bool Wait(int ms) const {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && poll(&p, 1, ms) == 1;
  }

 private:
  class Watcher : public DialogWatch {
   public:
    explicit Watcher(DialogQueue& queue) : queue_(queue) {}
    ~Watcher() override { queue_.ready_ = nullptr; }
    void Watch(int fd, std::function<void()> ready) override {
      queue_.fd_ = fd;
      queue_.ready_ = std::move(ready);
    }

   private:
    DialogQueue& queue_;
  };
  int fd_ = -1;
  std::function<void()> ready_;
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

// What the JACK checks need of the control's events: counts, the end, and
// when the first error came; each error is printed.
class CountingSink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t&) override { ++tags; }
  void OnPlayEnd() override { ended = true; }
  void OnError(int16_t& code, std::string& text) override {
    if (errors++ == 0) firstError = std::chrono::steady_clock::now();
    std::fprintf(stderr, "Error %d: %s\n", code, text.c_str());
  }
  int tags = 0;
  int errors = 0;
  bool ended = false;
  std::chrono::steady_clock::time_point firstError;
};

// Takes fresh device listings, as a user presses Load again, for up to two
// seconds (a JACK client opens in the background), and returns the index of
// the device named `name`, or -1 when it is not listed.
inline int16_t FindDevice(CQuentactrl1& control, const std::string& name) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int16_t count = control.GetDevCount();
    for (int16_t i = 0; i < count; ++i) {
      control.SetDevIndex(i);
      if (control.GetDevName() == name) return i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Opens the control on the device listed as `name`. Returns null when it is
// open, else what went wrong.
inline const char* OpenListedDevice(CQuentactrl1& control, const std::string& name) {
  const int16_t index = FindDevice(control, name);
  if (index < 0) return "the port is not listed";
  control.SetDevIndex(index);
  control.OpenDev();
  return control.GetDevHandle() == 0 ? "the port did not open" : nullptr;
}
