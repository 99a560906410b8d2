/*
 * Decides which stretches of measures play the same music, from the per-measure content and
 * texture matrices of a SongSimilarity. SpanSimilarity scores one pair of stretches against fixed
 * thresholds, GroupSpans clusters all stretches by those scores into numbered families, and
 * JoinPairedFamilies then merges families whose short stretches always follow one another.
 * GroupSpans' output is the `family` vector that JoinPairedFamilies takes and edits in place.
 */
#include "prepare/structure/Families.h"

#include <algorithm>

namespace prep {
namespace {

// Two stretches play the same music when what they play and how they play
// it are each at least this alike on average, or what they play alone is as
// alike as the last: the same music under other instruments.
constexpr double kSameContent = 0.7;
constexpr double kSameTexture = 0.7;
constexpr double kSameAlone = 0.85;
// Stretches of at most this many measures can be the halves of one phrase.
constexpr int kHalfPhrase = 4;

}  // namespace

double SpanSimilarity(const SongSimilarity& s, const Span& a, const Span& b) {
  const Span& shorter = a.length() <= b.length() ? a : b;
  const Span& longer = a.length() <= b.length() ? b : a;
  const int len = shorter.length();
  if (len <= 0) return 0;
  double best = -1;
  // The shorter stretch is tried only at offsets that are whole multiples of its length: lengths 4
  // and 8 try offsets 0 and 4. It is never tried at 2. Offset 0 always fits, so `best` never stays
  // at -1.
  for (int o = 0; o + len <= longer.length(); o += len) {
    double content = 0, texture = 0;
    for (int k = 0; k < len; ++k) {
      content += s.content.at(shorter.begin + k, longer.begin + o + k);
      texture += s.texture.at(shorter.begin + k, longer.begin + o + k);
    }
    const double c = content / len, t = texture / len;
    // The score is 0 or more when the content alone reaches kSameAlone, or when content and
    // texture both reach their thresholds. Taking the larger of the two keeps whichever test
    // passes better.
    best = std::max(best, std::max(c - kSameAlone, std::min(c - kSameContent, t - kSameTexture)));
  }
  return best;
}

std::vector<int> GroupSpans(const SongSimilarity& s, const std::vector<Span>& spans,
                            const std::vector<char>& skip) {
  const std::size_t k = spans.size();
  std::vector<std::vector<double>> sim(k, std::vector<double>(k, 0));
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j)
      sim[i][j] = sim[j][i] = SpanSimilarity(s, spans[i], spans[j]);
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < k; ++i)
    if (!skip[i]) groups.push_back({i});
  // Average linkage: the mean score over every pair of stretches, one from each group.
  const auto linkage = [&](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    double sum = 0;
    for (std::size_t x : a)
      for (std::size_t y : b) sum += sim[x][y];
    return sum / static_cast<double>(a.size() * b.size());
  };
  for (;;) {
    // Starting at 0 with >= means a merge needs a mean score of 0 or more. A tie goes to the later
    // pair. When no pair qualifies, or fewer than two groups remain, ga and gb stay 0 and the loop
    // ends.
    double best = 0;
    std::size_t ga = 0, gb = 0;
    for (std::size_t a = 0; a < groups.size(); ++a)
      for (std::size_t b = a + 1; b < groups.size(); ++b) {
        const double l = linkage(groups[a], groups[b]);
        if (l >= best) {
          best = l;
          ga = a;
          gb = b;
        }
      }
    if (ga == gb) break;
    groups[ga].insert(groups[ga].end(), groups[gb].begin(), groups[gb].end());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(gb));
  }
  std::vector<int> family(k, -1);
  // Families are numbered by their earliest stretch, so family 0 holds the first stretch that is
  // not skipped.
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return *std::min_element(a.begin(), a.end()) < *std::min_element(b.begin(), b.end());
  });
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t i : groups[g]) family[i] = static_cast<int>(g);
  return family;
}

void JoinPairedFamilies(const SongSimilarity& s, const std::vector<Span>& spans,
                        std::vector<int>& family, const std::vector<char>& barrier) {
  const std::size_t k = family.size();
  // Two short stretches, one after the other, played alike.
  const auto halves = [&](std::size_t i) {
    const Span& a = spans[i];
    const Span& b = spans[i + 1];
    // A stretch longer than kHalfPhrase, or a barrier before the second stretch, rules the pair
    // out before any texture is read.
    if (a.length() > kHalfPhrase || b.length() > kHalfPhrase || barrier[i + 1]) return false;
    const int len = std::min(a.length(), b.length());
    double texture = 0;
    for (int x = 0; x < len; ++x) texture += s.texture.at(a.begin + x, b.begin + x);
    return texture / len >= kSameTexture;
  };
  for (bool changed = true; changed;) {
    changed = false;
    const int families = k == 0 ? 0 : 1 + *std::max_element(family.begin(), family.end());
    // Both loops stop on the first merge, and the scan starts over with the new family count.
    for (int p = 0; p < families && !changed; ++p)
      for (int q = 0; q < families && !changed; ++q) {
        if (p == q) continue;
        int ps = 0, qs = 0, pairs = 0;
        for (std::size_t i = 0; i < k; ++i) {
          ps += family[i] == p;
          qs += family[i] == q;
          pairs += family[i] == p && i + 1 < k && family[i + 1] == q && halves(i);
        }
        // Every stretch of p must be followed by a stretch of q, and every q must be preceded by a
        // p, at least twice. Renaming leaves q's number unused, and families are not renumbered.
        if (pairs < 2 || pairs != ps || pairs != qs) continue;
        for (int& f : family)
          if (f == q) f = p;
        changed = true;
      }
  }
}

}  // namespace prep
