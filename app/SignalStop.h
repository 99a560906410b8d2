#pragma once

#include <QSocketNotifier>
#include <memory>

class ExitStop;

// Ends the program on SIGTERM, SIGINT or SIGHUP from the dialog's event loop:
// silences an open device through the ExitStop, then ends the process with
// the signal's usual status. signalpipe::Install must have run first.
class SignalStop {
 public:
  explicit SignalStop(ExitStop& stop);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;  // none when the pipe could not be made
};
