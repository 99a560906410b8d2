#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A thread that runs calls into a MIDI system which may not answer (a
// stopped JACK server blocks its clients' calls for as long as it is
// stopped). The dialog's thread waits for a call at most a bound; a call
// that has not returned by then goes on in the background and its result is
// dropped. Calls run one at a time, in the order given.
class BoundedWorker {
 public:
  BoundedWorker();
  // Waits a short while for the calls in hand, then leaves the thread to
  // finish them on its own: a hung server must not hold the program's end.
  ~BoundedWorker();
  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  // Runs `job` on the worker; true when it finished within `bound`.
  bool Call(std::function<void()> job, std::chrono::milliseconds bound);
  // Runs `job` on the worker without waiting for it.
  void Post(std::function<void()> job);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    bool idle = true;
  };
  static void Loop(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;
};
