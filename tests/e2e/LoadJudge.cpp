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
// the plain sender follows Volbren's start (sending its first 200 ms
// late, at once). The last line is
//   RESULT volbren_lost=N plain_lost=N volbren_only=N volbren_only_in_step=N
//          volbren_extra=N plain_extra=N cycles=N doubled=N differing=N
//          skipped=N PASS|FAIL
// PASS (exit code 0) when every message Volbren sent arrived, in order and
// once, or was lost where the plain sender lost it too, or where the
// receiver's own record shows the server out of step (a cycle it was not
// called in, or called twice in): two senders lose different messages to
// one such fault, whichever of them ran in that cycle. A loss anywhere else
// is the program's.
#include <algorithm>
#include <chrono>
#include <climits>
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

// A note on of velocity 0 as the note off PipeWire's JACK library hands a
// reader instead, so that the records of every server compare alike.
std::vector<uint8_t> Canonical(std::vector<uint8_t> bytes) {
  if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] == 0) {
    bytes[0] = static_cast<uint8_t>(0x80 | (bytes[0] & 0x0F));
    bytes[2] = 0x40;
  }
  return bytes;
}

std::vector<uint8_t> BytesOf(const JackReceiver::Event& e) {
  return Canonical(
      {e.bytes.begin(), e.bytes.begin() + std::min<std::size_t>(e.size, e.bytes.size())});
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
  std::vector<std::size_t> lost;   // indices into the expected messages
  std::vector<std::string> extra;  // what arrived that was not expected there
  std::vector<int64_t> extraNs;    // when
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
      want.push_back(
          {Canonical(expected[i].bytes), startNs + expected[i].timeMs * kMs + latencyNs});
      index.push_back(i);
    }
    for (const auto& e : got)
      if ((e.bytes[0] == 0xF0) == sections) have.push_back({BytesOf(e), e.monoNs});
    const Arrivals a = MatchArrivals(want, have);
    for (std::size_t k : a.lost) v.lost.push_back(index[k]);
    for (std::size_t k : a.extra) {
      char at[40];
      std::snprintf(at, sizeof at, " at %.3f s", static_cast<double>(have[k].ns - startNs) / 1e9);
      v.extra.push_back(Hex(have[k].bytes) + at);
      v.extraNs.push_back(have[k].ns);
    }
  }
  std::sort(v.lost.begin(), v.lost.end());
  v.arrived = expected.size() - v.lost.size();
  return v;
}

void Print(const char* who, const Verdict& v, const std::vector<ExpectedMsg>& expected) {
  std::printf("%s: %zu of %zu arrived in order, %zu extra", who, v.arrived, expected.size(),
              v.extra.size());
  for (std::size_t k = 0; k < v.extra.size() && k < 12; ++k)
    std::printf("%s%s", k == 0 ? " (" : ", ", v.extra[k].c_str());
  std::printf("%s; lost %zu", v.extra.empty() ? "" : ")", v.lost.size());
  for (std::size_t k = 0; k < v.lost.size() && k < 12; ++k) {
    const ExpectedMsg& m = expected[v.lost[k]];
    std::printf("%s%s at %.3f s (#%zu)", k == 0 ? ": " : ", ", Hex(m.bytes).c_str(),
                static_cast<double>(m.timeMs) / 1000.0, v.lost[k]);
  }
  std::printf("%s\n", v.lost.size() > 12 ? ", ..." : "");
}

// When Volbren's schedule started, from what reached port 0: its first
// message that is not a set-up message (those come at Queue) gives a first
// guess; the messages of the next 200 ms, matched to the schedule, give the
// start as the earliest of their arrivals less their times and the latency
// (a message may come late, never early). 0 when the song did not start
// within `limitNs`.
int64_t FollowStart(const JackReceiver& receiver, const std::vector<ExpectedMsg>& expected,
                    int64_t latencyNs, int64_t limitNs) {
  const auto setUp = [&](const std::vector<uint8_t>& bytes) {
    return std::any_of(expected.begin(), expected.end(), [&](const ExpectedMsg& m) {
      return m.kind == Kind::kSetUp && Canonical(m.bytes) == bytes;
    });
  };
  const int64_t began = MonotonicNs();
  int64_t guess = 0;
  std::size_t seen = 0;
  while (guess == 0 && MonotonicNs() - began < limitNs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (receiver.RawEventCount() == seen) continue;
    seen = receiver.RawEventCount();
    for (const auto& e : receiver.Events(0)) {
      if (!setUp(BytesOf(e))) {
        guess = e.monoNs - latencyNs;
        break;
      }
    }
  }
  if (guess == 0) return 0;
  constexpr int64_t kSettleMs = 200;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::nanoseconds(guess + latencyNs + (kSettleMs + 20) * kMs)));
  std::vector<Timed> want, have;
  for (const ExpectedMsg& m : expected)
    if (m.kind == Kind::kSchedule && m.timeMs <= kSettleMs)
      want.push_back({Canonical(m.bytes), guess + m.timeMs * kMs + latencyNs});
  for (const auto& e : receiver.Events(0))
    if (!setUp(BytesOf(e)) && e.bytes[0] != 0xF0) have.push_back({BytesOf(e), e.monoNs});
  const Arrivals a = MatchArrivals(want, have);
  int64_t early = INT64_MAX;
  for (std::size_t i = 0; i < a.match.size(); ++i)
    if (a.match[i] >= 0)
      early = std::min(early, have[static_cast<std::size_t>(a.match[i])].ns - want[i].ns);
  return early == INT64_MAX ? guess : guess + early;
}

// The server was out of step with the receiver when a message due to sound
// at `dueNs` was sent: around then (two periods before to one after) the
// receiver was not called in a cycle, or called twice in one. What a sender
// wrote in such a cycle may never be read, by no fault of the sender's.
bool ReceiverOutOfStep(const std::vector<ReceivedCall>& calls, int64_t dueNs, uint32_t rate) {
  for (std::size_t c = 1; c < calls.size(); ++c) {
    const ReceivedCall& a = calls[c - 1];
    const ReceivedCall& b = calls[c];
    const int64_t periodNs = int64_t{a.frames} * 1'000'000'000 / rate;
    if (b.wakeNs < dueNs - 2 * periodNs || a.wakeNs > dueNs + periodNs) continue;
    if (b.frameCount == a.frameCount || b.frameCount - a.frameCount > a.frames) return true;
  }
  return false;
}

// The receiver's calls around each moment of `around` (a label and a time),
// with what each call saw on both ports: how a loss or a copy came about
// (VOLBREN_LOAD_DEBUG=1).
void PrintCallsAround(const JackReceiver& receiver,
                      const std::vector<std::pair<std::string, int64_t>>& around) {
  std::vector<ReceivedCall> calls;
  std::vector<ReceivedEvent> events;
  receiver.Raw(calls, events);
  for (const auto& [label, atNs] : around) {
    std::printf("  around %s:\n", label.c_str());
    std::size_t e = 0;
    for (std::size_t c = 0; c < calls.size(); ++c) {
      const int64_t at = calls[c].wakeNs - atNs;
      while (e < events.size() && events[e].call < c) ++e;
      if (at < -30 * kMs || at > 60 * kMs) continue;
      std::printf("    call %zu frame %u wake %lld %+.3f ms:", c, calls[c].frameCount,
                  static_cast<long long>(calls[c].wakeNs), static_cast<double>(at) / 1e6);
      for (std::size_t k = e; k < events.size() && events[k].call == c; ++k) {
        std::vector<uint8_t> b(events[k].bytes.begin(), events[k].bytes.begin() + events[k].size);
        std::printf(" %c[%s]@%u", events[k].port == 0 ? 'v' : 'p', Hex(b).c_str(),
                    events[k].offset);
      }
      std::printf("\n");
    }
  }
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

  const int64_t startNs = FollowStart(receiver, expected, plain.LatencyNs(), limitNs);
  if (startNs == 0) {
    std::printf("the song did not start\nRESULT FAIL\n");
    return 1;
  }
  plain.Play(startNs);
  // The end: Stop's last All Notes Off, or a while after it was due. Only
  // what is new is looked at, so that this thread stays light beside the
  // receiver's and the plain sender's.
  const std::vector<uint8_t> last = Canonical(expected.back().bytes);
  const int64_t endNs = startNs + (expected.back().timeMs + 10'000) * kMs;
  bool stopped = false;
  for (std::size_t seen = 0;
       !(stopped && plain.Written() == song.size()) && MonotonicNs() < endNs;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& e : receiver.RawEventsFrom(seen)) {
      ++seen;
      stopped = stopped || (e.port == 0 && BytesOf(e) == last);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t rate = receiver.SampleRate();
  receiver.Stop();

  CycleCounts counts, plainCounts;
  const auto fromVolbren = receiver.Events(0, counts);
  const auto fromPlain = receiver.Events(1, plainCounts);
  const Verdict v = Judge(expected, fromVolbren, startNs, plain.LatencyNs());
  const Verdict p = Judge(expected, fromPlain, startNs, plain.LatencyNs());
  std::vector<std::size_t> only;
  std::set_difference(v.lost.begin(), v.lost.end(), p.lost.begin(), p.lost.end(),
                      std::back_inserter(only));
  // Of those, the ones lost where the receiver's own record shows the server
  // out of step; the plain sender's losses are counted so too, for comparison.
  std::vector<ReceivedCall> calls;
  std::vector<ReceivedEvent> raw;
  receiver.Raw(calls, raw);
  const auto outOfStep = [&](const std::vector<std::size_t>& lost) {
    // The set-up goes out at Queue, long before the song's times: a loss of
    // it is never put down to the server.
    return static_cast<std::size_t>(std::count_if(lost.begin(), lost.end(), [&](std::size_t i) {
      return expected[i].kind != Kind::kSetUp &&
             ReceiverOutOfStep(calls, startNs + expected[i].timeMs * kMs + plain.LatencyNs(), rate);
    }));
  };
  const std::size_t onlyOutOfStep = outOfStep(only);
  Print("volbren", v, expected);
  Print("plain", p, expected);
  std::printf(
      "lost by Volbren alone: %zu, %zu of them where the server was out of step with the "
      "receiver; the plain sender's: %zu of %zu\n",
      only.size(), onlyOutOfStep, outOfStep(p.lost), p.lost.size());
  std::printf("%s; on the plain port %zu cycles saw other events in a second call\n",
              counts.Text().c_str(), plainCounts.differing);
  if (std::getenv("VOLBREN_LOAD_DEBUG") != nullptr) {
    std::vector<std::pair<std::string, int64_t>> around;
    const auto dueOf = [&](std::size_t i) {
      return startNs + expected[i].timeMs * kMs + plain.LatencyNs();
    };
    for (const Verdict* w : {&v, &p}) {
      for (std::size_t i : w->lost)
        around.push_back({(w == &v ? "Volbren's lost #" : "the plain sender's lost #") +
                              std::to_string(i) + " " + Hex(expected[i].bytes),
                          dueOf(i)});
      for (std::size_t k = 0; k < w->extra.size(); ++k)
        around.push_back(
            {(w == &v ? "Volbren's extra " : "the plain sender's extra ") + w->extra[k],
             w->extraNs[k]});
    }
    around.push_back({"the end", dueOf(expected.size() - 1)});
    PrintCallsAround(receiver, around);
  }
  const bool pass = onlyOutOfStep == only.size() && v.extra.empty();
  std::printf(
      "RESULT volbren_lost=%zu plain_lost=%zu volbren_only=%zu volbren_only_in_step=%zu "
      "volbren_extra=%zu plain_extra=%zu cycles=%zu doubled=%zu differing=%zu skipped=%zu %s\n",
      v.lost.size(), p.lost.size(), only.size(), only.size() - onlyOutOfStep, v.extra.size(),
      p.extra.size(), counts.cycles, counts.doubled, counts.differing, counts.skipped,
      pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
