// One run of the server-stop benchmark: a song (a note every 5 ms and the
// MIDI clock) played to a receiving JACK client, the server stopped
// (SIGSTOP) for a while 2 s in, then resumed; run by with_jackd.sh, which
// names the server's process in VOLBREN_JACKD_PID.
//
//   bench_quenta_jack_stall volbren|plain STALL_MS
//
// `volbren` plays through the scheduling control and the JACK device, as the
// program does. `plain` is a sender of the benchmark's own for comparison:
// all messages in memory, each written at frame (due + latency - the
// callback's wake-up) x rate, the buffer cleared every callback, no other
// rule. Both have the same latency (a period and 1 ms).
//
// Judged on the receiver's wall-clock ruler (its wake-up plus the offset).
// Prints one line: sender, stall, messages lost, whether the rest came in
// order, the median offset before the stop and after it (of the messages due
// more than 100 ms after the resume), and their difference; then on the
// receiver's frame counter the same difference (jackd's counter does not
// count the time its server was stopped: there it is the stall, less) and
// the share of messages within one frame of the median before the stop and
// after it. Leaves out: the
// dialog (Qt), and a real sound card (the dummy driver's clock is the
// machine's).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStallAtMs = 2000;

struct Msg {
  int32_t timeMs;
  uint8_t bytes[3];
  uint8_t size;
};

std::vector<Msg> Song(int32_t lengthMs) {
  std::vector<Msg> song;
  for (int32_t t = 0; t < lengthMs; ++t) {
    if (t % 5 == 0) {
      const bool on = (t / 5) % 2 == 0;
      song.push_back({t,
                      {static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(60 + t % 12),
                       // with the note, tells each note message from the others
                       // of the first 7.6 s: a lost run cannot be mistaken
                       static_cast<uint8_t>(1 + (t / 60) % 127)},
                      3});
    } else if (t * 6 % 125 < 6) {
      song.push_back({t, {0xF8, 0, 0}, 1});
    }
  }
  return song;
}

// The plain sender: one client, one port, the song in memory.
class PlainSender {
 public:
  explicit PlainSender(const std::vector<Msg>& song) : song_(song) {}
  ~PlainSender() {
    if (client_ != nullptr) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool Start(const std::string& dest) {
    client_ = jack_client_open("plain-sender", JackNoStartServer, nullptr);
    if (client_ == nullptr) return false;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    rate_ = jack_get_sample_rate(client_);
    latencyNs_ = int64_t{jack_get_buffer_size(client_)} * 1'000'000'000 / rate_ + kMs;
    jack_set_process_callback(client_, &PlainSender::Process, this);
    return port_ != nullptr && jack_activate(client_) == 0 &&
           jack_connect(client_, jack_port_name(port_), dest.c_str()) == 0;
  }
  void Play(int64_t startNs) { startNs_.store(startNs, std::memory_order_release); }

 private:
  static int Process(jack_nframes_t nframes, void* self) {
    auto* s = static_cast<PlainSender*>(self);
    const int64_t wake = MonotonicNs();
    void* buffer = jack_port_get_buffer(s->port_, nframes);
    jack_midi_clear_buffer(buffer);
    const int64_t start = s->startNs_.load(std::memory_order_acquire);
    if (start == 0) return 0;
    int64_t last = 0;
    while (s->next_ < s->song_.size()) {
      const Msg& m = s->song_[s->next_];
      const double ns = static_cast<double>(start + m.timeMs * kMs + s->latencyNs_ - wake);
      const int64_t offset = std::max<int64_t>(last, std::llround(ns * s->rate_ * 1e-9));
      if (offset >= nframes) break;
      uint8_t* dst = jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(offset), m.size);
      if (dst == nullptr) break;
      std::memcpy(dst, m.bytes, m.size);
      last = offset;
      ++s->next_;
    }
    return 0;
  }

  const std::vector<Msg>& song_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_nframes_t rate_ = 48000;
  int64_t latencyNs_ = 0;
  std::atomic<int64_t> startNs_{0};
  std::size_t next_ = 0;  // the process thread's
};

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
    if (!plain.Start(receiver.PortName())) return std::fprintf(stderr, "plain sender\n"), 1;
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

  const auto events = receiver.Events();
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
  return 0;
}
