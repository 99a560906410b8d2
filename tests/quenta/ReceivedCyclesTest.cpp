// What a receiver makes of its process calls: one cycle's calls united, a
// second read of the same buffer not counted twice, cycles it missed counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quenta/ReceivedCycles.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 256;
constexpr int64_t kPeriodNs = 5'333'333;

// A call `cycle` periods in, woken `lateUs` after its cycle's start.
ReceivedCall Call(uint32_t cycle, int64_t lateUs = 0) {
  return {cycle * kFrames, kFrames, cycle * kPeriodNs + lateUs * 1000, 0};
}

// An event of call `call` on `port`: one byte, a letter that names it.
ReceivedEvent Ev(std::size_t call, uint32_t offset, char name, uint32_t port = 0) {
  ReceivedEvent e;
  e.call = call;
  e.port = port;
  e.offset = offset;
  e.size = 1;
  e.bytes[0] = static_cast<uint8_t>(name);
  return e;
}

struct Case {
  const char* what;
  std::vector<ReceivedCall> calls;
  std::vector<ReceivedEvent> events;
  std::string want;  // port 0's events as their letters, in order
  CycleCounts counts;
};

TEST(ReceivedCycles, UnitesTheCallsOfACycleAndCountsWhatWasMissed) {
  const std::vector<Case> cases = {
      {"one call a cycle",
       {Call(0), Call(1), Call(2)},
       {Ev(0, 5, 'a'), Ev(0, 9, 'b'), Ev(2, 0, 'c')},
       "abc",
       {3, 0, 0, 0, 0}},
      {"a second read of the same buffer adds nothing",
       {Call(0), Call(1), Call(1, 40), Call(2)},
       {Ev(1, 5, 'a'), Ev(1, 9, 'b'), Ev(2, 5, 'a'), Ev(2, 9, 'b'), Ev(3, 1, 'c')},
       "abc",
       {3, 1, 0, 0, 0}},
      {"the sender ran between the reads: both buffers count, the first first",
       {Call(0), Call(0, 60)},
       {Ev(0, 200, 'a'), Ev(1, 3, 'b'), Ev(1, 200, 'a')},
       "ab",
       {1, 1, 1, 1, 0}},
      {"what only the first read saw is kept",
       {Call(0), Call(0, 60), Call(0, 90)},
       {Ev(0, 7, 'a'), Ev(1, 8, 'b'), Ev(2, 8, 'b'), Ev(2, 9, 'c')},
       "abc",
       {1, 1, 1, 2, 0}},
      {"equal events in one call are each kept, and matched one for one",
       {Call(0), Call(0, 50)},
       {Ev(0, 4, 'x'), Ev(0, 4, 'x'), Ev(1, 4, 'x'), Ev(1, 4, 'x'), Ev(1, 4, 'x')},
       "xxx",
       {1, 1, 1, 1, 0}},
      {"the frame counter running on by three cycles: two were skipped",
       {Call(0), Call(3), Call(4)},
       {Ev(0, 1, 'a'), Ev(1, 1, 'b')},
       "ab",
       {3, 0, 0, 0, 2}},
      {"an unchanged counter a period later is a new cycle",
       {Call(0), {0, kFrames, kPeriodNs, 0}},
       {Ev(0, 4, 'a'), Ev(1, 4, 'a')},
       "aa",
       {2, 0, 0, 0, 0}},
      {"another port's events are left out, and its differences too",
       {Call(0), Call(0, 30)},
       {Ev(0, 1, 'a'), Ev(0, 2, 'p', 1), Ev(1, 1, 'a'), Ev(1, 3, 'q', 1)},
       "a",
       {1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CycleCounts counts;
    const auto got = UnionOfCalls(c.calls, c.events, 0, kRate, counts);
    std::string letters;
    for (const auto& e : got) letters += static_cast<char>(e.bytes[0]);
    EXPECT_EQ(letters, c.want);
    EXPECT_EQ(counts.cycles, c.counts.cycles);
    EXPECT_EQ(counts.doubled, c.counts.doubled);
    EXPECT_EQ(counts.differing, c.counts.differing);
    EXPECT_EQ(counts.onlyLater, c.counts.onlyLater);
    EXPECT_EQ(counts.skipped, c.counts.skipped);
  }
}

TEST(ReceivedCycles, MeasuresTheLongestWaitBetweenCycles) {
  CycleCounts counts;
  // From cycle to cycle, by their first calls: cycle 1 to 4 is three periods.
  UnionOfCalls({Call(0), Call(1), Call(1, 90), Call(4, 20)}, {}, 0, kRate, counts);
  EXPECT_EQ(counts.longestGapNs, 3 * kPeriodNs + 20'000);
}

TEST(ReceivedCycles, PlacesEachEventFromTheCallThatSawItFirst) {
  const std::vector<ReceivedCall> calls = {{1000, kFrames, 50'000'000, 49'990'000},
                                           {1000, kFrames, 50'100'000, 49'990'000}};
  CycleCounts counts;
  const auto got =
      UnionOfCalls(calls, {Ev(0, 48, 'a'), Ev(1, 48, 'a'), Ev(1, 96, 'b')}, 0, kRate, counts);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].frame, 1048u);
  EXPECT_EQ(got[0].monoNs, 50'000'000 + 1'000'000);  // 48 frames: 1 ms
  EXPECT_EQ(got[0].estimateNs, 49'990'000 + 1'000'000);
  EXPECT_EQ(got[1].monoNs, 50'100'000 + 2'000'000);  // seen only by the second call
  EXPECT_FALSE(got[0].afterHiccup);
}

}  // namespace
