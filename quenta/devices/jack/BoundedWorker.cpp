/*
 * Runs posted jobs one at a time on its own thread, in the order Post or Call queued them, through
 * a state that the object and the thread each hold a shared pointer to. Call waits on its own
 * shared flag up to its bound, so a timed-out job may still finish and mark it later.
 */
#include "quenta/devices/jack/BoundedWorker.h"

// The thread receives its own copy of shared_, which is declared before thread_ and so is already
// made here.
BoundedWorker::BoundedWorker() : thread_(&BoundedWorker::Loop, shared_) {}

BoundedWorker::~BoundedWorker() {
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->cv.notify_all();
  const bool done = shared_->cv.wait_for(lock, std::chrono::milliseconds(100),
                                         [&] { return shared_->jobs.empty() && shared_->idle; });
  lock.unlock();
  // done means the queue drained and the thread went idle within 100 ms; otherwise the detached
  // thread keeps the shared state alive itself.
  if (done)
    thread_.join();
  else
    thread_.detach();  // it owns what it works on, through the shared state
}

bool BoundedWorker::Call(std::function<void()> job, std::chrono::milliseconds bound) {
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  Post([job = std::move(job), done] {
    job();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cv.notify_all();
  });
  std::unique_lock lock(done->mutex);
  return done->cv.wait_for(lock, bound, [&] { return done->done; });
}

void BoundedWorker::Post(std::function<void()> job) {
  std::lock_guard lock(shared_->mutex);
  shared_->jobs.push_back(std::move(job));
  shared_->cv.notify_all();
}

void BoundedWorker::Loop(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->cv.wait(lock, [&] { return shared->quit || !shared->jobs.empty(); });
    // Jobs still queued when quit is set are run first; the thread ends only once the queue is
    // empty.
    if (shared->jobs.empty()) return;  // quit, with nothing left
    std::function<void()> job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->idle = false;
    lock.unlock();
    job();
    // Destroys the job's captures outside the lock, before idle is marked.
    job = nullptr;
    lock.lock();
    shared->idle = true;
    shared->cv.notify_all();
  }
}
