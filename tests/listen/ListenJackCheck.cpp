// Listen on a real device: a JACK server of its own, a receiving client, and
// the preview as the window runs it (the product's control, every device of
// the machine listed). A Yamaha preview from measure 3 must arrive with the
// state in force, the section and the MIDI start first and nothing of the
// measures before; Stop must reach the receiver with MIDI stop and All Notes
// Off on all 16 channels, last. Exit code 0 on success.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "prepare/listen/SongPreview.h"
#include "quenta/MidiBytes.h"
#include "tests/listen/PreviewSong.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes BytesOf(const JackReceiver::Event& e) {
  return Bytes(e.bytes.begin(), e.bytes.begin() + std::min<uint32_t>(e.size, 16));
}

std::string Text(const Bytes& b) {
  return midibytes::MonitorLine(0, b.data(), b.size());
}

// The row of the receiver's port in a fresh listing, waiting up to two
// seconds for the control's JACK client to see it.
int FindRow(prep::SongPreview& preview, const std::string& name) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    const std::vector<std::string> names = preview.Devices();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Runs the window's loop for `ms`: the control's events as they come.
void RunLoop(DialogQueue& loop, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (loop.Wait(10)) loop.RunAll();
  }
}

}  // namespace

int main() {
  JackReceiver receiver(20000);
  if (!receiver.Start("volbren-listen-check")) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  DialogQueue loop;
  prep::SongPreview preview(loop.Poster());
  const int row = FindRow(preview, receiver.PortName());
  if (row < 0) {
    std::fprintf(stderr, "%s is not listed\n", receiver.PortName().c_str());
    return 1;
  }
  std::string error;
  if (preview.SetSong(PreviewSongBytes(), 0, error) != prep::preview::kOk) {
    std::fprintf(stderr, "SetSong: %s\n", error.c_str());
    return 1;
  }
  PerformanceSettings yamaha;
  yamaha.brand = Brand::Yamaha;
  const auto played = Clock::now();
  if (preview.Play({3, row, yamaha}, error) != prep::preview::kOk) {
    std::fprintf(stderr, "Play: %s\n", error.c_str());
    return 1;
  }
  // Half a second into measure 3 (at half speed its notes still sound).
  RunLoop(loop, 500);
  const prep::PreviewStatus status = preview.Poll();
  if (!status.playing || status.error != prep::preview::kOk) {
    std::fprintf(stderr, "not playing after 500 ms: %s\n", status.errorText.c_str());
    return 1;
  }
  std::printf("playhead after 500 ms: measure %.3f\n", status.measure);
  const auto stopped = Clock::now();
  preview.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  receiver.Stop();

  std::vector<Bytes> got;
  std::vector<int64_t> atNs;
  for (const JackReceiver::Event& e : receiver.Events()) {
    got.push_back(BytesOf(e));
    atNs.push_back(e.monoNs);
  }
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ++failures;
  };

  // First: the state in force at measure 3, the section in force (main A,
  // the intro by the intro rule), MIDI start.
  const std::vector<Bytes> first{{0xB0, 0, 1},    {0xC0, 7},  {0xB0, 10, 20}, {0xB0, 64, 127},
                                 {0xE0, 0, 0x50}, {0xC1, 33}, {0xC9, 0},      {0xFA}};
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i >= got.size() || got[i] != first[i])
      fail("message " + std::to_string(i) + ": got " + (i < got.size() ? Text(got[i]) : "none") +
           ", want " + Text(first[i]));
  }
  bool sectionOn = false, measure3 = false;
  for (const Bytes& b : got) {
    if (b == Bytes{0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7}) sectionOn = true;
    if (b == Bytes{0x90, 64, 100}) measure3 = true;
    if (b == Bytes{0x90, 60, 100} || b == Bytes{0x90, 62, 100})
      fail("a note of the measures before measure 3 arrived: " + Text(b));
  }
  if (!sectionOn) fail("the section-control message of the section in force did not arrive");
  if (!measure3) fail("measure 3's note did not arrive");

  // Last: Stop's silence, whole and in order, and nothing after it.
  std::vector<Bytes> silence{{0xFC}};
  for (uint8_t ch = 0; ch < 16; ++ch) silence.push_back({static_cast<uint8_t>(0xB0 + ch), 123, 0});
  if (got.size() < silence.size() + first.size()) {
    fail("received " + std::to_string(got.size()) + " messages");
  } else {
    const std::size_t at = got.size() - silence.size();
    for (std::size_t i = 0; i < silence.size(); ++i)
      if (got[at + i] != silence[i])
        fail("from Stop, message " + std::to_string(i) + ": got " + Text(got[at + i]) + ", want " +
             Text(silence[i]));
    const auto ms = [](int64_t ns, Clock::time_point t) {
      const int64_t tNs =
          std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
      return static_cast<double>(ns - tNs) / 1e6;
    };
    // For information: CI checks content and order only.
    std::printf("first message %.1f ms after Play; Stop's last message %.1f ms after Stop\n",
                ms(atNs.front(), played), ms(atNs.back(), stopped));
  }
  std::printf("received %zu messages\n%s\n", got.size(), failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}
