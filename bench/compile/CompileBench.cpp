// Times Queue as the program runs it: the Queue command compiling a generated
// song of N events (1,000,000 unless given) into the real scheduling control
// (its schedule of ScheduledMsg entries, opening the device included), then
// Play's preparation (the copy and sort of the schedule, the player's start),
// on a silent output. midicsv runs on the same file in the same run as the
// yardstick (goal: Queue and Play together at most 0.5 x midicsv's CPU time).
// CPU times are the dialog thread's own (the player thread is stopped right
// after Play returns) and midicsv's own, from the kernel.
//
// Usage: bench_compile [events] [runs]

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchDialogWindow.h"
#include "bench/common/BenchRun.h"
#include "bench/common/SongGenerator.h"
#include "bench/compile/SilentBackend.h"
#include "quenta/DialogWatch.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"
#include "ui/commands/LoadCommand.h"
#include "ui/commands/QueueCommand.h"

namespace {

std::size_t HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small blocks and mapped ones
}

// Nothing listens to the control's events here: no dialog is shown.
class NoWatch : public DialogWatch {
 public:
  void Watch(int, std::function<void()>) override {}
};

// The real control on one silent port.
std::unique_ptr<QuentaControlImpl> MakeSilentControl() {
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::make_unique<SilentBackend>());
  return std::make_unique<QuentaControlImpl>(std::make_unique<NoWatch>(), std::move(backends),
                                             std::make_shared<MonotonicClock>());
}

// A dialog on the silent control, loading `songPath`, as the benchmark drives it.
struct BenchDialog {
  explicit BenchDialog(std::string songPath) : ctl(MakeSilentControl()) {
    ctx.songPath = std::move(songPath);
    win.setText(ids::kFx, "0");
  }
  BenchDialogWindow win;
  std::unique_ptr<QuentaControlImpl> ctl;
  ProgramState state;
  NoLongOut longOut;
  NoClicker clicker;
  DialogContext ctx{win, *ctl, state, longOut, clicker};
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Cost {
  double cpu = 0;
  double wall = 0;
};

template <typename F>
Cost Measure(F&& f) {
  const double cpu0 = ThreadCpuSeconds();
  const double wall0 = WallSeconds();
  f();
  return {ThreadCpuSeconds() - cpu0, WallSeconds() - wall0};
}

bool Queued(BenchDialog& b) {
  return b.win.text(ids::kStatus) == "Ready" && b.ctl->GetDevHandle() != 0;
}

// Median wall time of Queue on the demo song, or a negative value when the
// song cannot be loaded or queued.
double DemoSongQueueSeconds(int runs) {
  BenchDialog bench(VOLBREN_EXAMPLES_DIR "/Output.mid");
  LoadCommand(bench.ctx);
  if (bench.state.song.ItemCount <= 0) return -1.0;
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    times.push_back(Measure([&] { QueueCommand(bench.ctx); }).wall);
    if (!Queued(bench)) return -1.0;
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const bool brief = BenchShort();
  const std::size_t events =
      argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (brief ? 100'000 : 1'000'000);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : (brief ? 1 : 5);

  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("volbren_bench_compile_" + std::to_string(getpid()) + ".mid");
  if (!WriteBenchSong(file.string(), events)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  BenchDialog bench(file.string());
  LoadCommand(bench.ctx);
  const int lines = bench.state.events.count();
  if (lines <= 0 || bench.state.song.ItemCount != lines) {
    std::fprintf(stderr, "load failed: %s\n", bench.win.text(ids::kStatus).c_str());
    std::filesystem::remove(file);
    return 1;
  }
  (void)bench.state.events.line(0);  // the list is in order before the first Queue

  std::vector<double> queueCpu, queueWall, playCpu, playWall, csvCpu, csvWall;
  std::size_t scheduleHeap = 0;
  for (int r = 0; r < runs; ++r) {
    bench.ctl->CloseDev();  // the last run's schedule goes, as Stop lets it go
    const std::size_t heap0 = HeapBytes();
    const Cost q = Measure([&] { QueueCommand(bench.ctx); });
    // The schedule keeps its storage from one Queue to the next: the first
    // one shows what it takes.
    if (r == 0) scheduleHeap = HeapBytes() - std::min(heap0, HeapBytes());
    if (!Queued(bench)) {
      std::fprintf(stderr, "queue failed: %s\n", bench.win.text(ids::kStatus).c_str());
      std::filesystem::remove(file);
      return 1;
    }
    const Cost p = Measure([&] { bench.ctl->Play(); });
    bench.ctl->StopPlay();
    queueCpu.push_back(q.cpu);
    queueWall.push_back(q.wall);
    playCpu.push_back(p.cpu);
    playWall.push_back(p.wall);
    const ChildRun m = RunMidicsv(file.string());
    if (!m.ok) {
      std::fprintf(stderr, "midicsv failed on %s; is it installed?\n", file.c_str());
      std::filesystem::remove(file);
      return 1;
    }
    csvCpu.push_back(m.cpuSeconds);
    csvWall.push_back(m.wallSeconds);
  }
  std::filesystem::remove(file);

  const double ms = 1000.0;
  const double totalCpu = Median(queueCpu) + Median(playCpu);
  const double ratio = totalCpu / Median(csvCpu);
  std::printf("event lines        %d\n", lines);
  std::printf("medians of %d runs                       CPU ms   wall ms\n", runs);
  std::printf("Queue (open, set-up, compile)          %8.1f  %8.1f\n", Median(queueCpu) * ms,
              Median(queueWall) * ms);
  std::printf("Play's preparation (copy, sort, start) %8.1f  %8.1f\n", Median(playCpu) * ms,
              Median(playWall) * ms);
  std::printf("  the first Queue after start          %8.1f  %8.1f\n", queueCpu.front() * ms,
              queueWall.front() * ms);
  std::printf("  the first Play after start           %8.1f  %8.1f\n", playCpu.front() * ms,
              playWall.front() * ms);
  std::printf("midicsv same file                      %8.1f  %8.1f\n", Median(csvCpu) * ms,
              Median(csvWall) * ms);
  std::printf("compile rate       %.2f M lines/s (Queue, CPU)\n", lines / Median(queueCpu) / 1e6);
  std::printf(
      "schedule entry     %zu bytes (ScheduledMsg); first Queue holds %.1f heap bytes per line\n",
      sizeof(ScheduledMsg), static_cast<double>(scheduleHeap) / lines);
  std::printf("ratio (Queue + Play) / midicsv CPU: %.3f (goal <= 0.5)\n", ratio);

  const double demo = DemoSongQueueSeconds(brief ? 3 : 21);
  bool met = ratio <= 0.5;
  if (demo < 0) {
    std::printf("demo song          not queued (%s)\n", VOLBREN_EXAMPLES_DIR "/Output.mid");
    met = false;
  } else {
    std::printf("demo song Queue    %.3f ms median (goal: well under 10 ms)\n", demo * ms);
    met = met && demo * ms < 10.0;
  }
  std::printf("goals: %s%s\n", met ? "met" : "MISSED", brief ? " (short run, not judged)" : "");
  return BenchExitCode(met);
}
