// Listen's calls as the window makes them, on the product's path: the
// preview over the real scheduling control and its devices, playing to a
// JACK client of this program's own under the server that with_jackd.sh
// starts. For each song it times, as wall time on the calling thread:
// SetSong, Play from the middle measure (the song alone, then for a Yamaha
// keyboard while the first plays), Play again from another measure (the
// compile kept), Poll during play (30 a second), and Stop. A Play while
// another plays includes that one's Stop. Then, with the server
// stopped (SIGSTOP) while a preview plays: Poll, Stop, Devices and Play.
//
// Goal: no call takes more than 100 ms, on the demo song, on a prepared
// 1,000-measure song, and with the server stopped. The 1,000,000-event song
// is timed for information (the window refuses nothing by size).
//
// Left out: the window itself (its timer and drawing), the device's own
// latency (the JACK checks measure it), and the machine's other load.
//
// Usage (a JACK server is needed): tests/quenta/with_jackd.sh bench_listen_jack
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/common/SongGenerator.h"
#include "examples/SmfWriter.h"
#include "prepare/PrepareSong.h"
#include "prepare/SmfParser.h"
#include "prepare/listen/SongPreview.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"

namespace {

constexpr double kGoalMs = 100.0;

template <typename F>
double Ms(F&& f) {
  const double t0 = WallSeconds();
  f();
  return (WallSeconds() - t0) * 1000.0;
}

// Runs the window's loop for `ms`, polling the preview 30 times a second;
// returns the longest Poll.
double PlayFor(DialogQueue& loop, prep::SongPreview& preview, int ms) {
  double longest = 0;
  const double until = WallSeconds() + ms / 1000.0;
  while (WallSeconds() < until) {
    if (loop.Wait(33)) loop.RunAll();
    longest = std::max(longest, Ms([&] { (void)preview.Poll(); }));
  }
  return longest;
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A song of `measures` measures of 4/4 (four parts, a chord and a bass line
// in every measure), prepared with a plan that changes section every 8
// measures, as Save writes it.
std::vector<uint8_t> PreparedSong(int measures) {
  std::vector<uint8_t> track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
                             0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  const auto put = [&track](uint32_t delta, std::initializer_list<uint8_t> bytes) {
    smf::PutVarLen(track, delta);
    track.insert(track.end(), bytes);
  };
  for (int m = 0; m < measures; ++m) {
    for (int beat = 0; beat < 4; ++beat) {
      const auto root = static_cast<uint8_t>(48 + (m % 4) * 2);
      put(0, {0x90, root, 90});
      put(0, {0x91, static_cast<uint8_t>(root + 16), 70});
      put(0, {0x92, static_cast<uint8_t>(root + 19), 70});
      put(0, {0x93, static_cast<uint8_t>(root - 12), 100});
      put(440, {0x80, root, 64});
      put(0, {0x81, static_cast<uint8_t>(root + 16), 64});
      put(0, {0x82, static_cast<uint8_t>(root + 19), 64});
      put(0, {0x83, static_cast<uint8_t>(root - 12), 64});
      put(40, {0xB0, 64, static_cast<uint8_t>(beat == 0 ? 127 : 0)});
    }
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = smf::HeaderChunk(0, 1, 480);
  const std::vector<uint8_t> chunk = smf::TrackChunk(track);
  file.insert(file.end(), chunk.begin(), chunk.end());

  prep::MidiSong song;
  std::string error;
  prep::PrepareOptions options;
  const char* names[] = {"A", "B", "fill", "C", "D"};
  for (int m = 1, i = 0; m <= std::min(measures - 4, 490); m += 8, ++i)
    options.plan.push_back({m, prep::SectionKey(names[i % 5]), names[i % 5]});
  options.plan.push_back({std::min(measures - 3, 495), prep::SectionKey("ending"), "ending"});
  std::vector<uint8_t> out;
  prep::PrepareReport report;
  if (prep::ParseSmf(file, song, error) != 0 ||
      prep::PrepareSong(song, options, out, report, error) != 0) {
    std::fprintf(stderr, "prepare failed: %s\n", error.c_str());
    return {};
  }
  return out;
}

struct SongTimes {
  double setSong = 0, playSong = 0, playKeyboard = 0, replay = 0, poll = 0, stop = 0;
  int measure = 0;
  bool ok = false;
  double Longest() const { return std::max({setSong, playSong, playKeyboard, replay, poll, stop}); }
};

SongTimes TimeSong(DialogQueue& loop, prep::SongPreview& preview, int row,
                   const std::vector<uint8_t>& bytes) {
  SongTimes t;
  std::string error;
  int rc = 0;
  t.setSong = Ms([&] { rc = preview.SetSong(bytes, 0, error); });
  if (rc != prep::preview::kOk) {
    std::fprintf(stderr, "SetSong: %s\n", error.c_str());
    return t;
  }
  t.measure = std::max(1, preview.LastMeasure() / 2);
  t.playSong = Ms([&] { rc = preview.Play({t.measure, row, std::nullopt}, error); });
  if (rc != prep::preview::kOk) {
    std::fprintf(stderr, "Play: %s\n", error.c_str());
    return t;
  }
  t.poll = PlayFor(loop, preview, 500);
  PerformanceSettings yamaha;
  yamaha.brand = Brand::Yamaha;
  t.playKeyboard = Ms([&] { rc = preview.Play({t.measure, row, yamaha}, error); });
  if (rc != prep::preview::kOk) {
    std::fprintf(stderr, "Play: %s\n", error.c_str());
    return t;
  }
  t.poll = std::max(t.poll, PlayFor(loop, preview, 500));
  // Another measure with the same keyboard: the compile is kept.
  t.replay = Ms([&] { rc = preview.Play({std::max(1, t.measure / 2), row, yamaha}, error); });
  if (rc != prep::preview::kOk) {
    std::fprintf(stderr, "Play: %s\n", error.c_str());
    return t;
  }
  t.poll = std::max(t.poll, PlayFor(loop, preview, 500));
  t.stop = Ms([&] { preview.Stop(); });
  t.ok = preview.Poll().error == prep::preview::kOk;
  return t;
}

void Print(const char* what, const SongTimes& t) {
  std::printf(
      "%-26s SetSong %6.1f  Play %6.1f  Play(Yamaha) %6.1f  again %6.1f  Poll %5.2f  Stop %5.1f "
      "ms%s\n",
      what, t.setSong, t.playSong, t.playKeyboard, t.replay, t.poll, t.stop,
      t.ok ? "" : "  (FAILED)");
}

}  // namespace

int main() {
  const bool brief = BenchShort();
  JackReceiver receiver(1 << 20);
  if (!receiver.Start("volbren-listen-bench")) {
    std::fprintf(stderr, "no JACK server: run under tests/quenta/with_jackd.sh\n");
    return 77;
  }
  DialogQueue loop;
  prep::SongPreview preview(loop.Poster());
  int row = -1;
  double devices = 0;
  for (int attempt = 0; attempt < 40 && row < 0; ++attempt) {
    std::vector<std::string> names;
    devices = Ms([&] { names = preview.Devices(); });
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == receiver.PortName()) row = static_cast<int>(i);
    if (row < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (row < 0) {
    std::fprintf(stderr, "%s is not listed\n", receiver.PortName().c_str());
    return 1;
  }
  std::printf("Devices %.1f ms\n", devices);

  const std::vector<uint8_t> demo = ReadFile(VOLBREN_EXAMPLES_DIR "/Output.mid");
  const SongTimes demoTimes = TimeSong(loop, preview, row, demo);
  Print("demo song", demoTimes);
  const int measures = brief ? 100 : 1000;
  const SongTimes longTimes = TimeSong(loop, preview, row, PreparedSong(measures));
  Print((std::to_string(measures) + "-measure prepared song").c_str(), longTimes);
  bool met = demoTimes.ok && longTimes.ok && demoTimes.Longest() <= kGoalMs &&
             longTimes.Longest() <= kGoalMs;
  const std::size_t events = brief ? 100'000 : 1'000'000;
  const SongTimes hugeTimes = TimeSong(loop, preview, row, MakeBenchSong(events));
  Print((std::to_string(events) + "-event song").c_str(), hugeTimes);
  std::printf("  (for information: its size is far beyond a song's)\n");

  const char* pid = std::getenv("VOLBREN_JACKD_PID");
  if (pid != nullptr) {
    // A server that stops answering while a preview plays.
    const auto server = static_cast<pid_t>(std::atoi(pid));
    std::string error;
    preview.SetSong(demo, 0, error);
    preview.Play({5, row, std::nullopt}, error);
    PlayFor(loop, preview, 300);
    kill(server, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double poll = Ms([&] { (void)preview.Poll(); });
    const double stop = Ms([&] { preview.Stop(); });
    const double list = Ms([&] { (void)preview.Devices(); });
    int rc = 0;
    const double play = Ms([&] { rc = preview.Play({5, row, std::nullopt}, error); });
    const double stop2 = Ms([&] { preview.Stop(); });
    kill(server, SIGCONT);
    PlayFor(loop, preview, 300);
    std::printf(
        "server stopped: Poll %.2f  Stop %.1f  Devices %.1f  Play %.1f (%s)  Stop %.1f ms\n", poll,
        stop, list, play, rc == 0 ? "played" : error.c_str(), stop2);
    met = met && std::max({poll, stop, list, play, stop2}) <= kGoalMs;
  } else {
    std::printf("no VOLBREN_JACKD_PID: the server-stop run is left out\n");
  }
  receiver.Stop();
  std::printf("goal: every call within %.0f ms: %s%s\n", kGoalMs, met ? "met" : "MISSED",
              brief ? " (short run, not judged)" : "");
  return BenchExitCode(met);
}
