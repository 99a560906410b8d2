#pragma once

#include <cstdint>

class CQuentactrl1;
struct DialogContext;

void StartCommand(DialogContext& ctx);  // "Start": begins the count-in
void CountInTick(DialogContext& ctx);   // timer 1
void StopCommand(DialogContext& ctx);   // "Stop" and the control's PlayEnd
void ErrorReport(DialogContext& ctx);   // the control's Error

// What Stop does to the device: ends the run, sends MIDI stop and All Notes
// Off on every channel, and closes it.
void StopAndSilence(CQuentactrl1& ctl, int16_t devIndex);
