#pragma once

#include <cstdint>
#include <string_view>

// The five numbers of one event line.
struct EventLineFields {
  int32_t tick = 0;
  int32_t kind = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t channel = 0;
};

// Reads a line as the format "%06ld:%d:%03d;%03d;%02d" does: each number may
// follow white space and carry a sign, the tick takes at most 6 characters,
// the two values 3 and the channel 2; whatever follows the channel is
// ignored. Returns true only when all five numbers were read.
bool ParseEventLine(std::string_view line, EventLineFields& out);
