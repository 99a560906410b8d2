#include "prepare/structure/Repetition.h"

#include <algorithm>
#include <cmath>

namespace prep {
namespace {

// Below `kDifferent` two measures are other music; from `kSame` on, the same.
constexpr double kDifferent = 0.55;
constexpr double kSame = 0.85;

}  // namespace

SimilarityMatrix Recurrence(const SimilarityMatrix& s) {
  const int n = s.size();
  SimilarityMatrix soft(n), r(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j)
        soft.set(i, j,
                 static_cast<float>(
                     std::clamp((s.at(i, j) - kDifferent) / (kSame - kDifferent), 0.0, 1.0)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      const float before = i > 0 && j > 0 && i - 1 != j - 1 ? soft.at(i - 1, j - 1) : 0.0f;
      const float after = i + 1 < n && j + 1 < n ? soft.at(i + 1, j + 1) : 0.0f;
      r.set(i, j, std::min(soft.at(i, j), std::max(before, after)));
    }
  return r;
}

std::vector<Return> FindReturns(const SimilarityMatrix& r, int begin, int end) {
  std::vector<Return> out;
  const auto same = [&](int i, int lag) { return r.at(i, i + lag) >= 0.5f; };
  for (int lag = 1; lag < end - begin; ++lag) {
    int i = begin;
    while (i + lag < end) {
      if (!same(i, lag)) {
        ++i;
        continue;
      }
      int j = i + 1;
      double sum = r.at(i, i + lag);
      // One measure that differs, with the stretch going on after it.
      while (j + lag < end && (same(j, lag) || (j + 1 + lag < end && same(j + 1, lag) && j > i &&
                                                same(j - 1, lag)))) {
        sum += r.at(j, j + lag);
        ++j;
      }
      const int len = j - i;
      if (len >= 2) {
        const double closeness = sum / len;
        const double size = std::min(1.0, (len - 1) / 4.0);
        out.push_back({i, i + lag, len, closeness * size});
      }
      i = j;
    }
  }
  return out;
}

std::vector<double> ReturnEdges(const std::vector<Return>& returns, int n, int begin, int end) {
  // Together like independent witnesses: 1 - the product of each one's doubt.
  std::vector<double> doubt(static_cast<std::size_t>(n), 1.0);
  const auto add = [&](int at, double strength) {
    if (at > begin && at < end) doubt[static_cast<std::size_t>(at)] *= 1 - strength;
  };
  for (const Return& x : returns) {
    add(x.from, x.strength);
    add(x.to + x.length, x.strength);
    // A stretch that overlaps its return is one loop going on: only its
    // outer edges mark anything.
    if (x.to < x.from + x.length) continue;
    add(x.from + x.length, x.strength);
    add(x.to, x.strength);
  }
  std::vector<double> edge(static_cast<std::size_t>(n), 0);
  for (int b = begin + 1; b < end; ++b)
    edge[static_cast<std::size_t>(b)] = 1 - doubt[static_cast<std::size_t>(b)];
  return edge;
}

}  // namespace prep
