#include "compile/TempoTag.h"

#include <cmath>

#include "transport/PlayTag.h"

namespace {
constexpr float kMaxPercent = static_cast<float>(playtag::kMaxTempoPercent);
}  // namespace

int32_t TempoTagFor(int32_t newBpm, int16_t firstBpm) {
  if (newBpm == firstBpm) return playtag::Tempo(0);
  const double b = static_cast<double>(static_cast<float>(newBpm));
  const double f = static_cast<double>(static_cast<float>(firstBpm));
  float percent = 0.0f;
  if (newBpm > firstBpm) {
    percent = static_cast<float>((b - f) * 100.0 / f);
  } else {
    percent = -std::trunc(static_cast<float>((f - b) * 100.0 / (f * 0.5)));
  }
  // Clamped before the conversion to an integer, so a huge change (or a
  // first tempo of 0) cannot wrap around into the opposite direction.
  if (std::isnan(percent)) percent = 0.0f;
  percent = std::fmax(-kMaxPercent, std::fmin(kMaxPercent, percent));
  return playtag::Tempo(static_cast<int32_t>(std::trunc(percent)));
}
