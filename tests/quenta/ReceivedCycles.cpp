#include "tests/quenta/ReceivedCycles.h"

#include <algorithm>
#include <cstdio>

std::string CycleCounts::Text() const {
  char line[240];
  std::snprintf(line, sizeof line,
                "receiver: %zu cycles, %zu called twice (%zu saw other events, %zu events only "
                "in a later call), %zu skipped, longest wait between cycles %.1f ms",
                cycles, doubled, differing, onlyLater, skipped,
                static_cast<double>(longestGapNs) / 1e6);
  return line;
}

namespace {

int64_t FramesNs(int64_t frames, uint32_t rate) {
  return rate == 0 ? 0 : frames * 1'000'000'000 / rate;
}

// A second call for the cycle `last` ran in: the same frame counter, less
// than half a period later. A call that finds the counter unchanged a period
// on is a new cycle whose counter was not yet published (PipeWire's library
// does that now and then).
bool SameCycle(const ReceivedCall& last, const ReceivedCall& call, uint32_t rate) {
  return call.frameCount == last.frameCount &&
         call.wakeNs - last.wakeNs < FramesNs(last.frames, rate) / 2;
}

}  // namespace

std::vector<ReceivedEvent> UnionOfCalls(const std::vector<ReceivedCall>& calls,
                                        const std::vector<ReceivedEvent>& events, uint32_t port,
                                        uint32_t rate, CycleCounts& counts) {
  counts = {};
  std::vector<ReceivedEvent> out;
  std::size_t e = 0;  // the next event, in call order
  std::size_t first = 0, prevFirst = 0;
  while (first < calls.size()) {
    // The calls of one cycle: [first, end).
    std::size_t end = first + 1;
    while (end < calls.size() && SameCycle(calls[end - 1], calls[end], rate)) ++end;
    ++counts.cycles;
    if (end - first > 1) ++counts.doubled;
    if (first > 0) {
      const ReceivedCall& before = calls[first - 1];
      counts.longestGapNs =
          std::max(counts.longestGapNs, calls[first].wakeNs - calls[prevFirst].wakeNs);
      const uint32_t ran = calls[first].frameCount - before.frameCount;
      if (before.frames != 0 && ran >= 2 * before.frames) counts.skipped += ran / before.frames - 1;
    }
    const int64_t periodNs = FramesNs(calls[first].frames, rate);
    const bool afterHiccup =
        first > 0 && (calls[first].wakeNs - calls[first - 1].wakeNs) * 2 > 3 * periodNs;
    // The first call's events, then what each later call saw that no call
    // before it had: matched as a multiset by offset and bytes, so a second
    // read of the same buffer adds nothing.
    const std::size_t from = out.size();
    bool differs = false;
    for (std::size_t c = first; c < end; ++c) {
      // Only what earlier calls saw is matched: one call's own events are
      // all distinct.
      const std::size_t seenBefore = out.size();
      std::vector<bool> matched(seenBefore - from, false);
      for (; e < events.size() && events[e].call == c; ++e) {
        if (events[e].port != port) continue;
        bool seen = false;
        for (std::size_t k = from; k < seenBefore; ++k) {
          if (!matched[k - from] && out[k].SameAs(events[e])) {
            matched[k - from] = seen = true;
            break;
          }
        }
        if (seen) continue;
        if (c > first) {
          differs = true;
          ++counts.onlyLater;
        }
        ReceivedEvent ev = events[e];
        const ReceivedCall& call = calls[c];
        ev.frame = call.frameCount + ev.offset;
        ev.monoNs = call.wakeNs + FramesNs(ev.offset, rate);
        ev.estimateNs = call.estimateNs != 0 ? call.estimateNs + FramesNs(ev.offset, rate) : 0;
        ev.afterHiccup = afterHiccup;
        out.push_back(ev);
      }
    }
    if (differs) ++counts.differing;
    prevFirst = first;
    first = end;
  }
  return out;
}
