#pragma once

#include <cstdint>
#include <optional>

inline constexpr int16_t kStatusTempo = 0xFF;
inline constexpr int16_t kStatusMarker = 0x99;   // note on, channel 10
inline constexpr int16_t kStatusDrumOff = 0x89;  // note off, channel 10
inline constexpr int32_t kKindNoteOff = 4;

// The status of an event line's message: the kind's base plus channel - 1,
// or 0xFF for a tempo line whatever its channel. No value for a kind
// outside 0 to 5.
std::optional<int16_t> StatusForLine(int32_t kind, int32_t channel);
