// One run of the server-stop benchmark: a song (a note every 5 ms and the
// MIDI clock) played to a receiving JACK client, the server stopped
// (SIGSTOP) for a while 2 s in, then resumed; run by with_jackd.sh, which
// names the server's process in VOLBREN_JACKD_PID.
//
//   bench_quenta_jack_stall volbren|plain STALL_MS
//
// `volbren` plays through the scheduling control and the JACK device, as the
// program does. `plain` is the tests' plain sender (PlainSender.h) for
// comparison. Both have the same latency (a period and 1 ms).
//
// Judged on the receiver's wall-clock ruler (its wake-up plus the offset).
// Prints one line: sender, stall, messages lost, whether the rest came in
// order, the median offset before the stop and after it (of the messages due
// more than 100 ms after the resume), and their difference; then on the
// receiver's frame counter the same difference (jackd's counter does not
// count the time its server was stopped: there it is the stall, less) and
// the share of messages within one frame of the median before the stop and
// after it; then the receiver's counts of cycles it was called twice in or
// skipped. Leaves out: the
// dialog (Qt), and a real sound card (the dummy driver's clock is the
// machine's).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"
#include "tests/quenta/PlainSender.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStallAtMs = 2000;

using Msg = PlainSender::Msg;

std::vector<Msg> Song(int32_t lengthMs) {
  std::vector<Msg> song;
  for (int32_t t = 0; t < lengthMs; ++t) {
    if (t % 5 == 0) {
      const bool on = (t / 5) % 2 == 0;
      song.push_back({t,
                      3,
                      {static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(60 + t % 12),
                       // with the note, tells each note message from the others
                       // of the first 7.6 s: a lost run cannot be mistaken
                       static_cast<uint8_t>(1 + (t / 60) % 127)}});
    } else if (t * 6 % 125 < 6) {
      song.push_back({t, 1, {0xF8}});
    }
  }
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sender = argc > 1 ? argv[1] : "volbren";
  const int64_t stallMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1500;
  const char* pid = std::getenv("VOLBREN_JACKD_PID");
  if (pid == nullptr || (sender != "volbren" && sender != "plain")) {
    std::fprintf(stderr, "usage: with_jackd.sh %s volbren|plain STALL_MS\n", argv[0]);
    return 2;
  }
  const std::vector<Msg> song = Song(static_cast<int32_t>(kStallAtMs + stallMs + 3000));
  JackReceiver receiver(song.size() + 1000);
  if (!receiver.Start("stall-receiver")) return std::fprintf(stderr, "no JACK server\n"), 1;

  DialogQueue loop;
  CountingSink sink;
  std::unique_ptr<QuentaControl> control;
  PlainSender plain(song);
  int64_t start = 0;
  if (sender == "volbren") {
    control = MakeQuentaControl(loop.Poster());
    control->SetEventSink(&sink);
    if (OpenListedDevice(*control, receiver.PortName()) != nullptr)
      return std::fprintf(stderr, "cannot open the JACK device\n"), 1;
    for (const Msg& m : song) {
      control->SetMsgStatus(m.bytes[0]);
      control->SetMsgData1(m.bytes[1]);
      control->SetMsgData2(m.bytes[2]);
      control->SetMsgTimeMs(m.timeMs);
      control->SetMsgTag(0);
      control->QueueMsg();
    }
    start = MonotonicNs();
    control->Play();
  } else {
    if (!plain.Start("plain-sender", receiver.PortName()))
      return std::fprintf(stderr, "plain sender\n"), 1;
    start = MonotonicNs() + 20 * kMs;
    plain.Play(start);
  }
  auto runUntil = [&](int64_t until) {
    while (MonotonicNs() < until) {
      loop.Wait(5);
      loop.RunAll();
    }
  };
  runUntil(start + kStallAtMs * kMs);
  const auto server = static_cast<pid_t>(std::atoi(pid));
  const int64_t stopped = MonotonicNs();
  kill(server, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
  kill(server, SIGCONT);
  const int64_t resumed = MonotonicNs();
  runUntil(start + (song.back().timeMs + 300) * kMs);
  receiver.Stop();
  if (control) control->CloseDev();

  CycleCounts counts;
  const auto events = receiver.Events(0, counts);
  // Matched in order; a message missing is skipped over (lost).
  std::vector<int64_t> due, got, gotFrames;
  std::vector<bool> before, after;
  std::size_t e = 0, lost = 0;
  bool ordered = true;
  for (const Msg& m : song) {
    std::size_t k = e;
    // Look a little ahead for this message (events passed over are out of
    // order); one not found was lost.
    // Clocks are all alike: one is matched only as the next event.
    const std::size_t reach = m.size == 1 ? 1 : 400;
    while (
        k < events.size() && k < e + reach &&
        !(events[k].bytes[0] == m.bytes[0] &&
          (m.size == 1 || (events[k].bytes[1] == m.bytes[1] && events[k].bytes[2] == m.bytes[2]))))
      ++k;
    if (k >= events.size() || k >= e + reach) {
      ++lost;
      continue;
    }
    if (k != e) ordered = false;
    e = k + 1;
    due.push_back(start + m.timeMs * kMs);
    got.push_back(events[k].monoNs);
    gotFrames.push_back(static_cast<int64_t>(events[k].frame - events[0].frame) * 1'000'000'000 /
                        48000);
    before.push_back(due.back() < stopped - 50 * kMs);
    after.push_back(due.back() > resumed + 100 * kMs);
  }
  const Placement b = Measure(due, got, before, 48000);
  const Placement a = Measure(due, got, after, 48000);
  const Placement fb = Measure(due, gotFrames, before, 48000);
  const Placement fa = Measure(due, gotFrames, after, 48000);
  std::printf(
      "sender %s stall %lld lost %zu extra %zu ordered %d before %.3f after %.3f shift %+.3f "
      "errors %d frames: shift %+.3f within %.2f %.2f\n",
      sender.c_str(), static_cast<long long>(stallMs), lost, events.size() - due.size(),
      ordered ? 1 : 0, static_cast<double>(b.latencyNs) / 1e6,
      static_cast<double>(a.latencyNs) / 1e6, static_cast<double>(a.latencyNs - b.latencyNs) / 1e6,
      sink.errors, static_cast<double>(fa.latencyNs - fb.latencyNs) / 1e6, 100 * fb.withinFrame,
      100 * fa.withinFrame);
  std::printf("  %s\n", counts.Text().c_str());
  return 0;
}
