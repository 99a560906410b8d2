#include "app/SignalStop.h"

#include "platform/posix/SignalPipe.h"
#include "transport/ExitStop.h"

SignalStop::SignalStop(ExitStop& stop) : notifier_(signalpipe::ReadFd(), QSocketNotifier::Read) {
  notifier_.setEnabled(signalpipe::ReadFd() >= 0);
  QObject::connect(&notifier_, &QSocketNotifier::activated, [&stop] {
    const int signo = signalpipe::Take();
    if (signo == 0) return;
    stop.Run();
    signalpipe::EndBySignal(signo);
  });
}
