#pragma once

#include <cstdint>

#include "compile/PerformanceSettings.h"
#include "transport/StagedMessage.h"

struct CompilerState;

inline constexpr int16_t kSectionNone = -1;
// Program change on channel 10, the drum channel: the style change of most markers.
inline constexpr int16_t kProgramChange10 = 0xC9;

// A marker's translation: the message to queue and the Yamaha section to
// switch on when it plays (kSectionNone for none).
struct MarkerMessage {
  StagedMsg msg;
  int16_t section = kSectionNone;
};

inline constexpr int32_t kFirstMarkerKey = 51;
inline constexpr int32_t kLastMarkerKey = 62;

// Translates marker `key` (51 to 62) for the chosen keyboard family and
// changes the marker state as the key demands (main variation, fill
// alternation, intro positions).
MarkerMessage TranslateMarker(int32_t key, int32_t velocity, const PerformanceSettings& settings,
                              CompilerState& cs);
