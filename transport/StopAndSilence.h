#pragma once

#include <cstdint>

class CQuentactrl1;

// What Stop does to the device, and what every exit runs: ends the run,
// sends MIDI stop and All Notes Off on every channel, and closes it.
void StopAndSilence(CQuentactrl1& ctl, int16_t devIndex);
