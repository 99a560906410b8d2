// How long the JACK device's Close takes at the server's period, and whether
// Stop's messages are heard: each run plays half a second of the benchmark
// schedule to a receiving client, then stops as the transport does
// (StopAndSilence: StopPlay, MIDI stop and All Notes Off on all 16 channels,
// CloseDev) and either
//  - close: keeps the control, or
//  - exit: destroys the control right after CloseDev, as a program ending
//    after Stop does (a signal, a lost display, Quit).
// Per run: how long CloseDev held the dialog's thread; when the last of the
// 17 messages sounded at the receiver, from the press; and how many of them
// the receiver had taken when CloseDev returned (close) or the control was
// gone (exit): in a program that ends then, the rest is lost. Run it against
// a server with the period to measure:
//   tests/quenta/with_jackd.sh sh -c 'jack_bufsize 4096; bench_quenta_jack_close [runs]'
// Leaves out: the dialog (Qt) and the program's own ending after the
// control is gone.
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"
#include "transport/StopAndSilence.h"

namespace {

constexpr int kStopMessages = 17;

struct Result {
  double closeMs = -1;  // CloseDev, or CloseDev and the control's end (exit)
  double lastMs = -1;   // press to the last Stop message sounding
  int takenByThen = 0;  // Stop messages the receiver had when closeMs ended
  int arrived = 0;      // of them in the end
};

bool IsStopMessage(const JackReceiver::Event& e) {
  return e.bytes[0] == 0xFC || ((e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 123);
}

int StopMessages(const std::vector<JackReceiver::Event>& events, double* lastNs) {
  int n = 0;
  for (const auto& e : events)
    if (IsStopMessage(e)) {
      ++n;
      if (lastNs != nullptr) *lastNs = static_cast<double>(e.monoNs);
    }
  return n;
}

Result Run(bool exit, JackReceiver& receiver) {
  Result r;
  DialogQueue loop;
  EndSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  if (OpenListedDevice(*control, receiver.PortName()) != nullptr) return r;
  const std::size_t before = receiver.Events().size();
  QueueAll(*control, MakeBenchSchedule(1));
  control->Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int64_t pressed = MonotonicNs();
  StopAndSilence(*control, control->GetDevIndex());
  if (exit) control.reset();
  r.closeMs = static_cast<double>(MonotonicNs() - pressed) / 1e6;
  auto taken = receiver.Events();
  r.takenByThen =
      StopMessages({taken.begin() + static_cast<std::ptrdiff_t>(before), taken.end()}, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const auto events = receiver.Events();
  double lastNs = 0;
  r.arrived =
      StopMessages({events.begin() + static_cast<std::ptrdiff_t>(before), events.end()}, &lastNs);
  if (r.arrived > 0) r.lastMs = (lastNs - static_cast<double>(pressed)) / 1e6;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  JackReceiver receiver(runs * 2 * 3000 + 1000);
  if (!receiver.Start("volbren-close")) return std::fprintf(stderr, "no JACK server\n"), 1;
  jack_client_t* probe = jack_client_open("volbren-close-probe", JackNoStartServer, nullptr);
  const unsigned period = probe != nullptr ? jack_get_buffer_size(probe) : 0;
  if (probe != nullptr) jack_client_close(probe);
  std::printf("period %u frames at %u Hz\n", period, receiver.SampleRate());
  for (const bool exit : {false, true}) {
    double worstClose = 0, worstLast = 0;
    int short_ = 0, lost = 0;
    for (int i = 0; i < runs; ++i) {
      const Result r = Run(exit, receiver);
      std::printf(
          "  %s: CloseDev %.1f ms, last Stop message sounded %.1f ms after the press, %d of "
          "%d taken by then, %d in the end\n",
          exit ? "exit " : "close", r.closeMs, r.lastMs, r.takenByThen, kStopMessages, r.arrived);
      worstClose = std::max(worstClose, r.closeMs);
      worstLast = std::max(worstLast, r.lastMs);
      short_ += r.takenByThen < kStopMessages;
      lost += r.arrived < kStopMessages;
    }
    std::printf(
        "%s: %d runs; CloseDev at most %.1f ms; last Stop message at most %.1f ms after the "
        "press; runs with Stop not all taken by then %d, not all in the end %d\n",
        exit ? "exit " : "close", runs, worstClose, worstLast, short_, lost);
  }
  receiver.Stop();
  return 0;
}
