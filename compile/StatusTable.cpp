#include "compile/StatusTable.h"

#include <array>

namespace {
// Kinds 0 to 4: control change, program change, pitch bend, note on, note off.
constexpr std::array<int32_t, 5> kBaseOfKind{0xB0, 0xC0, 0xE0, 0x90, 0x80};
constexpr int32_t kKindTempo = 5;
}  // namespace

std::optional<int16_t> StatusForLine(int32_t kind, int32_t channel) {
  if (kind == kKindTempo) return kStatusTempo;
  if (kind < 0 || kind >= static_cast<int32_t>(kBaseOfKind.size())) return std::nullopt;
  // The channel has at most two characters, so the sum stays in 16 bits.
  return static_cast<int16_t>(kBaseOfKind[static_cast<std::size_t>(kind)] + channel - 1);
}
