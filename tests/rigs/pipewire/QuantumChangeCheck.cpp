// The server's period grows mid-song, as PipeWire does when another program
// asks for a larger quantum, or its rate changes: the control plays 6 s of
// MIDI clock while this check runs VOLBREN_QUANTUM_COMMAND (for example
// `pw-metadata -n settings 0 clock.force-quantum 1024`, or `... clock.force-
// rate 44100`) 2 s in. Every clock arrives, and on the wall
// clock at the receiver's wake-up (plus each clock's offset) the median
// offset after the change's first long period holds the one before within
// 0.5 ms, and 90 % of the clocks after it are no more than 2 ms late. Printed beside it: the same
// on the server's frame counter, and how many clocks lie within one frame of the schedule on the
// server's estimate (cycle start time plus offset), taking the median offset before the change as
// the latency. Exit code 0 on success.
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

// A JACK reader that records when each clock arrives and the first cycle
// whose length differs from the first cycle's. Storage is allocated up front.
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

  // Each clock's time on the server's clock: its cycle's start time plus its
  // offset. PipeWire's frame counter jumps when the quantum changes, so
  // frames alone cannot tell a shifted schedule.
  std::array<int64_t, kClocks + 64> usecs{};
  // The same on two rulers of the receiver's own: the wall clock at its
  // callback's wake-up plus the offset, and the server's frame counter.
  std::array<int64_t, kClocks + 64> wallUsecs{};
  std::array<int64_t, kClocks + 64> frames{};
  std::atomic<std::size_t> count{0};
  std::atomic<jack_nframes_t> firstPeriod{0}, newPeriod{0};
  std::atomic<uint32_t> firstRate{0};
  // Start of the first cycle of the new length or rate.
  std::atomic<jack_time_t> changedAtUsecs{0};

 private:
  static int Process(jack_nframes_t nframes, void* self) {
    auto* w = static_cast<PeriodWatcher*>(self);
    const auto wakeUsecs = static_cast<int64_t>(jack_get_time());
    const jack_nframes_t frameTime = jack_last_frame_time(w->client_);
    const double rate = jack_get_sample_rate(w->client_);
    jack_nframes_t cycleFrames = 0;
    jack_time_t cycleUsecs = 0, nextUsecs = 0;
    float periodUsecs = 0;
    jack_get_cycle_times(w->client_, &cycleFrames, &cycleUsecs, &nextUsecs, &periodUsecs);
    if (w->firstPeriod.load() == 0) {
      w->firstPeriod.store(nframes);
      w->firstRate.store(static_cast<uint32_t>(rate));
    }
    if (w->newPeriod.load() == 0 &&
        (nframes != w->firstPeriod.load() || static_cast<uint32_t>(rate) != w->firstRate.load())) {
      w->changedAtUsecs.store(cycleUsecs);
      w->newPeriod.store(nframes);
    }
    const double usecsPerFrame = static_cast<double>(nextUsecs - cycleUsecs) / nframes;
    void* buffer = jack_port_get_buffer(w->port_, nframes);
    std::size_t n = w->count.load(std::memory_order_relaxed);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < events && n < w->usecs.size(); ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) != 0 || ev.size != 1 || ev.buffer[0] != 0xF8)
        continue;
      w->usecs[n] = static_cast<int64_t>(cycleUsecs) + std::llround(ev.time * usecsPerFrame);
      w->wallUsecs[n] = wakeUsecs + std::llround(ev.time * 1e6 / rate);
      w->frames[n++] = static_cast<int64_t>(frameTime) + ev.time;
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
  CountingSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  if (const char* error = OpenListedDevice(*control, watcher.PortName())) return Fail(error);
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
  while (!sink.ended && !(sink.errors != 0) && Clock::now() < limit) {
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
  if (!sink.ended || (sink.errors != 0)) return Fail("the schedule did not play to its end");

  const std::size_t n = watcher.count.load();
  if (n != kClocks) {
    std::fprintf(stderr, "received %zu clocks, want %d\n", n, kClocks);
    return 1;
  }
  const jack_nframes_t newPeriod = watcher.newPeriod.load();
  if (newPeriod == 0) return Fail("neither the period nor the rate changed");
  const double usecsPerFrame = 1000.0 / framesPerMs;
  const auto changedAt = static_cast<int64_t>(watcher.changedAtUsecs.load());

  // Each clock's offset on the server's clock from the first clock, which
  // stands for Play's anchor plus the latency at the start, less its due time.
  std::vector<double> offset(n);
  for (std::size_t i = 0; i < n; ++i)
    offset[i] = static_cast<double>(watcher.usecs[i] - watcher.usecs[0]) -
                DueMs(static_cast<int>(i)) * 1000.0;
  std::vector<double> before;
  for (std::size_t i = 0; i < n; ++i)
    if (watcher.usecs[i] < changedAt) before.push_back(offset[i]);
  if (before.size() < 10) return Fail("too few clocks before the change");
  std::nth_element(before.begin(), before.begin() + before.size() / 2, before.end());
  const double latency = before[before.size() / 2];

  std::size_t checked = 0, within = 0, skipped = 0;
  double worstBefore = 0, worstAfter = 0;  // in frames
  for (std::size_t i = 0; i < n; ++i) {
    const double error = (offset[i] - latency) / usecsPerFrame;
    const double sinceChange = static_cast<double>(watcher.usecs[i] - changedAt) / usecsPerFrame;
    if (std::getenv("VOLBREN_QUANTUM_DUMP") != nullptr)
      std::printf("%5d ms  %+9.0f frames from the change  %+8.1f frames off\n",
                  DueMs(static_cast<int>(i)), sinceChange, error);
    if (sinceChange >= 0 && sinceChange < newPeriod) {
      ++skipped;
      continue;
    }
    ++checked;
    // A microsecond of slack for the server clock's whole microseconds.
    within += std::abs(error) <= 1.0 + 1.0 / usecsPerFrame;
    double& worst = sinceChange < 0 ? worstBefore : worstAfter;
    worst = std::max(worst, std::abs(error));
  }
  std::printf(
      "period %u -> %u frames; %zu of %zu clocks within one frame of schedule (%zu in the "
      "change's first period left out); worst error %.1f frames before, %.1f after\n",
      watcher.firstPeriod.load(), newPeriod, within, checked, skipped, worstBefore, worstAfter);
  // The median offset before the change and after its first new period, on
  // each ruler (ms): the wall clock is judged, the frame counter printed.
  auto shift = [&](auto at) {
    std::vector<double> b, a;
    for (std::size_t i = 0; i < n; ++i) {
      const double off = (at(i) - at(0)) / 1000.0 - DueMs(static_cast<int>(i));
      const double since = static_cast<double>(watcher.usecs[i] - changedAt) / usecsPerFrame;
      if (since < 0) b.push_back(off);
      if (since >= newPeriod) a.push_back(off);
    }
    auto median = [](std::vector<double> v) {
      if (v.empty()) return 0.0;
      std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
      return v[v.size() / 2];
    };
    return median(a) - median(b);
  };
  const double wallShift =
      shift([&](std::size_t i) { return static_cast<double>(watcher.wallUsecs[i]); });
  const double frameShift = shift([&](std::size_t i) {
    return static_cast<double>(watcher.frames[i] - watcher.frames[0]) * usecsPerFrame;
  });
  std::printf(
      "schedule after the change moved by %+.3f ms on the wall clock, %+.3f ms (%+.0f frames) "
      "on the frame counter\n",
      wallShift, frameShift, frameShift * 1000.0 / usecsPerFrame);
  if (std::abs(wallShift) > 0.5) return Fail("the schedule moved on the wall clock");
  // The clocks after the change's first period on time: one handed over too
  // short a lead before its due time for the new period is late by up to
  // the period (some 40 % of them at 4096 frames). A loaded machine wakes
  // the receiver late now and then, and with it a long cycle's four clocks.
  std::vector<double> wallBefore;
  for (std::size_t i = 0; i < n; ++i)
    if (watcher.usecs[i] < changedAt)
      wallBefore.push_back(static_cast<double>(watcher.wallUsecs[i] - watcher.wallUsecs[0]) /
                               1000.0 -
                           DueMs(static_cast<int>(i)));
  std::nth_element(wallBefore.begin(), wallBefore.begin() + wallBefore.size() / 2,
                   wallBefore.end());
  const double wallLatency = wallBefore[wallBefore.size() / 2];
  std::vector<double> lateness;  // of the clocks after the change's first period, ms
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<double>(watcher.usecs[i] - changedAt) / usecsPerFrame < newPeriod) continue;
    lateness.push_back(static_cast<double>(watcher.wallUsecs[i] - watcher.wallUsecs[0]) / 1000.0 -
                       DueMs(static_cast<int>(i)) - wallLatency);
    if (lateness.back() > 2.0 && std::getenv("VOLBREN_QUANTUM_DUMP") != nullptr)
      std::printf("late clock %zu: %.2f ms, %.0f frames after the change\n", i, lateness.back(),
                  static_cast<double>(watcher.usecs[i] - changedAt) / usecsPerFrame);
  }
  std::sort(lateness.begin(), lateness.end());
  const double p90 = lateness.empty() ? 0 : lateness[lateness.size() * 9 / 10];
  const auto late = std::count_if(lateness.begin(), lateness.end(), [](double l) { return l > 2; });
  std::printf(
      "%td of %zu clocks after the change's first period more than 2 ms late; p90 %.2f ms\n", late,
      lateness.size(), p90);
  if (p90 > 2.0) return Fail("clocks late after the change");
  // Not judged: after the change the server's estimate converges from some
  // 240 frames off over a second or two, and its frame counter jumps by the
  // difference of the periods; the wall clock shows neither.
  std::printf("PASS\n");
  return 0;
}
