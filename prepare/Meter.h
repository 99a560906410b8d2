#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prep {

// A time signature as the file writes it: numerator and the denominator's
// power of two.
struct Meter {
  int numerator = 4;
  int denominatorPower = 2;

  int denominator() const { return 1 << denominatorPower; }
  std::string text() const;  // "4/4"
  // Quarter notes per measure the player counts: 2, 3 or 4 for 2/4, 3/4,
  // 4/4 and 6/8; 0 for any other meter.
  int quartersPerMeasure() const;
  bool playable() const { return quartersPerMeasure() != 0; }
  bool operator==(const Meter&) const = default;
};

// "2/4", "3/4", "4/4" or "6/8"; nothing for any other text.
std::optional<Meter> ParseMeter(std::string_view text);

}  // namespace prep
