#include "transport/StopAndSilence.h"

#include "transport/StagedMessage.h"

namespace {
constexpr int16_t kMidiStop = 0xFC;
constexpr int16_t kControlChangeCh1 = 0xB0;
constexpr int16_t kMidiChannels = 16;
constexpr int16_t kAllNotesOff = 123;
}  // namespace

void StopAndSilence(CQuentactrl1& ctl, int16_t devIndex) {
  ctl.SetDevIndex(devIndex);
  ctl.StopPlay();
  // Halt the keyboard's clock and silence every channel before the device
  // closes: the song and the pass markers may hold notes on any of them.
  SendNow(ctl, {kMidiStop, 0, 0});
  for (int16_t ch = 0; ch < kMidiChannels; ++ch)
    SendNow(ctl, {static_cast<int16_t>(kControlChangeCh1 + ch), kAllNotesOff, 0});
  ctl.CloseDev();
}
