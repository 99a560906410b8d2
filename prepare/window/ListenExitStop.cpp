/*
 * Keeps one global pointer to the Listen engine and stops it at most once, either from an exit()
 * handler or when the signal pipe wakes the event loop.
 */
#include "prepare/window/ListenExitStop.h"

#include <atomic>
#include <cstdlib>

#include "platform/posix/SignalPipe.h"
#include "prepare/window/ListenEngine.h"

namespace {

std::atomic<ListenEngine*> g_engine{nullptr};

// Stops once, however the end arrives.
void StopOnce() {
  if (ListenEngine* engine = g_engine.exchange(nullptr)) engine->Stop();
}

}  // namespace

ListenExitStop::ListenExitStop(ListenEngine& engine) {
  // The static makes the exit handler register only once, however many instances are made.
  static const bool registered = std::atexit(&StopOnce) == 0;
  (void)registered;
  g_engine.store(&engine);
  if (signalpipe::ReadFd() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalpipe::ReadFd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
    const int signo = signalpipe::Take();
    if (signo == 0) return;
    StopOnce();
    signalpipe::EndBySignal(signo);
  });
}

ListenExitStop::~ListenExitStop() {
  g_engine.store(nullptr);
}
