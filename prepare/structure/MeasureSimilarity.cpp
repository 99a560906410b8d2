#include "prepare/structure/MeasureSimilarity.h"

#include <algorithm>
#include <cmath>

namespace prep {
namespace {

// Shared elements over all elements of two sorted lists (an element listed
// twice counts twice); 1 when both are empty.
template <typename T>
double Jaccard(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.empty() && b.empty()) return 1;
  std::size_t i = 0, j = 0, common = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++common;
      ++i;
      ++j;
    }
  }
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

double Cosine(const Chroma& a, const Chroma& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  if (aa == 0 && bb == 0) return 1;
  if (aa == 0 || bb == 0) return 0;
  return ab / std::sqrt(aa * bb);
}

double Ratio(double a, double b) {
  if (a == 0 && b == 0) return 1;
  return std::min(a, b) / std::max(a, b);
}

// The tune's share of what two measures play, where it is trusted.
constexpr double kTuneShare = 0.6;

}  // namespace

bool HasTune(const MeasureFeatures& m) {
  return !m.melody.empty() || m.melodyTime > 0.25f;
}

double DrumSimilarity(const MeasureFeatures& a, const MeasureFeatures& b) {
  return Jaccard(a.drums, b.drums);
}

double Register(const MeasureFeatures& a, const MeasureFeatures& b) {
  if (a.onsets > 0 && b.onsets > 0)
    return 1 - std::min(1.0, std::fabs(static_cast<double>(a.meanPitch) - b.meanPitch) / 12);
  return a.onsets > 0 || b.onsets > 0 ? 0 : 1;
}

double TextureSimilarity(const MeasureFeatures& a, const MeasureFeatures& b) {
  return 0.3 * Jaccard(a.voices, b.voices) + 0.25 * Jaccard(a.rhythm, b.rhythm) +
         0.25 * Jaccard(a.drums, b.drums) +
         0.1 * Ratio(a.onsets + a.drumOnsets, b.onsets + b.drumOnsets) + 0.1 * Register(a, b);
}

double HarmonySimilarity(const MeasureFeatures& a, const MeasureFeatures& b) {
  const std::size_t cells = std::min(a.cellChroma.size(), b.cellChroma.size());
  if (cells == 0) return Cosine(a.pitchClass, b.pitchClass);
  double chroma = 0, bass = 0;
  for (std::size_t k = 0; k < cells; ++k) {
    chroma += Cosine(a.cellChroma[k], b.cellChroma[k]);
    bass += Cosine(a.cellBass[k], b.cellBass[k]);
  }
  return (0.7 * chroma + 0.3 * bass) / static_cast<double>(cells);
}

double MelodySimilarity(const MeasureFeatures& a, const MeasureFeatures& b) {
  const bool ta = HasTune(a), tb = HasTune(b);
  if (!ta && !tb) return -1;
  if (!ta || !tb) return 0;
  // A note held through both.
  if (a.melody.empty() && b.melody.empty()) return 1;
  if (a.melody.empty() || b.melody.empty()) return 0;
  // The same notes at the same places, and the same rhythm whatever the
  // notes, a slot early or late allowed (played by hand).
  std::vector<char> taken(b.melody.size(), 0);
  double same = 0, rhythm = 0;
  for (uint16_t x : a.melody) {
    const int sx = x / 128;
    std::size_t pick = b.melody.size();
    int score = -1;
    for (std::size_t j = 0; j < b.melody.size(); ++j) {
      const int d = std::abs(b.melody[j] / 128 - sx);
      if (taken[j] || d > 1) continue;
      const int s = (b.melody[j] % 128 == x % 128 ? 2 : 0) + (d == 0 ? 1 : 0);
      if (s > score) {
        score = s;
        pick = j;
      }
    }
    if (pick == b.melody.size()) continue;
    taken[pick] = 1;
    rhythm += 1;
    same += score >= 2;
  }
  const double total = static_cast<double>(a.melody.size() + b.melody.size());
  return (0.6 * 2 * same + 0.4 * 2 * rhythm) / total;
}

double ContentSimilarity(double harmony, double melody, double tuneWeight, bool tuneInOneOnly) {
  // The tune playing in one measure and not in the other always counts.
  const double w = tuneInOneOnly ? kTuneShare : kTuneShare * tuneWeight;
  return melody < 0 ? harmony : (1 - w) * harmony + w * melody;
}

}  // namespace prep
