#include "prepare/structure/Segmentation.h"

#include <algorithm>
#include <limits>

#include "prepare/structure/MeasureSimilarity.h"

namespace prep {
namespace {

constexpr int kHalfWidth = 4;

// The score of a phrase of `len` measures: none for whole phrases of 4, a
// little less for even lengths, least for single measures.
double LengthPrior(int len) {
  if (len == 1) return -0.6;
  if (len < 4) return -0.15;
  if (len % 4 == 0) return 0;
  if (len % 2 == 0) return -0.05;
  return -0.1;
}

}  // namespace

void AddNovelty(const std::vector<MeasureFeatures>& m, int begin, int end,
                std::vector<double>& novelty) {
  novelty.resize(m.size(), 0);
  for (int x = begin + 1; x < end; ++x) {
    const int p0 = std::max(begin, x - kHalfWidth), f1 = std::min(end, x + kHalfWidth);
    double within = 0, cross = 0;
    int nw = 0, nc = 0;
    for (int i = p0; i < f1; ++i)
      for (int j = i + 1; j < f1; ++j) {
        const double s =
            TextureSimilarity(m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>(j)]);
        if ((i < x) == (j < x)) {
          within += s;
          ++nw;
        } else {
          cross += s;
          ++nc;
        }
      }
    // With one measure on each side there is nothing to compare within.
    novelty[static_cast<std::size_t>(x)] = nw == 0 || nc == 0 ? 0 : within / nw - cross / nc;
  }
}

std::vector<int> ChooseBoundaries(const std::vector<double>& novelty, int begin, int end,
                                  double threshold, int tail) {
  const auto nov = [&](int x) { return novelty[static_cast<std::size_t>(x)]; };
  std::vector<int> points{begin};
  for (int x = begin + 1; x < end; ++x) {
    const double v = nov(x);
    if (v > threshold && (x == begin + 1 || v >= nov(x - 1)) && (x + 1 == end || v > nov(x + 1)))
      points.push_back(x);
  }
  points.push_back(end);
  const std::size_t n = points.size();
  std::vector<double> best(n, -std::numeric_limits<double>::infinity());
  std::vector<std::size_t> from(n, 0);
  best[0] = 0;
  for (std::size_t j = 1; j < n; ++j)
    for (std::size_t i = 0; i < j; ++i) {
      const double gain = i == 0 ? 0 : nov(points[i]) - threshold;
      const int len = points[j] - points[i] + (j + 1 == n ? tail : 0);
      const double s = best[i] + gain + LengthPrior(len);
      if (s > best[j]) {
        best[j] = s;
        from[j] = i;
      }
    }
  std::vector<int> chosen;
  for (std::size_t j = from[n - 1]; j != 0; j = from[j]) chosen.push_back(points[j]);
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace prep
