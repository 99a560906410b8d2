// The load check's receiving end. While the real program plays a song to
// this client's port "volbren", a plain sender of the check's own plays the
// same messages at the same times to its port "plain", so that both go
// through the same server and the same load at the same moment. Afterwards
// it says which messages each lost, and whether Volbren lost any that the
// plain sender did not: those are the program's, the others the server's.
//
//   volbren_load_judge SONG_FOLDER BRAND [LIMIT_SECONDS]
//
// Prints "ready" once its ports exist, then waits (up to LIMIT_SECONDS, 120
// by default) for the song to start and to end with Stop's All Notes Off;
// the plain sender starts with Volbren's first message. The last line is
//   RESULT volbren_lost=N plain_lost=N volbren_only=N volbren_extra=N
//          plain_extra=N cycles=N doubled=N differing=N skipped=N PASS|FAIL
// Exit code 0 when every message Volbren sent arrived in order, or the
// plain sender lost the same ones; 1 otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/LoadExpected.h"
#include "tests/quenta/Arrivals.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"
#include "tests/quenta/PlainSender.h"

namespace {

constexpr int64_t kMs = 1'000'000;

using Kind = ExpectedMsg::Kind;

std::vector<uint8_t> BytesOf(const JackReceiver::Event& e) {
  return {e.bytes.begin(), e.bytes.begin() + std::min<std::size_t>(e.size, e.bytes.size())};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t byte : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", byte);
    s += b;
  }
  return s;
}

// What one sender's messages came to. Section-control messages go out when
// the dialog gets to their tag, so they are matched among themselves; the
// rest (set-up, schedule, Stop) as one stream, in which anything of the song
// that comes after Stop's messages counts as lost.
struct Verdict {
  std::vector<std::size_t> lost;  // indices into the expected messages
  std::size_t extra = 0;
  std::size_t arrived = 0;
};

Verdict Judge(const std::vector<ExpectedMsg>& expected, const std::vector<JackReceiver::Event>& got,
              int64_t startNs, int64_t latencyNs) {
  Verdict v;
  for (bool sections : {false, true}) {
    std::vector<Timed> want, have;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if ((expected[i].kind == Kind::kSection) != sections) continue;
      want.push_back({expected[i].bytes, startNs + expected[i].timeMs * kMs + latencyNs});
      index.push_back(i);
    }
    for (const auto& e : got)
      if ((e.bytes[0] == 0xF0) == sections) have.push_back({BytesOf(e), e.monoNs});
    const Arrivals a = MatchArrivals(want, have);
    for (std::size_t k : a.lost) v.lost.push_back(index[k]);
    v.extra += a.extra.size();
  }
  std::sort(v.lost.begin(), v.lost.end());
  v.arrived = expected.size() - v.lost.size();
  return v;
}

void Print(const char* who, const Verdict& v, const std::vector<ExpectedMsg>& expected) {
  std::printf("%s: %zu of %zu arrived in order, %zu extra; lost %zu", who, v.arrived,
              expected.size(), v.extra, v.lost.size());
  for (std::size_t k = 0; k < v.lost.size() && k < 12; ++k) {
    const ExpectedMsg& m = expected[v.lost[k]];
    std::printf("%s%s at %.3f s (#%zu)", k == 0 ? ": " : ", ", Hex(m.bytes).c_str(),
                static_cast<double>(m.timeMs) / 1000.0, v.lost[k]);
  }
  std::printf("%s\n", v.lost.size() > 12 ? ", ..." : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: volbren_load_judge SONG_FOLDER BRAND [LIMIT_SECONDS]\n");
    return 2;
  }
  const std::string brand = argv[2];
  const int64_t limitNs = (argc > 3 ? std::atoi(argv[3]) : 120) * 1000 * kMs;
  std::string error;
  const std::vector<ExpectedMsg> expected =
      ExpectedPerformance(std::string(argv[1]) + "/Output.mid", brand, error);
  if (expected.empty()) {
    std::fprintf(stderr, "load judge: %s\n", error.c_str());
    return 2;
  }
  std::vector<PlainSender::Msg> song;
  for (const ExpectedMsg& m : expected) {
    PlainSender::Msg p;
    p.timeMs = m.timeMs;
    p.size = static_cast<uint8_t>(std::min(m.bytes.size(), p.bytes.size()));
    std::copy_n(m.bytes.begin(), p.size, p.bytes.begin());
    song.push_back(p);
  }
  JackReceiver receiver(4 * expected.size() + 1000);
  PlainSender plain(song);
  if (!receiver.Start("volbren-load", {"volbren", "plain"}) ||
      !plain.Start("volbren-load-plain", receiver.PortName(1))) {
    std::fprintf(stderr, "load judge: no JACK server\n");
    return 2;
  }
  std::printf("ready %s\n", receiver.PortName(0).c_str());
  std::fflush(stdout);

  // Volbren's start: its first message that is not a set-up message (those
  // come at Queue), placed a latency after its time in the schedule.
  const int64_t began = MonotonicNs();
  int64_t startNs = 0;
  std::size_t seen = 0;
  while (startNs == 0 && MonotonicNs() - began < limitNs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (receiver.RawEventCount() == seen) continue;
    seen = receiver.RawEventCount();
    for (const auto& e : receiver.Events(0)) {
      const std::vector<uint8_t> bytes = BytesOf(e);
      const auto first = std::find_if(expected.begin(), expected.end(), [&](const ExpectedMsg& m) {
        return m.bytes == bytes && m.kind != Kind::kSetUp;
      });
      const bool setUp = std::any_of(expected.begin(), expected.end(), [&](const ExpectedMsg& m) {
        return m.kind == Kind::kSetUp && m.bytes == bytes;
      });
      if (setUp || first == expected.end()) continue;
      startNs = e.monoNs - plain.LatencyNs() - first->timeMs * kMs;
      plain.Play(startNs);
      break;
    }
  }
  if (startNs == 0) {
    std::printf("the song did not start\nRESULT FAIL\n");
    return 1;
  }
  // The end: Stop's last All Notes Off, or a while after it was due.
  const std::vector<uint8_t>& last = expected.back().bytes;
  const int64_t endNs = startNs + (expected.back().timeMs + 10'000) * kMs;
  for (bool ended = false; !ended && MonotonicNs() < endNs;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto events = receiver.Events(0);
    ended = plain.Written() == song.size() &&
            std::any_of(events.begin(), events.end(),
                        [&](const JackReceiver::Event& e) { return BytesOf(e) == last; });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  receiver.Stop();

  CycleCounts counts, plainCounts;
  const auto fromVolbren = receiver.Events(0, counts);
  const auto fromPlain = receiver.Events(1, plainCounts);
  const Verdict v = Judge(expected, fromVolbren, startNs, plain.LatencyNs());
  const Verdict p = Judge(expected, fromPlain, startNs, plain.LatencyNs());
  std::vector<std::size_t> only;
  std::set_difference(v.lost.begin(), v.lost.end(), p.lost.begin(), p.lost.end(),
                      std::back_inserter(only));
  Print("volbren", v, expected);
  Print("plain", p, expected);
  std::printf("%s; on the plain port %zu cycles saw other events in a second call\n",
              counts.Text().c_str(), plainCounts.differing);
  const bool pass = only.empty() && v.extra == 0;
  std::printf(
      "RESULT volbren_lost=%zu plain_lost=%zu volbren_only=%zu volbren_extra=%zu plain_extra=%zu "
      "cycles=%zu doubled=%zu differing=%zu skipped=%zu %s\n",
      v.lost.size(), p.lost.size(), only.size(), v.extra, p.extra, counts.cycles, counts.doubled,
      counts.differing, counts.skipped, pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
