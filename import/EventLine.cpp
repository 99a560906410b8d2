/*
 * Turns one event's values into its line, writing the regular 20-character layout digit by digit
 * and leaving other values, such as a negative tick, to snprintf.
 */
#include "import/EventLine.h"

#include <cstdio>

namespace {
// Writes v as exactly n digits, last digit first, padded with zeros: v=42, n=3 gives "042".
inline void Put(char* p, unsigned v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}
}  // namespace

std::size_t FormatEventLine(char* out, int32_t tick, int kind, int v1, int v2, int channel) {
  // The common case by hand; it writes exactly what the format writes.
  if (IsRegularLine(tick, kind, v1, v2, channel)) {
    Put(out, static_cast<unsigned>(tick), 6);
    out[6] = ':';
    out[7] = static_cast<char>('0' + kind);
    out[8] = ':';
    Put(out + 9, static_cast<unsigned>(v1), 3);
    out[12] = ';';
    Put(out + 13, static_cast<unsigned>(v2), 3);
    out[16] = ';';
    Put(out + 17, static_cast<unsigned>(channel), 2);
    out[19] = ';';
    return 20;
  }
  const int n = std::snprintf(out, 32, "%06ld:%d:%03d;%03d;%02d;", static_cast<long>(tick), kind,
                              v1, v2, channel);
  // snprintf reports the full length, so a longer line is counted as the 31 characters the buffer
  // kept; an error gives 0.
  return n < 0 ? 0 : static_cast<std::size_t>(n < 32 ? n : 31);
}
