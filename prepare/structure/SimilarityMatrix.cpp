#include "prepare/structure/SimilarityMatrix.h"

#include <algorithm>

#include "prepare/structure/MeasureSimilarity.h"

namespace prep {
namespace {

// Measures played alike over the same harmony: where the tune, if it is
// part of the song's structure, plays the same too.
constexpr double kSameHarmony = 0.9;
constexpr double kSamePlaying = 0.8;

}  // namespace

SongSimilarity CompareMeasures(const std::vector<MeasureFeatures>& m) {
  const int n = static_cast<int>(m.size());
  SongSimilarity s{SimilarityMatrix(n), SimilarityMatrix(n), SimilarityMatrix(n)};
  SimilarityMatrix melody(n);
  double tuneAgrees = 0;
  int pairs = 0;
  for (int i = 0; i < n; ++i) {
    s.content.set(i, i, 1);
    s.harmony.set(i, i, 1);
    s.texture.set(i, i, 1);
    for (int j = i + 1; j < n; ++j) {
      const MeasureFeatures& a = m[static_cast<std::size_t>(i)];
      const MeasureFeatures& b = m[static_cast<std::size_t>(j)];
      const auto h = static_cast<float>(HarmonySimilarity(a, b));
      const auto t = static_cast<float>(TextureSimilarity(a, b));
      const auto tune = static_cast<float>(MelodySimilarity(a, b));
      s.harmony.set(i, j, h);
      s.harmony.set(j, i, h);
      s.texture.set(i, j, t);
      s.texture.set(j, i, t);
      melody.set(i, j, tune);
      if (tune >= 0 && h >= kSameHarmony && t >= kSamePlaying) {
        tuneAgrees += tune;
        ++pairs;
      }
    }
  }
  // A tune that changes where the music around it returns (a soloist
  // improvising over the same chords) says nothing about the structure.
  const double weight = pairs == 0 ? 1 : std::clamp((tuneAgrees / pairs - 0.3) / 0.4, 0.0, 1.0);
  s.tuneWeight = weight;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const bool oneOnly =
          HasTune(m[static_cast<std::size_t>(i)]) != HasTune(m[static_cast<std::size_t>(j)]);
      const auto c = static_cast<float>(
          ContentSimilarity(s.harmony.at(i, j), melody.at(i, j), weight, oneOnly));
      s.content.set(i, j, c);
      s.content.set(j, i, c);
    }
  return s;
}

}  // namespace prep
