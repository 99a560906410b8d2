// Which expected messages arrived: alike messages told apart by time, late
// ones matched, disorder and copies counted.
#include <gtest/gtest.h>

#include <vector>

#include "tests/quenta/Arrivals.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr uint8_t kClock = 0xF8;

// Messages of one byte each at the given times in ms (tenths allowed).
std::vector<Timed> At(std::vector<std::pair<uint8_t, double>> list) {
  std::vector<Timed> out;
  // The cast truncates the scaled double toward zero.
  for (auto [byte, ms] : list) out.push_back({{byte}, static_cast<int64_t>(ms * kMs)});
  return out;
}

// Lost and extra are listed ascending, as MatchArrivals builds them.
struct Case {
  const char* what;
  std::vector<Timed> expected, received;
  std::vector<std::size_t> lost, extra;
};

TEST(Arrivals, TellsWhichMessagesArrivedInOrder) {
  const auto clocks = At({{kClock, 0}, {kClock, 20}, {kClock, 40}, {kClock, 60}});
  // Trace of the out-of-order case: only two in-order matches are possible. On raw times a-a and
  // c-c cost 6 + 6 ms, beating a-a and b-b at 6 + 16.1 ms, so the median is 6 ms. The second pass
  // again drops b, making expected 1 lost and received 2 extra.
  const std::vector<Case> cases = {
      {"all, a constant latency later",
       clocks,
       At({{kClock, 6}, {kClock, 26}, {kClock, 46}, {kClock, 66}}),
       {},
       {}},
      {"the first clock lost", clocks, At({{kClock, 26}, {kClock, 46}, {kClock, 66}}), {0}, {}},
      {"a clock in the middle lost",
       clocks,
       At({{kClock, 6}, {kClock, 26}, {kClock, 66}}),
       {2},
       {}},
      {"the last two lost", clocks, At({{kClock, 6}, {kClock, 26}}), {2, 3}, {}},
      {"two held up by a stall arrive late together: none lost",
       clocks,
       At({{kClock, 6}, {kClock, 55}, {kClock, 55.1}, {kClock, 66}}),
       {},
       {}},
      {"out of order: one lost, one extra",
       At({{'a', 0}, {'b', 10}, {'c', 20}}),
       At({{'a', 6}, {'c', 26}, {'b', 26.1}}),
       {1},
       {2}},
      {"a copy is extra", At({{'a', 0}, {'b', 10}}), At({{'a', 6}, {'a', 6}, {'b', 16}}), {}, {1}},
      {"nothing arrived", At({{'a', 0}, {'b', 10}}), {}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    // Labels any failure below with the case's description.
    SCOPED_TRACE(c.what);
    const Arrivals a = MatchArrivals(c.expected, c.received);
    EXPECT_EQ(a.lost, c.lost);
    EXPECT_EQ(a.extra, c.extra);
  }
}

TEST(Arrivals, MeasuresTheLatency) {
  const Arrivals a = MatchArrivals(At({{kClock, 0}, {kClock, 20}, {kClock, 40}}),
                                   At({{kClock, 6.3}, {kClock, 26.3}, {kClock, 46.4}}));
  // The median is the middle of three offsets of about 6.3, 6.3 and 6.4 ms.
  EXPECT_EQ(a.medianNs, static_cast<int64_t>(6.3 * kMs));
  EXPECT_EQ(a.match, (std::vector<int>{0, 1, 2}));
}

}  // namespace
