#pragma once

#include <cstdint>

struct DialogContext;

// Result codes of SendYmSysEx.
namespace ymsysex {
inline constexpr int kSent = 0;
inline constexpr int kNoHandle = 11;
inline constexpr int kPrepareFailed = 21;
inline constexpr int kSendFailed = 31;
}  // namespace ymsysex

// Switches Yamaha style section ss on or off with the 7-byte section-control
// message, sent at once on the device the control opened.
int SendYmSysEx(DialogContext& ctx, uint8_t ss, int on);
