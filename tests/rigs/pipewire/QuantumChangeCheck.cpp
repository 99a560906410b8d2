// The server's period grows mid-song, as PipeWire does when another program
// asks for a larger quantum: the control plays 6 s of MIDI clock while this
// check runs VOLBREN_QUANTUM_COMMAND (for example `pw-metadata -n settings 0
// clock.force-quantum 1024`) 2 s in. Every clock must stay within one frame
// of its schedule: the frame of Play's anchor + its due time + the constant
// latency, taken as the median offset before the change. Messages due within
// one new period after the first long cycle are left out: no device can place
// those when the period grew under them. Exit code 0 on success.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClocks = 288;  // 6 s at 120 bpm, 24 per quarter

// A JACK reader that records each event's frame and the first cycle whose
// length differs from the first cycle's. Storage is allocated up front.
class PeriodWatcher {
 public:
  bool Start(const char* name) {
    client_ = jack_client_open(name, JackNoStartServer, nullptr);
    if (client_ == nullptr) return false;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    return port_ != nullptr && jack_set_process_callback(client_, &Process, this) == 0 &&
           jack_activate(client_) == 0;
  }
  void Stop() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }
  std::string PortName() const { return jack_port_name(port_); }
  double FramesPerMs() const { return jack_get_sample_rate(client_) / 1000.0; }

  std::array<jack_nframes_t, kClocks + 64> frames{};
  std::atomic<std::size_t> count{0};
  std::atomic<jack_nframes_t> firstPeriod{0}, newPeriod{0}, changedAt{0};

 private:
  static int Process(jack_nframes_t nframes, void* self) {
    auto* w = static_cast<PeriodWatcher*>(self);
    const jack_nframes_t start = jack_last_frame_time(w->client_);
    if (w->firstPeriod.load() == 0) w->firstPeriod.store(nframes);
    if (w->newPeriod.load() == 0 && nframes != w->firstPeriod.load()) {
      w->changedAt.store(start);
      w->newPeriod.store(nframes);
    }
    void* buffer = jack_port_get_buffer(w->port_, nframes);
    std::size_t n = w->count.load(std::memory_order_relaxed);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < events && n < w->frames.size(); ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) == 0 && ev.size == 1 && ev.buffer[0] == 0xF8)
        w->frames[n++] = start + ev.time;
    }
    w->count.store(n, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
};

int Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  return 1;
}

class Sink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t&) override {}
  void OnPlayEnd() override { ended = true; }
  void OnError(int16_t& code, std::string& text) override {
    std::fprintf(stderr, "Error %d: %s\n", code, text.c_str());
    failed = true;
  }
  bool ended = false, failed = false;
};

int32_t DueMs(int i) {
  return i * 125 / 6;
}

}  // namespace

int main() {
  const char* command = std::getenv("VOLBREN_QUANTUM_COMMAND");
  if (command == nullptr) return Fail("VOLBREN_QUANTUM_COMMAND is not set");
  PeriodWatcher watcher;
  if (!watcher.Start("volbren-quantum")) return Fail("no JACK server");
  const double framesPerMs = watcher.FramesPerMs();
  DialogQueue loop;
  Sink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  const int16_t index = FindDevice(*control, watcher.PortName());
  if (index < 0) return Fail("the watcher's port is not listed");
  control->SetDevIndex(index);
  control->OpenDev();
  if (control->GetDevHandle() == 0) return Fail("the JACK port did not open");
  for (int i = 0; i < kClocks; ++i) {
    control->SetMsgStatus(0xF8);
    control->SetMsgTimeMs(DueMs(i));
    control->SetMsgTag(0);
    control->QueueMsg();
  }
  control->Play();
  const auto changeAt = Clock::now() + std::chrono::seconds(2);
  bool changed = false;
  const auto limit = Clock::now() + std::chrono::seconds(15);
  while (!sink.ended && !sink.failed && Clock::now() < limit) {
    if (!changed && Clock::now() >= changeAt) {
      changed = true;
      if (std::system(command) != 0) return Fail("the quantum command failed");
    }
    loop.RunAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  control->CloseDev();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  watcher.Stop();
  loop.RunAll();
  if (!sink.ended || sink.failed) return Fail("the schedule did not play to its end");

  const std::size_t n = watcher.count.load();
  if (n != kClocks) {
    std::fprintf(stderr, "received %zu clocks, want %d\n", n, kClocks);
    return 1;
  }
  const jack_nframes_t newPeriod = watcher.newPeriod.load();
  if (newPeriod == 0) return Fail("the period never changed");
  const jack_nframes_t changedAt = watcher.changedAt.load();

  // Offsets against the first clock's frame, which stands for Play's anchor
  // plus the latency at the start.
  std::vector<double> offset(n);
  for (std::size_t i = 0; i < n; ++i)
    offset[i] = static_cast<int32_t>(watcher.frames[i] - watcher.frames[0]) -
                DueMs(static_cast<int>(i)) * framesPerMs;
  std::vector<double> before;
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<int32_t>(watcher.frames[i] - changedAt) < 0) before.push_back(offset[i]);
  if (before.size() < 10) return Fail("too few clocks before the change");
  std::nth_element(before.begin(), before.begin() + before.size() / 2, before.end());
  const double latency = before[before.size() / 2];

  std::size_t checked = 0, within = 0, skipped = 0;
  double worstBefore = 0, worstAfter = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double error = std::abs(offset[i] - latency);
    const auto sinceChange = static_cast<int32_t>(watcher.frames[i] - changedAt);
    if (std::getenv("VOLBREN_QUANTUM_DUMP") != nullptr)
      std::printf("%5d ms  %+8d frames from the change  %+7.1f frames off\n",
                  DueMs(static_cast<int>(i)), sinceChange, offset[i] - latency);
    if (sinceChange >= 0 && sinceChange < static_cast<int32_t>(newPeriod)) {
      ++skipped;
      continue;
    }
    ++checked;
    within += error <= 1.0;
    double& worst = sinceChange < 0 ? worstBefore : worstAfter;
    worst = std::max(worst, error);
  }
  std::printf(
      "period %u -> %u frames; %zu of %zu clocks within one frame of schedule (%zu in the "
      "change's first period left out); worst error %.1f frames before, %.1f after\n",
      watcher.firstPeriod.load(), newPeriod, within, checked, skipped, worstBefore, worstAfter);
  if (within != checked) return Fail("clocks off schedule after the period changed");
  std::printf("PASS\n");
  return 0;
}
