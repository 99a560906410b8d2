/*
 * Watches the signal pipe's read end from the event loop. A taken signal runs the ExitStop and
 * then ends the process with that signal.
 */
#include "app/SignalStop.h"

#include "platform/posix/SignalPipe.h"
#include "transport/ExitStop.h"

SignalStop::SignalStop(ExitStop& stop) {
  if (signalpipe::ReadFd() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalpipe::ReadFd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&stop] {
    const int signo = signalpipe::Take();
    if (signo == 0) return;
    stop.Run();
    signalpipe::EndBySignal(signo);
  });
}
