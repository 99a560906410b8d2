#include "prepare/Meter.h"

namespace prep {

std::string Meter::text() const {
  if (denominatorPower > 30)
    return std::to_string(numerator) + "/2^" + std::to_string(denominatorPower);
  return std::to_string(numerator) + "/" + std::to_string(denominator());
}

int Meter::quartersPerMeasure() const {
  if (denominatorPower == 2 && numerator >= 2 && numerator <= 4) return numerator;
  if (denominatorPower == 3 && numerator == 6) return 3;
  return 0;
}

std::optional<Meter> ParseMeter(std::string_view text) {
  for (const Meter m : {Meter{2, 2}, Meter{3, 2}, Meter{4, 2}, Meter{6, 3}})
    if (text == m.text()) return m;
  return std::nullopt;
}

}  // namespace prep
