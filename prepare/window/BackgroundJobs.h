#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One thread beside the window's for what reads the song file (opening,
// checking a plan, saving, preparing to listen), so that the window never
// waits on it. Jobs run one after another in the order given; each one's
// answer runs on the window's thread, unless its receiver is gone by then.
class BackgroundJobs {
 public:
  BackgroundJobs();
  ~BackgroundJobs();  // drops the jobs not begun and waits for the one running
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Runs `work` off the window's thread, then `done(result)` on it.
  template <typename Result>
  void Run(QObject* receiver, std::function<Result()> work, std::function<void(Result&)> done) {
    QPointer<QObject> to(receiver);
    Post([to, work = std::move(work), done = std::move(done)] {
      auto result = std::make_shared<Result>(work());
      if (!to) return;
      QMetaObject::invokeMethod(
          to.data(), [result, done] { done(*result); }, Qt::QueuedConnection);
    });
  }

  // Jobs given and not yet answered.
  int pending() const;

 private:
  void Post(std::function<void()> job);
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};
