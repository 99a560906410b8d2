// The JACK device against a server that stalls (SIGSTOP, then SIGCONT), as a
// loaded machine does. Run by with_jackd.sh, which starts the server and
// names its process in VOLBREN_JACKD_PID. One scenario per run:
//   stop-after-stall   1.5 s stall (VOLBREN_STALL_MS) during play, resumed,
//                      then Stop: every song message due before Stop
//                      arrives, in order; FC and All Notes Off on every
//                      channel after them, within a period + 10 ms of the
//                      press; on the receiver's wall-clock ruler, the median
//                      offset of the messages due more than 100 ms after the
//                      resume within 0.5 ms of the one before the stall
//   sections-stall     section messages sent as the section sender does
//                      (prepare, send, wait at most 50 ms, unprepare) while
//                      the server stalls 0.15 s: every one arrives
//   stop-while-stopped Stop and a device listing with the server stopped:
//                      the dialog's calls return within 100 ms, and Stop's
//                      messages arrive once the server resumes
//   quit-while-stopped Stop and the control's end with the server stopped:
//                      bounded, and the process ends
// Exit code 0 on success.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "quenta/MidiBytes.h"
#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"

namespace {

constexpr int64_t kMs = 1'000'000;

int failures = 0;
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

struct Rig {
  JackReceiver receiver{20000};
  DialogQueue loop;
  CountingSink sink;
  std::unique_ptr<QuentaControl> control;
  pid_t server = 0;
  int32_t handle = 0;
  int64_t start = 0;
  std::vector<int32_t> times;                 // the song's message times, in order
  std::vector<std::array<uint8_t, 2>> heads;  // each one's status and first data byte

  bool Open() {
    const char* pid = std::getenv("VOLBREN_JACKD_PID");
    if (pid == nullptr || !receiver.Start("volbren-stall")) return false;
    server = static_cast<pid_t>(std::atoi(pid));
    control = MakeQuentaControl(loop.Poster());
    control->SetEventSink(&sink);
    if (OpenListedDevice(*control, receiver.PortName()) != nullptr) return false;
    handle = control->GetDevHandle();
    return true;
  }
  // A note on or off every 5 ms, plus the MIDI clock.
  void QueueSong(int32_t lengthMs) {
    for (int32_t t = 0; t < lengthMs; ++t) {
      int status = 0;
      if (t % 5 == 0) status = (t / 5) % 2 == 0 ? 0x90 : 0x80;
      const bool clock = t * 6 % 125 < 6;  // 24 a beat at 120 bpm
      if (status == 0 && !clock) continue;
      control->SetMsgStatus(static_cast<int16_t>(status != 0 ? status : 0xF8));
      control->SetMsgData1(static_cast<int16_t>(status != 0 ? 60 + t % 12 : 0));
      control->SetMsgData2(static_cast<int16_t>(status == 0x90 ? 100 : 0));
      control->SetMsgTimeMs(t);
      control->SetMsgTag(0);
      control->QueueMsg();
      times.push_back(t);
      heads.push_back({static_cast<uint8_t>(status != 0 ? status : 0xF8),
                       static_cast<uint8_t>(status != 0 ? 60 + t % 12 : 0)});
    }
  }
  void Play() {
    start = MonotonicNs();
    control->Play();
  }
  // Runs the dialog's loop until `until` (monotonic).
  void RunUntil(int64_t until) {
    while (MonotonicNs() < until) {
      loop.Wait(5);
      loop.RunAll();
    }
  }
  // Stop, as the transport does it. Returns how long the dialog was held.
  int64_t PressStop() {
    const int64_t t0 = MonotonicNs();
    control->StopPlay();
    Send(0xFC, 0, 0);
    for (int ch = 0; ch < 16; ++ch) Send(0xB0 + ch, 123, 0);
    control->CloseDev();
    return MonotonicNs() - t0;
  }
  void Send(int status, int d1, int d2) {
    control->SetMsgStatus(static_cast<int16_t>(status));
    control->SetMsgData1(static_cast<int16_t>(d1));
    control->SetMsgData2(static_cast<int16_t>(d2));
    control->SendMsg();
  }
  void Stall(int64_t ms) {
    kill(server, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(server, SIGCONT);
  }
};

// The song messages arrive in order (a tail may be dropped by Stop), then FC,
// then B0..BF 7B 00, then nothing. Returns how many song messages arrived.
std::size_t CheckStopOrder(const std::vector<JackReceiver::Event>& events) {
  std::size_t song = 0;
  while (song < events.size() && events[song].bytes[0] != 0xFC && events[song].bytes[0] != 0xF0 &&
         (events[song].bytes[0] & 0xF0) != 0xB0)
    ++song;
  Check(events.size() == song + 17, "FC and 16 All Notes Off end the recording");
  if (events.size() != song + 17) return song;
  Check(events[song].size == 1 && events[song].bytes[0] == 0xFC, "FC first after the song");
  for (int ch = 0; ch < 16; ++ch) {
    const auto& ev = events[song + 1 + static_cast<std::size_t>(ch)];
    Check(ev.size == 3 && ev.bytes[0] == 0xB0 + ch && ev.bytes[1] == 123 && ev.bytes[2] == 0,
          "All Notes Off on every channel, in order");
  }
  return song;
}

// The stall's length: VOLBREN_STALL_MS, else 1.5 s.
int64_t StallMs() {
  const char* ms = std::getenv("VOLBREN_STALL_MS");
  return ms != nullptr && std::atoi(ms) > 0 ? std::atoi(ms) : 1500;
}

int StopAfterStall() {
  Rig rig;
  if (!rig.Open()) return Check(false, "open the JACK device"), 1;
  const int64_t stallMs = StallMs();
  rig.QueueSong(static_cast<int32_t>(stallMs) + 6500);
  rig.Play();
  rig.RunUntil(rig.start + 1000 * kMs);
  const int64_t stalled = MonotonicNs();
  rig.Stall(stallMs);
  const int64_t resumed = MonotonicNs();
  rig.RunUntil(rig.start + (stallMs + 3500) * kMs);
  const int64_t pressed = MonotonicNs();
  const int64_t held = rig.PressStop();
  const uint32_t rate = rig.receiver.SampleRate();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rig.receiver.Stop();
  rig.loop.RunAll();
  const auto events = rig.receiver.Events();
  std::printf("%s\n", rig.receiver.Report().c_str());
  const std::size_t song = CheckStopOrder(events);
  // Every message arrives, in order: the song's, up to where Stop cut it
  // (those due within the lead of the press may have been handed over).
  std::size_t dueBeforeStop = 0;
  while (dueBeforeStop < rig.times.size() &&
         rig.start + rig.times[dueBeforeStop] * kMs < pressed - 100 * kMs)
    ++dueBeforeStop;
  std::size_t inOrder = 0;
  while (inOrder < song && inOrder < rig.times.size() &&
         events[inOrder].bytes[0] == rig.heads[inOrder][0] &&
         (events[inOrder].size == 1 || events[inOrder].bytes[1] == rig.heads[inOrder][1]))
    ++inOrder;
  Check(inOrder == song && song >= dueBeforeStop && song <= rig.times.size(),
        "every song message before Stop arrives, in order");
  // Judged on the receiver's wall-clock ruler (its wake-up plus the event's
  // offset): the median offset of the messages due more than 100 ms after
  // the resume holds the one before the stall.
  std::vector<int64_t> due, got;
  std::vector<bool> before, after;
  for (std::size_t i = 0; i < inOrder; ++i) {
    due.push_back(rig.start + rig.times[i] * kMs);
    got.push_back(events[i].monoNs);
    before.push_back(due.back() < stalled - 50 * kMs);
    after.push_back(due.back() > resumed + 100 * kMs);
  }
  if (std::getenv("QUENTA_JACK_DUMP") != nullptr)
    for (std::size_t i = 0; i < due.size(); ++i)
      std::printf("%6.0f ms  offset %8.3f ms  (estimate %8.3f ms)\n",
                  static_cast<double>(due[i] - rig.start) / 1e6,
                  static_cast<double>(got[i] - due[i]) / 1e6,
                  static_cast<double>(events[i].estimateNs - due[i]) / 1e6);
  const Placement b = Measure(due, got, before, rate);
  const Placement w = Measure(due, got, after, rate);
  const int64_t shift = w.latencyNs - b.latencyNs;
  Check(b.count > 0 && w.count > 0 && std::llabs(shift) <= 500'000,
        "the median offset after the resume within 0.5 ms of the one before the stall");
  const int64_t periodNs = int64_t{256} * 1'000'000'000 / rate;
  const int64_t stopNs = events.size() > song ? events[song].monoNs - pressed : -1;
  Check(stopNs >= 0 && stopNs <= periodNs + 10 * kMs, "FC within a period + 10 ms of Stop");
  Check(held <= 100 * kMs, "Stop holds the dialog at most 100 ms");
  Check(rig.sink.errors == 0, "no error");
  std::printf(
      "after a %lld ms stall: %zu of %zu song messages arrived in order (%zu due before Stop); "
      "median offset before %.3f ms, after %.3f ms (shift %+.3f ms); after the resume %.2f%% "
      "within one frame of it, p99 %.1f us, max %.1f us; Stop to FC %.2f ms\n",
      static_cast<long long>(stallMs), inOrder, song, dueBeforeStop,
      static_cast<double>(b.latencyNs) / 1e6, static_cast<double>(w.latencyNs) / 1e6,
      static_cast<double>(shift) / 1e6, 100 * w.withinFrame, static_cast<double>(w.p99Ns) / 1e3,
      static_cast<double>(w.maxNs) / 1e3, static_cast<double>(stopNs) / 1e6);
  return failures == 0 ? 0 : 1;
}

int SectionsStall() {
  Rig rig;
  if (!rig.Open()) return Check(false, "open the JACK device"), 1;
  rig.QueueSong(4000);
  rig.Play();
  std::thread staller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    rig.Stall(150);
  });
  uint8_t sysex[7] = {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7};
  MidiHdr hdr;
  int sent = 0;
  for (int i = 0; i < 40; ++i) {
    rig.RunUntil(rig.start + (i + 1) * 80 * kMs);
    // As the section sender does: prepare, send, wait at most 50 ms for the
    // done flag, unprepare.
    sysex[4] = static_cast<uint8_t>(i);
    hdr.data = sysex;
    hdr.length = sizeof sysex;
    hdr.flags = 0;
    if (rig.control->PrepareHeader(rig.handle, &hdr) != midiout::kNoError ||
        rig.control->LongMsg(rig.handle, &hdr) != midiout::kNoError) {
      Check(false, "section message refused");
      continue;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while ((hdr.flags.load() & midiout::kDone) == 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    Check(rig.control->UnprepareHeader(rig.handle, &hdr) == midiout::kNoError,
          "section message done within 50 ms");
    ++sent;
  }
  staller.join();
  rig.RunUntil(rig.start + 4300 * kMs);
  rig.PressStop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rig.receiver.Stop();
  int arrived = 0;
  for (const auto& ev : rig.receiver.Events()) {
    if (ev.bytes[0] != 0xF0) continue;
    Check(ev.size == 7 && ev.bytes[4] == arrived && ev.bytes[6] == 0xF7,
          "section messages whole and in order");
    ++arrived;
  }
  Check(arrived == 40 && sent == 40, "every section message arrives");
  Check(rig.sink.errors == 0, "no error");
  std::printf("section messages with a 0.15 s stall: %d sent, %d arrived\n", sent, arrived);
  return failures == 0 ? 0 : 1;
}

int StopWhileStopped() {
  Rig rig;
  if (!rig.Open()) return Check(false, "open the JACK device"), 1;
  rig.QueueSong(6000);
  rig.Play();
  rig.RunUntil(rig.start + 1000 * kMs);
  kill(rig.server, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int64_t held = rig.PressStop();
  int64_t t0 = MonotonicNs();
  const int16_t listed = rig.control->GetDevCount();  // Load lists the devices again
  const int64_t listing = MonotonicNs() - t0;
  t0 = MonotonicNs();
  rig.control->SetDevIndex(0);
  rig.control->OpenDev();  // Queue on a device of the stopped server
  const int64_t opening = MonotonicNs() - t0;
  rig.loop.RunAll();
  const int errorsWhileStopped = rig.sink.errors;
  kill(rig.server, SIGCONT);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  rig.receiver.Stop();
  rig.loop.RunAll();
  CheckStopOrder(rig.receiver.Events());
  Check(held <= 100 * kMs, "Stop returns within 100 ms");
  Check(listing <= 100 * kMs, "the listing returns within 100 ms");
  Check(opening <= 100 * kMs, "opening returns within 100 ms");
  Check(listed >= 1, "the listing still shows the monitor");
  std::printf(
      "server stopped: Stop %.1f ms, listing %.1f ms (%d devices), open %.1f ms (%d errors)\n",
      static_cast<double>(held) / 1e6, static_cast<double>(listing) / 1e6, listed,
      static_cast<double>(opening) / 1e6, errorsWhileStopped);
  rig.control.reset();
  return failures == 0 ? 0 : 1;
}

// Quit with the server stopped: the control goes away within a bound, and
// the process ends (a child resumes the server later, so that the server can
// be shut down after the check).
int QuitWhileStopped() {
  Rig rig;
  if (!rig.Open()) return Check(false, "open the JACK device"), 1;
  rig.QueueSong(3000);
  rig.Play();
  rig.RunUntil(rig.start + 500 * kMs);
  kill(rig.server, SIGSTOP);
  if (fork() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(rig.server, SIGCONT);
    _exit(0);
  }
  const int64_t t0 = MonotonicNs();
  rig.PressStop();
  rig.control.reset();
  const int64_t quit = MonotonicNs() - t0;
  Check(quit <= 300 * kMs, "Stop and the control's end within 300 ms");
  std::printf("server stopped: Stop and the control's end %.1f ms\n",
              static_cast<double>(quit) / 1e6);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (scenario == "stop-after-stall") rc = StopAfterStall();
  if (scenario == "sections-stall") rc = SectionsStall();
  if (scenario == "stop-while-stopped") rc = StopWhileStopped();
  if (scenario == "quit-while-stopped") rc = QuitWhileStopped();
  if (rc == 2) std::fprintf(stderr, "unknown scenario '%s'\n", scenario.c_str());
  std::printf("%s\n", rc == 0 ? "PASS" : "FAIL");
  return rc;
}
