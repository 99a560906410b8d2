#include "prepare/window/BackgroundJobs.h"

#include <malloc.h>

BackgroundJobs::BackgroundJobs() : thread_([this] { Loop(); }) {}

BackgroundJobs::~BackgroundJobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundJobs::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

int BackgroundJobs::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(jobs_.size()) + (running_ ? 1 : 0);
}

void BackgroundJobs::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    job();
    // A job reads a whole song and lets it go again: give the freed memory
    // back, so that the window holds no more than what it shows.
    malloc_trim(0);
    lock.lock();
    running_ = false;
  }
}
