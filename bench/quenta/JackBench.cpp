// Absolute timing through the control's JACK device: plays the benchmark
// schedule to a receiving client and measures each message against Play's
// start + its time + one constant latency (the median offset of the run), on
// two rulers of the receiver's own that share no code with the device: the
// wall clock (the receiver's wake-up in its callback plus the event's offset
// at the sample rate) and, undisturbed, the server's frame counter. The
// receiver's wake-up carries its own jitter (tens of microseconds), so the
// wall clock is judged by its p99; the frame counter to the frame. Beside
// them: for how many messages the server's estimate (jack_get_cycle_times)
// lies more than 1 ms off the wall clock, and how many xruns the server
// reported (each moves jackd's frame counter against the wall clock), and
// where the messages more than a frame off on the frame counter came: in the
// first cycle with messages (due while a new connection is held) or later,
// in how many cycles (printed, not judged). Runs:
// undisturbed; with the server stopped for 1.5 s (SIGSTOP) mid-play, judged
// on the messages due more than a period after the resume; and Stop, press
// to FC at the receiver. Run it against a JACK server with the dummy driver:
//   tests/quenta/with_jackd.sh bench_quenta_jack [seconds [stall ms]]   (20, 1500)
// VOLBREN_BENCH_SHORT=1: brief runs, figures only, exit code 0. Goals (exit
// code 1 when missed): every message arrives; undisturbed >= 99.9% within
// one frame on the frame counter and p99 within 0.5 ms on the wall clock;
// after the stall p99 within 0.5 ms on the wall clock; Stop within a period
// + 10 ms.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"

namespace {

constexpr int64_t kMs = 1'000'000;

// Counts the server's xruns: jackd's dummy driver, held up past a cycle's
// end, starts its clock afresh and its frame counter no longer keeps the
// wall clock's time; each one moves the frame counter's ruler against the
// schedule. A client of its own, with no port.
class XrunCounter {
 public:
  ~XrunCounter() { Stop(); }
  void Start() {
    client_ = jack_client_open("volbren-bench-xruns", JackNoStartServer, nullptr);
    if (client_ == nullptr) return;
    jack_set_xrun_callback(client_, &XrunCounter::OnXrun, this);
    if (jack_activate(client_) != 0) Stop();
  }
  void Stop() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }
  int Count() const { return count_.load(); }

 private:
  static int OnXrun(void* self) {
    static_cast<XrunCounter*>(self)->count_.fetch_add(1);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  std::atomic<int> count_{0};
};

struct RunResult {
  int xruns = 0;  // the server's, during the run
  Placement placement;
  Placement steady;             // leaving out the cycles that began after a hiccup of the machine
  Placement frames;             // on the server's frame counter
  std::size_t estimateOff = 0;  // where the server's estimate is more than 1 ms off the ruler
  // Of the messages more than a frame off on the frame counter: those the
  // first cycle with messages carried (due while the new connection was
  // held), and the others, with the receiver's cycles they came in.
  std::size_t offInFirst = 0, offLater = 0, offCycles = 0;
  double stopMs = -1;
  bool complete = false;
};

// One run of `seconds`; `stallAtMs` >= 0 stops the server there for
// `stallMs`. The run ends with Stop, as the transport sends it.
RunResult Run(int seconds, int stallAtMs, int stallMs, pid_t server) {
  RunResult result;
  const auto schedule = MakeBenchSchedule(seconds);
  JackReceiver receiver(schedule.size() + 100);
  if (!receiver.Start("volbren-bench")) return result;
  XrunCounter xruns;
  xruns.Start();
  const uint32_t rate = receiver.SampleRate();
  const int64_t frameNs = 1'000'000'000 / rate;
  DialogQueue loop;
  EndSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  if (OpenListedDevice(*control, receiver.PortName()) != nullptr) return result;
  QueueAll(*control, schedule);
  const int64_t start = MonotonicNs();
  control->Play();
  int64_t resumed = 0;
  std::thread staller;
  if (stallAtMs >= 0)
    staller = std::thread([&] {
      std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(stallAtMs));
      kill(server, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
      kill(server, SIGCONT);
      resumed = MonotonicNs();
    });
  while (!sink.ended && !sink.failed) {
    loop.Wait(20);
    loop.RunAll();
  }
  if (staller.joinable()) staller.join();
  const int64_t pressed = MonotonicNs();
  control->StopPlay();
  control->SetMsgStatus(0xFC);
  control->SetMsgData1(0);
  control->SetMsgData2(0);
  control->SendMsg();
  control->CloseDev();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  result.xruns = xruns.Count();
  xruns.Stop();
  receiver.Stop();

  std::vector<BenchMsg> expected = schedule;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const BenchMsg& a, const BenchMsg& b) { return a.timeMs < b.timeMs; });
  const auto events = receiver.Events();
  result.complete = events.size() == expected.size() + 1 && events.back().bytes[0] == 0xFC;
  if (!result.complete)
    std::fprintf(stderr, "received %zu messages, want %zu\n", events.size(), expected.size() + 1);
  std::vector<int64_t> due, got, gotFrames;
  std::vector<bool> use, steady;
  const int64_t periodNs = 256 * frameNs;
  for (std::size_t i = 0; i < expected.size() && i < events.size(); ++i) {
    due.push_back(start + expected[i].timeMs * kMs);
    got.push_back(events[i].monoNs);
    gotFrames.push_back(static_cast<int64_t>(events[i].frame - events[0].frame) * 1'000'000'000 /
                        rate);
    use.push_back(stallAtMs < 0 || due.back() > resumed + periodNs);
    steady.push_back(use.back() && !events[i].afterHiccup);
    result.estimateOff += use.back() && std::llabs(events[i].estimateNs - events[i].monoNs) > kMs;
  }
  result.placement = Measure(due, got, use, rate);
  result.steady = Measure(due, got, steady, rate);
  result.frames = Measure(due, gotFrames, use, rate);
  std::size_t lastOffCall = SIZE_MAX;
  for (std::size_t i = 0; i < due.size(); ++i) {
    if (!use[i] || WithinFrame(gotFrames[i] - due[i] - result.frames.latencyNs, rate)) continue;
    if (events[i].call == events[0].call) {
      ++result.offInFirst;
      continue;
    }
    ++result.offLater;
    result.offCycles += events[i].call != lastOffCall;
    lastOffCall = events[i].call;
  }
  if (!events.empty() && events.back().bytes[0] == 0xFC)
    result.stopMs = static_cast<double>(events.back().monoNs - pressed) / 1e6;
  return result;
}

void Print(const char* what, const RunResult& r) {
  const Placement& p = r.placement;
  const Placement& s = r.steady;
  std::printf(
      "%s: %zu messages, %.3f%% within one frame, p99 %.1f us, max %.1f us, latency %.2f ms "
      "(server estimate >1 ms off the wall clock for %zu); Stop to FC %.2f ms\n"
      "  leaving out the %zu in cycles that began after a hiccup of the machine: %.3f%% within "
      "one frame, max %.1f us\n"
      "  on the frame counter (meaningful without a stop): %.3f%% within one frame, p99 %.1f us; "
      "the server reported %d xruns\n"
      "  more than a frame off there: %zu in the first cycle with messages, %zu in %zu later "
      "cycles\n",
      what, p.count, 100 * p.withinFrame, static_cast<double>(p.p99Ns) / 1e3,
      static_cast<double>(p.maxNs) / 1e3, static_cast<double>(p.latencyNs) / 1e6, r.estimateOff,
      r.stopMs, p.count - s.count, 100 * s.withinFrame, static_cast<double>(s.maxNs) / 1e3,
      100 * r.frames.withinFrame, static_cast<double>(r.frames.p99Ns) / 1e3, r.xruns, r.offInFirst,
      r.offLater, r.offCycles);
}

}  // namespace

int main(int argc, char** argv) {
  const bool brief = std::getenv("VOLBREN_BENCH_SHORT") != nullptr;
  int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (brief) seconds = 4;
  const char* pid = std::getenv("VOLBREN_JACKD_PID");
  const int stallMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1500;
  const RunResult plain = Run(seconds, -1, 0, 0);
  Print("undisturbed", plain);
  bool met = plain.complete && plain.frames.withinFrame >= 0.999 &&
             plain.placement.p99Ns <= 500'000 && plain.stopMs >= 0 && plain.stopMs <= 5.34 + 10;
  if (pid != nullptr) {
    const RunResult stalled =
        Run(std::max(seconds, 4), 1000, stallMs, static_cast<pid_t>(std::atoi(pid)));
    const std::string what = "after a " + std::to_string(stallMs) + " ms server stop";
    Print(what.c_str(), stalled);
    met = met && stalled.complete && stalled.placement.count > 0 &&
          stalled.placement.p99Ns <= 500'000 && stalled.stopMs >= 0 && stalled.stopMs <= 5.34 + 10;
  } else {
    std::printf("no VOLBREN_JACKD_PID: the stall run is left out\n");
  }
  std::printf("goals: %s\n", met ? "met" : "MISSED");
  return brief || met ? 0 : 1;
}
