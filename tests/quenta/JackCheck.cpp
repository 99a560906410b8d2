// Plays a schedule through the control's JACK device to a receiving client
// and checks that the received messages are the scheduled ones, complete and
// in order, after a set-up sent the moment the device opened, with long
// messages from the dialog's thread in between, and a burst at one moment
// larger than the port's buffer holds in a cycle, which goes out over the
// next cycles without an error from libjack. Prints the interval accuracy
// for information. Exit code 0 on success.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "quenta/MidiBytes.h"
#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"
#include "tests/quenta/Placement.h"

namespace {

struct Msg {
  int status, data1, data2;
  int32_t timeMs, tag;
};

constexpr int kBurst = 0xB1;  // the status of the burst's messages

// About three seconds of a song: a clock train at 120 bpm, notes, chords
// (equal times keep their order), program changes, tag carriers.
std::vector<Msg> MakeSchedule() {
  std::vector<Msg> s;
  for (int i = 0; i < 144; ++i) s.push_back({0xF8, 0, 0, i * 125 / 6, 0});
  s.push_back({0xFA, 0, 0, 0, 0});
  for (int beat = 0; beat < 12; ++beat) {
    const int32_t t = beat * 250;
    s.push_back({0x00, 0, 0, t, beat + 1});  // tag carrier, never sent
    s.push_back({0x99, 36 + beat % 3, 100, t, 0});
    for (int k = 0; k < 3; ++k) s.push_back({0x90, 60 + k * 4, 90, t + 7, 0});
    for (int k = 0; k < 3; ++k) s.push_back({0x80, 60 + k * 4, 0, t + 180, 0});
    if (beat % 4 == 0) s.push_back({0xC9, beat, 0, t + 1, 9000 + beat});
    s.push_back({0xFF, 0, 0, t + 100, 700});  // tempo line, never sent
    s.push_back({0xE0, 0, 64 - beat, t + 33, 0});
  }
  // More than a JACK port's buffer (32 KiB in jackd2) holds.
  for (int i = 0; i < 4000; ++i) s.push_back({kBurst, i % 120, i / 120, 2003, 0});
  s.push_back({0xFC, 0, 0, 3000, 0});
  return s;
}

// libjack's error reports, counted: the device keeps them quiet, but none is due.
std::atomic<int> jackErrors{0};
void CountJackError(const char*) {
  jackErrors.fetch_add(1);
}

}  // namespace

int main() {
  JackReceiver receiver(20000);
  if (!receiver.Start("volbren-check")) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  const uint32_t rate = receiver.SampleRate();
  DialogQueue loop;
  CountingSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  const int16_t index = FindDevice(*control, receiver.PortName());
  const auto listing = std::chrono::steady_clock::now();
  const int16_t count = control->GetDevCount();
  std::printf("listing with the client open: %.1f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - listing)
                  .count());
  for (int16_t i = 0; i < count; ++i) {
    control->SetDevIndex(i);
    std::printf("device %d: %s\n", i, control->GetDevName().c_str());
  }
  control->SetDevIndex(static_cast<int16_t>(count - 1));
  if (control->GetDevName() != "Monitor") {
    std::fprintf(stderr, "the monitor is not listed last\n");
    return 1;
  }
  if (index < 0) {
    std::fprintf(stderr, "%s is not listed\n", receiver.PortName().c_str());
    return 1;
  }
  control->SetDevIndex(index);
  control->StopPlay();
  control->CloseDev();
  control->OpenDev();
  const int32_t handle = control->GetDevHandle();
  control->SetTempoOfs(0);
  jack_set_error_function(&CountJackError);
  // Bank selects sent at once, as Queue sends a Roland keyboard's set-up
  // right after the device opened: they arrive although the connection was
  // made just now.
  const std::vector<Msg> setUp = {
      {0xB4, 0, 0, -1, 0}, {0xB4, 32, 4, -1, 0}, {0xB6, 0, 1, -1, 0}, {0xB6, 32, 4, -1, 0}};
  for (const Msg& m : setUp) {
    control->SetMsgStatus(static_cast<int16_t>(m.status));
    control->SetMsgData1(static_cast<int16_t>(m.data1));
    control->SetMsgData2(static_cast<int16_t>(m.data2));
    control->SendMsg();
  }

  const std::vector<Msg> schedule = MakeSchedule();
  for (const Msg& m : schedule) {
    control->SetMsgStatus(static_cast<int16_t>(m.status));
    control->SetMsgData1(static_cast<int16_t>(m.data1));
    control->SetMsgData2(static_cast<int16_t>(m.data2));
    control->SetMsgTimeMs(m.timeMs);
    control->SetMsgTag(m.tag);
    control->QueueMsg();
  }
  const int64_t playNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  control->Play();

  // Section messages from the dialog's thread while the player sends.
  uint8_t sysex[7] = {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7};
  MidiHdr hdr;
  int sysexSent = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sink.ended && !(sink.errors != 0) && std::chrono::steady_clock::now() < limit) {
    if (sysexSent < 20) {
      sysex[4] = static_cast<uint8_t>(sysexSent);
      hdr.data = sysex;
      hdr.length = sizeof sysex;
      if (control->PrepareHeader(handle, &hdr) != midiout::kNoError ||
          control->LongMsg(handle, &hdr) != midiout::kNoError) {
        std::fprintf(stderr, "long message refused\n");
        return 1;
      }
      while ((hdr.flags.load() & midiout::kDone) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (control->UnprepareHeader(handle, &hdr) != midiout::kNoError) {
        std::fprintf(stderr, "long message not done\n");
        return 1;
      }
      ++sysexSent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.RunAll();
  }
  // Stop, as the transport does it.
  control->StopPlay();
  control->SetMsgStatus(0xFC);
  control->SetMsgData1(0);
  control->SetMsgData2(0);
  control->SendMsg();
  control->SetMsgStatus(0xB0);
  control->SetMsgData1(123);
  control->SendMsg();
  control->CloseDev();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  receiver.Stop();
  loop.RunAll();
  if (!sink.ended || (sink.errors != 0)) {
    std::fprintf(stderr, "the schedule did not play to its end\n");
    return 1;
  }

  // What should arrive from the player: the sendable messages, time order,
  // queue order at equal times.
  std::vector<Msg> expected;
  for (const Msg& m : schedule)
    if (midibytes::DataBytesOf(m.status) >= 0) expected.push_back(m);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Msg& a, const Msg& b) { return a.timeMs < b.timeMs; });
  expected.insert(expected.begin(), setUp.begin(), setUp.end());

  const auto events = receiver.Events();
  std::printf("%s\n", receiver.Report().c_str());
  int failures = 0;
  std::size_t next = 0;
  int nextSysex = 0;
  std::vector<std::pair<int32_t, int64_t>> played;  // (scheduled ms, when it sounded)
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& ev = events[i];
    if (ev.bytes[0] == 0xF0) {
      const bool whole = ev.size == 7 && ev.bytes[6] == 0xF7 && ev.bytes[4] == nextSysex;
      if (!whole && failures++ < 10) std::fprintf(stderr, "bad long message at %zu\n", i);
      ++nextSysex;
      continue;
    }
    uint8_t want[3];
    std::size_t wantSize = 0;
    if (next < expected.size()) {
      const Msg& m = expected[next];
      wantSize = midibytes::EncodeShort(m.status, m.data1, m.data2, want);
    } else if (next == expected.size()) {
      wantSize = midibytes::EncodeShort(0xFC, 0, 0, want);
    } else if (next == expected.size() + 1) {
      wantSize = midibytes::EncodeShort(0xB0, 123, 0, want);
    }
    const bool same = wantSize == ev.size && std::equal(want, want + wantSize, ev.bytes.begin());
    if (!same && failures++ < 10)
      std::fprintf(stderr, "message %zu: got %s, want %s\n", next,
                   midibytes::MonitorLine(0, ev.bytes.data(), ev.size).c_str(),
                   midibytes::MonitorLine(0, want, wantSize).c_str());
    // The set-up has no due time; the burst is late by design: it takes
    // cycles to go out.
    if (next < expected.size() && expected[next].timeMs >= 0 && expected[next].status != kBurst)
      played.push_back({expected[next].timeMs, ev.monoNs});
    ++next;
  }
  if (next != expected.size() + 2) {
    std::fprintf(stderr, "received %zu short messages, want %zu\n", next, expected.size() + 2);
    ++failures;
  }
  if (nextSysex != sysexSent) {
    std::fprintf(stderr, "received %d long messages, want %d\n", nextSysex, sysexSent);
    ++failures;
  }
  if (jackErrors.load() != 0) {
    std::fprintf(stderr, "libjack reported %d errors\n", jackErrors.load());
    ++failures;
  }
  // Placement on the absolute schedule, for information: CI checks content
  // and order only.
  std::vector<int64_t> due, got;
  for (const auto& [ms, ns] : played) {
    due.push_back(playNs + int64_t{ms} * 1'000'000);
    got.push_back(ns);
  }
  const Placement p = Measure(due, got, std::vector<bool>(due.size(), true), rate);
  std::printf(
      "received %zu messages and %d long messages; within one frame of the schedule: %.2f%% "
      "(latency %.2f ms, max %.1f us)\n",
      next, nextSysex, 100 * p.withinFrame, static_cast<double>(p.latencyNs) / 1e6,
      static_cast<double>(p.maxNs) / 1e3);
  std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}
