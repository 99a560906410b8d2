#pragma once

#include <cstdint>
#include <vector>

// Which of the messages a sender should have sent reached the receiver, in
// order. Many messages are alike (every MIDI clock is F8), so bytes alone do
// not say which one was lost: the match keeps as many messages as possible
// in order, and of the matches that do, the one whose arrival times lie
// nearest the times expected. A message that came late is matched, not lost;
// one that came out of order is one lost and one extra.
struct Timed {
  std::vector<uint8_t> bytes;
  int64_t ns = 0;  // expected: when it should sound; received: when it did
};

struct Arrivals {
  // For each expected message, the index of the received one matched to it,
  // or -1 when it did not arrive.
  std::vector<int> match;
  std::vector<std::size_t> lost;   // expected messages that did not arrive
  std::vector<std::size_t> extra;  // received messages matched to none
  // The median of (received - expected) over the matches: the latency.
  int64_t medianNs = 0;
};

// Matches `received` to `expected`; the expected times may be off by a
// constant, which is measured (a first match on bytes alone) and taken out.
Arrivals MatchArrivals(const std::vector<Timed>& expected, const std::vector<Timed>& received);
