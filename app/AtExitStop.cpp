#include "app/AtExitStop.h"

#include <atomic>
#include <cstdlib>

#include "transport/ExitStop.h"

namespace {
std::atomic<ExitStop*> g_stop{nullptr};

void RunAtExit() {
  if (ExitStop* stop = g_stop.exchange(nullptr)) stop->Run();
}
}  // namespace

AtExitStop::AtExitStop(ExitStop& stop) {
  // Registered once per process; the handler looks for a live stop.
  static const bool registered = std::atexit(&RunAtExit) == 0;
  (void)registered;
  g_stop.store(&stop);
}

AtExitStop::~AtExitStop() {
  g_stop.store(nullptr);
}
