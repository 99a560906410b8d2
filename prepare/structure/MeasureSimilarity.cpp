#include "prepare/structure/MeasureSimilarity.h"

#include <algorithm>
#include <cmath>

namespace prep {
namespace {

// Shared elements over all elements of two sorted sets; 1 when both are empty.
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

double Cosine(const std::array<float, 12>& a, const std::array<float, 12>& b) {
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

}  // namespace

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

double MeasureSimilarity(const MeasureFeatures& a, const MeasureFeatures& b) {
  double reg = 1;
  if (a.onsets > 0 && b.onsets > 0)
    reg = 1 - std::min(1.0, std::fabs(static_cast<double>(a.meanPitch) - b.meanPitch) / 12);
  else if (a.onsets > 0 || b.onsets > 0)
    reg = 0;
  return 0.3 * Cosine(a.pitchClass, b.pitchClass) + 0.2 * Jaccard(a.notes, b.notes) +
         0.15 * Jaccard(a.voices, b.voices) + 0.15 * Jaccard(a.drums, b.drums) +
         0.1 * Ratio(a.onsets + a.drumOnsets, b.onsets + b.drumOnsets) + 0.1 * reg;
}

}  // namespace prep
