#pragma once

#include <cstdint>

struct DialogContext;

// The control's TagPlayed: tempo offset, marker count, Yamaha sections, click.
// It runs inside the control's OnTagPlayed, where SetTempoOfs starts the new
// tempo at the played tag's own time (see CQuentactrl1::SetTempoOfs).
void HandleTagPlayed(DialogContext& ctx, int32_t tag);

// Switches Yamaha style section ss on or off when the performance is for a
// Yamaha keyboard; for the other families it does nothing and returns kSent.
int SendYmSysEx(DialogContext& ctx, uint8_t ss, int on);
