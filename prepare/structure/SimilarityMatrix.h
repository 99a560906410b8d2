#pragma once

#include <vector>

#include "prepare/structure/MeasureFeatures.h"

namespace prep {

// A square table of values between measures, 0 to 1.
class SimilarityMatrix {
 public:
  explicit SimilarityMatrix(int n = 0)
      : n_(n), v_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0) {}
  int size() const { return n_; }
  float at(int i, int j) const { return v_[Index(i, j)]; }
  void set(int i, int j, float v) { v_[Index(i, j)] = v; }

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(j);
  }
  int n_;
  std::vector<float> v_;
};

// Every measure against every other: what they play (harmony and tune,
// ContentSimilarity), the harmony alone, and how they are played
// (TextureSimilarity).
struct SongSimilarity {
  SimilarityMatrix content, harmony, texture;
  // How far the tune plays the same where the music around it returns, 0 to
  // 1: a sung tune that is part of the song's structure, or (near 0) a
  // soloist improvising over it.
  double tuneWeight = 1;
};
SongSimilarity CompareMeasures(const std::vector<MeasureFeatures>& m);

}  // namespace prep
