#pragma once

#include <QSocketNotifier>
#include <memory>

class ListenEngine;

// Silences Listen's output when the program ends from outside: on SIGTERM,
// SIGINT or SIGHUP (from the event loop, then the process ends as the signal
// ends it) and on exit() while it lives (the toolkit's way out when its
// display connection breaks). signalpipe::Install must have run first.
class ListenExitStop {
 public:
  explicit ListenExitStop(ListenEngine& engine);
  ~ListenExitStop();
  ListenExitStop(const ListenExitStop&) = delete;
  ListenExitStop& operator=(const ListenExitStop&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};
