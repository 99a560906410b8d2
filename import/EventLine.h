#pragma once

#include <cstddef>
#include <cstdint>

#include "import/LoadAccepts.h"

// Line kinds, in their order at one tick.
enum LineKind : int {
  kCtrlChg = 0,
  kProgChg = 1,
  kPitchBend = 2,
  kNoteOn = 3,
  kNoteOff = 4,
  kTempo = 5
};

// True when the values fill the 20-character layout "TTTTTT:K:AAA;BBB;CC;"
// with digits in every field.
constexpr bool IsRegularLine(int32_t tick, int kind, int v1, int v2, int channel) {
  return tick >= 0 && tick <= load_accepts::kMaxLineTick && kind >= 0 && kind <= 9 && v1 >= 0 &&
         v1 <= 999 && v2 >= 0 && v2 <= 999 && channel >= 0 && channel <= 99;
}

// Writes one event line, "%06ld:%d:%03d;%03d;%02d;" with the tick, kind, two
// values and channel (program change lines pass 0 as second value, tempo lines
// 0 and channel 0), into `out` and returns its length. `out` holds 32 chars.
std::size_t FormatEventLine(char* out, int32_t tick, int kind, int v1, int v2, int channel);
