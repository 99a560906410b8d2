/*
 * Reads the first count lines, clamped to the lines present, parsing each as the compiler does.
 * Lines that do not parse are skipped.
 */
#include "prepare/listen/EventLineFacts.h"

#include <algorithm>

#include "compile/EventLineParser.h"
#include "compile/StatusTable.h"
#include "import/ListSource.h"

namespace prep {

std::vector<int> MarkerKeys(const ListSource& lines, int32_t count) {
  std::vector<int> keys;
  const int32_t n = std::min(count, lines.count());
  for (int32_t i = 0; i < n; ++i) {
    EventLineFields f;
    if (!ParseEventLine(lines.line(i), f)) continue;
    // Only lines whose status is the marker status add a key, in line order. So the marker counted
    // k sits at k - 1.
    if (StatusForLine(f.kind, f.channel) == kStatusMarker) keys.push_back(f.value1);
  }
  return keys;
}

int32_t LastTick(const ListSource& lines, int32_t count) {
  for (int32_t i = std::min(count, lines.count()) - 1; i >= 0; --i) {
    EventLineFields f;
    if (ParseEventLine(lines.line(i), f)) return f.tick;
  }
  return 0;
}

}  // namespace prep
