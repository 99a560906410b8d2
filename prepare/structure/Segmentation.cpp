#include "prepare/structure/Segmentation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace prep {
namespace {

constexpr int kHalfWidth = 4;
// The phrase a sung tune is made of, most often.
constexpr int kPhrase = 8;
// The tune sounds in a measure from this share of it on.
constexpr float kTuneTime = 0.1f;

// The score of a phrase of `len` measures: none for whole phrases of 4,
// less for other even lengths, less still for odd ones and short ones, least
// for single measures.
double LengthPrior(int len) {
  if (len == 1) return -0.6;
  if (len < 4) return -0.4;
  if (len % 4 == 0) return 0;
  if (len % 2 == 0) return -0.3;
  return -0.4;
}

// A section begins on the grid of four measures counted from where the
// stretch begins (the tune's entry, the end of a break), or pays this.
constexpr double kOffGrid = 0.3;
// A single measure without the tune inside a stretch is weak evidence.
constexpr double kTuneGap = 0.6;

}  // namespace

void AddNovelty(const SimilarityMatrix& s, int begin, int end, std::vector<double>& novelty) {
  novelty.resize(static_cast<std::size_t>(s.size()), 0);
  for (int x = begin + 1; x < end; ++x) {
    const int p0 = std::max(begin, x - kHalfWidth), f1 = std::min(end, x + kHalfWidth);
    double within = 0, cross = 0;
    int nw = 0, nc = 0;
    for (int i = p0; i < f1; ++i)
      for (int j = i + 1; j < f1; ++j) {
        const double v = s.at(i, j);
        if ((i < x) == (j < x)) {
          within += v;
          ++nw;
        } else {
          cross += v;
          ++nc;
        }
      }
    // With one measure on each side there is nothing to compare within.
    novelty[static_cast<std::size_t>(x)] = nw == 0 || nc == 0 ? 0 : within / nw - cross / nc;
  }
}

bool TuneHolds(const MeasureFeatures& m, const MeasureFeatures* next, int slots, int beats) {
  // The tune's slots start a beat before the measure.
  const int beat = slots / std::max(1, beats);
  int latest = -1;
  for (uint16_t note : m.melody) latest = std::max(latest, note / 128);
  // Nothing struck after the bar line: a note held over from before.
  if (latest < beat) return m.melodyTime >= 0.5f;
  // The phrase's last note on the first beat, held, and the next phrase led
  // into with a pickup.
  if (latest >= 2 * beat || m.melodyTime < 0.5f || next == nullptr) return false;
  for (uint16_t note : next->melody)
    if (note / 128 < beat) return true;
  return false;
}

bool TuneIn(const MeasureFeatures& m) {
  return m.melodyTime >= kTuneTime;
}

std::vector<double> TuneEdges(const std::vector<MeasureFeatures>& m, int begin, int end) {
  std::vector<double> edge(m.size(), 0);
  const auto in = [&](int i) {
    return i >= begin && i < end && TuneIn(m[static_cast<std::size_t>(i)]);
  };
  for (int b = begin + 1; b < end; ++b) {
    if (in(b) == in(b - 1)) continue;
    // The side without the tune: one measure long or more.
    const int quiet = in(b) ? b - 2 : b + 1;
    const bool wider = quiet < begin || quiet >= end || !in(quiet);
    // A single measure's rest ends the phrase before it: the tune's return
    // is the edge.
    if (wider)
      edge[static_cast<std::size_t>(b)] = 1.0;
    else if (in(b))
      edge[static_cast<std::size_t>(b)] = kTuneGap;
  }
  return edge;
}

std::vector<std::pair<int, int>> QuietStretches(const std::vector<MeasureFeatures>& m, int begin,
                                                int end) {
  std::vector<std::pair<int, int>> out;
  for (int i = begin; i < end;) {
    if (TuneIn(m[static_cast<std::size_t>(i)])) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < end && !TuneIn(m[static_cast<std::size_t>(j)])) ++j;
    if (j - i >= 2) out.emplace_back(i, j);
    i = j;
  }
  return out;
}

std::vector<int> TuneReturns(const std::vector<MeasureFeatures>& m, int begin, int end) {
  std::vector<int> out;
  const auto in = [&](int i) { return TuneIn(m[static_cast<std::size_t>(i)]); };
  for (int b = begin + 2; b < end; ++b)
    if (in(b) && !in(b - 1) && in(b - 2)) out.push_back(b);
  return out;
}

std::vector<double> PartEdges(const std::vector<MeasureFeatures>& m, int begin, int end) {
  std::vector<double> edge(m.size(), 0);
  std::vector<uint16_t> parts;
  for (int i = begin; i < end; ++i)
    parts.insert(parts.end(), m[static_cast<std::size_t>(i)].voices.begin(),
                 m[static_cast<std::size_t>(i)].voices.end());
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  const auto plays = [&](int i, uint16_t p) {
    const std::vector<uint16_t>& v = m[static_cast<std::size_t>(i)].voices;
    return std::binary_search(v.begin(), v.end(), p);
  };
  for (int b = begin + 1; b < end; ++b) {
    const int from = std::max(begin, b - kHalfWidth), to = std::min(end, b + kHalfWidth);
    double best = 0;
    for (uint16_t p : parts) {
      int before = 0, after = 0;
      for (int i = from; i < b; ++i) before += plays(i, p);
      for (int i = b; i < to; ++i) after += plays(i, p);
      const double change = std::fabs(static_cast<double>(before) / (b - from) -
                                      static_cast<double>(after) / (to - b));
      best = std::max(best, 2 * (change - 0.5));
    }
    edge[static_cast<std::size_t>(b)] = best;
  }
  return edge;
}

std::vector<int> PhraseGrid(const std::vector<int>& chosen, int begin, int end) {
  std::vector<int> out;
  for (int x = begin + kPhrase; x + 2 <= end; x += kPhrase) {
    bool close = false;
    for (int y : chosen) close = close || std::abs(y - x) <= 2;
    if (!close) out.push_back(x);
  }
  return out;
}

std::vector<int> ChooseBoundaries(const std::vector<double>& evidence, int begin, int end,
                                  double threshold, int tail) {
  const auto ev = [&](int x) { return evidence[static_cast<std::size_t>(x)]; };
  std::vector<int> points{begin};
  for (int x = begin + 1; x < end; ++x)
    if (ev(x) > 0) points.push_back(x);
  points.push_back(end);
  const std::size_t n = points.size();
  std::vector<double> best(n, -std::numeric_limits<double>::infinity());
  std::vector<std::size_t> from(n, 0);
  best[0] = 0;
  for (std::size_t j = 1; j < n; ++j)
    for (std::size_t i = 0; i < j; ++i) {
      double gain = i == 0 ? 0 : ev(points[i]) - threshold;
      if (i != 0 && (points[i] - begin) % 4 != 0) gain -= kOffGrid;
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
