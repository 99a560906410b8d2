// Compiles the event list of a generated song of N events (1,000,000 unless
// given) into a storing control's schedule, and runs midicsv on the same
// file in the same run. Prints lines per second, the schedule's bytes per
// message and the ratio of the two times (goal: at most 0.5).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchDialogWindow.h"
#include "bench/common/SongGenerator.h"
#include "bench/compile/StoringQuenta.h"
#include "compile/QueueCommand.h"
#include "import/LoadCommand.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A dialog on a storing control, loading `songPath`, as the benchmark drives it.
struct BenchDialog {
  explicit BenchDialog(std::string songPath) {
    ctx.songPath = std::move(songPath);
    win.setText(ids::kFx, "0");
  }
  BenchDialogWindow win;
  StoringQuenta ctl;
  ProgramState state;
  NoLongOut longOut;
  NoClicker clicker;
  DialogContext ctx{win, ctl, state, longOut, clicker};
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall time of `midicsv file /dev/null`, or a negative value when it fails.
double RunMidicsv(const std::string& file) {
  std::string prog = "/usr/bin/midicsv", out = "/dev/null";
  std::string in = file;
  char* argv[] = {prog.data(), in.data(), out.data(), nullptr};
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return -1.0;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return Seconds(Clock::now() - t0);
}

// Median time of the Queue command on the demo song, or a negative value
// when the song cannot be loaded.
double DemoSongQueueSeconds(int runs) {
  BenchDialog bench(VOLBREN_EXAMPLES_DIR "/Output.mid");
  LoadCommand(bench.ctx);
  if (bench.state.song.ItemCount <= 0) return -1.0;
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    QueueCommand(bench.ctx);
    times.push_back(Seconds(Clock::now() - t0));
    if (bench.win.text(ids::kStatus) != "Ready") return -1.0;
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("volbren_bench_compile_" + std::to_string(getpid()) + ".mid");
  if (!WriteBenchSong(file.string(), events)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  BenchDialog bench(file.string());
  BenchDialogWindow& win = bench.win;
  StoringQuenta& ctl = bench.ctl;
  ProgramState& state = bench.state;
  DialogContext& ctx = bench.ctx;

  LoadCommand(ctx);
  const int lines = state.events.count();
  if (lines <= 0 || state.song.ItemCount != lines) {
    std::fprintf(stderr, "load failed: %s\n", win.text(ids::kStatus).c_str());
    std::filesystem::remove(file);
    return 1;
  }
  (void)state.events.line(0);  // the list is in order before the first Queue

  std::vector<double> compile, midicsv;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    QueueCommand(ctx);
    compile.push_back(Seconds(Clock::now() - t0));
    if (win.text(ids::kStatus) != "Ready") {
      std::fprintf(stderr, "queue failed: %s\n", win.text(ids::kStatus).c_str());
      std::filesystem::remove(file);
      return 1;
    }
    const double m = RunMidicsv(file.string());
    if (m < 0) {
      std::fprintf(stderr, "midicsv failed on %s\n", file.c_str());
      std::filesystem::remove(file);
      return 1;
    }
    midicsv.push_back(m);
  }
  std::filesystem::remove(file);

  const double c = Median(compile), m = Median(midicsv);
  const std::size_t msgs = ctl.schedule.size();
  std::printf("event lines        %d\n", lines);
  std::printf("schedule messages  %zu (lines and tempo tags, clock, start, stop)\n", msgs);
  std::printf("compile            %.1f ms median of %d, %.2f M lines/s\n", c * 1e3, runs,
              lines / c / 1e6);
  std::printf("compile, first run %.1f ms (the schedule's storage still growing)\n",
              compile.front() * 1e3);
  std::printf("midicsv            %.1f ms median of %d\n", m * 1e3, runs);
  std::printf("bytes per message  %zu (record), %.1f (allocated)\n", sizeof(StoringQuenta::Entry),
              static_cast<double>(ctl.schedule.capacity() * sizeof(StoringQuenta::Entry)) /
                  static_cast<double>(msgs));
  std::printf("ratio compile/midicsv %.3f (goal <= 0.5): %s\n", c / m,
              c / m <= 0.5 ? "met" : "NOT met");

  const double demo = DemoSongQueueSeconds(runs);
  if (demo < 0)
    std::printf("demo song          not loaded (%s)\n", VOLBREN_EXAMPLES_DIR "/Output.mid");
  else
    std::printf("demo song          %.3f ms median of %d (goal: well under 10 ms)\n", demo * 1e3,
                runs);
  return 0;
}
