#pragma once

#include <chrono>
#include <cstdint>

class MidiLongOut;
struct SectionControl;

// Result codes of SendYmSysEx.
namespace ymsysex {
inline constexpr int kSent = 0;
inline constexpr int kNoHandle = 11;
inline constexpr int kPrepareFailed = 21;  // also: an earlier message still holds the header
inline constexpr int kSendFailed = 31;
inline constexpr int kNotFinished = 41;  // handed to the device, not done within kDoneWait

// How long a send waits for the device to finish with the header. A 7-byte
// message takes about 2.2 ms on a MIDI cable; the rest covers a sound
// server's period. Past it the dialog goes on and the header stays prepared.
inline constexpr std::chrono::milliseconds kDoneWait{50};
}  // namespace ymsysex

// Switches Yamaha style section ss on or off with the 7-byte section-control
// message, sent at once on the long-message handle of the device the control
// opened (0: none open).
int SendSectionControl(MidiLongOut& out, SectionControl& sc, int32_t handle, uint8_t ss, int on);
