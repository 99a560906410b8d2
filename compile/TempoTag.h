#pragma once

#include <cstdint>

// The tag of a tempo line (playtag::Tempo): p is the change from the first
// tempo in percent, clamped to -100 ... +100 (a rise to twice the first
// tempo is +100, a fall to half of it -100).
int32_t TempoTagFor(int32_t newBpm, int16_t firstBpm);
