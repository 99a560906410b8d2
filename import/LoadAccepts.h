#pragma once

#include <array>
#include <cstdint>

// What "Load Output.mid" accepts of a format 1 file; the reader keeps to
// these, and a program that writes songs for Load reads them from here.
namespace load_accepts {

// Track chunks read: a twelfth one and all after it are ignored.
inline constexpr uint32_t kMaxTracks = 11;

// The largest tick the six digits of an event line hold; a later event
// still loads, but its line no longer sorts by time.
inline constexpr int32_t kMaxLineTick = 999'999;

// The controllers kept as event lines: bank select, pan, sustain pedal and
// reverb send. Every other control change is read and dropped.
inline constexpr std::array<uint16_t, 4> kKeptControllers{0, 10, 64, 91};

constexpr bool KeepsController(uint16_t controller) {
  for (uint16_t c : kKeptControllers)
    if (c == controller) return true;
  return false;
}

}  // namespace load_accepts
