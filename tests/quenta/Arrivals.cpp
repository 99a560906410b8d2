/*
 * MatchArrivals pairs each expected message with at most one received message of equal bytes,
 * keeping order, by dynamic programming over the two lists. It runs Align twice: first on the raw
 * times, then shifted by the median latency that MedianOffset takes from the first pairing. The
 * second pass therefore chooses among alike messages by how far each lies from the constant
 * latency, not from zero. The resulting match vector is then split into ascending lists of lost
 * expected indices and unused received indices.
 */
#include "tests/quenta/Arrivals.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Score {
  int matches = 0;
  int64_t cost = 0;  // the summed distance in time of the matches
  bool Better(const Score& o) const {
    // The comparison is lexicographic: more matches always wins, and cost only breaks ties. Equal
    // scores are not Better, so a tie keeps the step chosen earlier.
    return matches != o.matches ? matches > o.matches : cost < o.cost;
  }
};

enum Step : uint8_t { kSkipExpected, kSkipReceived, kMatch };

// The in-order match with the most messages and, among those, the least
// summed distance from the expected times shifted by `offsetNs`.
std::vector<int> Align(const std::vector<Timed>& expected, const std::vector<Timed>& received,
                       int64_t offsetNs) {
  const std::size_t n = expected.size(), m = received.size();
  // Only two score rows are kept, but every cell's choice is stored for the traceback below.
  std::vector<uint8_t> steps((n + 1) * (m + 1), kSkipExpected);
  std::vector<Score> prev(m + 1), row(m + 1);
  for (std::size_t j = 1; j <= m; ++j) steps[j] = kSkipReceived;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = prev[0];
    for (std::size_t j = 1; j <= m; ++j) {
      // Ties go to skipping the expected message, because later options replace it only when
      // strictly better.
      Score best = prev[j];
      uint8_t step = kSkipExpected;
      if (row[j - 1].Better(best)) {
        best = row[j - 1];
        step = kSkipReceived;
      }
      if (expected[i - 1].bytes == received[j - 1].bytes) {
        Score match = prev[j - 1];
        ++match.matches;
        // Example: expected at 20 ms, received at 26 ms, offset 6 ms gives cost 0, while offset 0
        // would give 6 ms.
        match.cost += std::llabs(received[j - 1].ns - expected[i - 1].ns - offsetNs);
        if (match.Better(best)) {
          best = match;
          step = kMatch;
        }
      }
      row[j] = best;
      steps[i * (m + 1) + j] = step;
    }
    // After the swap, prev holds the row just filled. Row is overwritten in the next pass, with
    // row[0] reset from prev[0], which stays a zero score.
    std::swap(prev, row);
  }
  std::vector<int> match(n, -1);
  std::size_t i = n, j = m;
  // The traceback walks back from the last cell. Expected entries left when either index reaches 0
  // keep -1, and the assigned received indices rise with i.
  while (i > 0 && j > 0) {
    switch (steps[i * (m + 1) + j]) {
      case kMatch:
        match[--i] = static_cast<int>(--j);
        break;
      case kSkipExpected:
        --i;
        break;
      default:
        --j;
        break;
    }
  }
  return match;
}

int64_t MedianOffset(const std::vector<Timed>& expected, const std::vector<Timed>& received,
                     const std::vector<int>& match) {
  std::vector<int64_t> offsets;
  for (std::size_t i = 0; i < match.size(); ++i)
    if (match[i] >= 0)
      offsets.push_back(received[static_cast<std::size_t>(match[i])].ns - expected[i].ns);
  // With no matches the offset is 0, so the second Align sees the times unshifted.
  if (offsets.empty()) return 0;
  // For an even count this takes the upper middle: offsets {5, 6, 7, 8} give 7. nth_element only
  // partly orders the local copy.
  const auto mid = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
  std::nth_element(offsets.begin(), mid, offsets.end());
  return *mid;
}

}  // namespace

Arrivals MatchArrivals(const std::vector<Timed>& expected, const std::vector<Timed>& received) {
  Arrivals a;
  // Once on the times as given, then again with the constant measured.
  a.medianNs = MedianOffset(expected, received, Align(expected, received, 0));
  a.match = Align(expected, received, a.medianNs);
  // Received indices never marked here are the extras, pushed in ascending order.
  std::vector<bool> used(received.size(), false);
  for (std::size_t i = 0; i < a.match.size(); ++i) {
    if (a.match[i] < 0)
      a.lost.push_back(i);
    else
      used[static_cast<std::size_t>(a.match[i])] = true;
  }
  for (std::size_t j = 0; j < used.size(); ++j)
    if (!used[j]) a.extra.push_back(j);
  return a;
}
