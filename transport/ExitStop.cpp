#include "transport/ExitStop.h"

#include "transport/CQuentactrl1.h"
#include "transport/StopAndSilence.h"
#include "transport/TransportState.h"

void ExitStop::Run() {
  if (ran_.exchange(true)) return;
  // Without an open device there is nothing sounding that Volbren started.
  if (ctl_.GetDevHandle() == 0) return;
  StopAndSilence(ctl_, static_cast<int16_t>(transport_.PlayDevNo));
}
