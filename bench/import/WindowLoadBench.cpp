// Times Load as the user waits for it: the real window (on Qt's offscreen
// platform unless another is set), the real scheduling control listing this
// machine's devices, the Load button pressed, until the event list has
// painted the new lines. CPU time is this process's, every thread, from the
// kernel; midicsv's own CPU time on the same file in the same run is the
// yardstick (goal: Load <= 0.5 x midicsv). The core Load (the command on a
// window that shows nothing, one listed device) and the device listing alone
// are measured beside it. What it leaves out: drawing on a real screen (the
// offscreen platform paints into memory) and the file's first read from disk
// (the page cache holds it after the first run).
//
// Usage: bench_import_window [events]   (default 1000000; midicsv on PATH)
// Run it without and with a JACK server (tests/quenta/with_jackd.sh) to see
// what listing the JACK ports costs.

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/common/RealDialog.h"
#include "bench/common/SongGenerator.h"
#include "bench/import/BenchDialog.h"
#include "quenta/QuentaControl.h"
#include "ui/commands/LoadCommand.h"

namespace {

namespace fs = std::filesystem;

struct Cost {
  double cpu = 0;
  double wall = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The Load command alone, on a window that shows nothing.
Cost CoreLoad(const std::string& path) {
  LoadDialog dialog(path);
  const double cpu0 = ProcessCpuSeconds();
  const double wall0 = WallSeconds();
  LoadCommand(dialog.ctx);
  (void)dialog.state.events.line(0);  // the lines are put in order on the first read
  return {ProcessCpuSeconds() - cpu0, WallSeconds() - wall0};
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool brief = BenchShort();
  const std::size_t events =
      argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (brief ? 100'000 : 1'000'000);
  const int runs = brief ? 2 : 7;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  const fs::path dir =
      fs::temp_directory_path() / ("volbren-bench-window-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string song = (dir / "Output.mid").string();
  if (!WriteBenchSong(song, events)) {
    std::fprintf(stderr, "cannot write %s\n", song.c_str());
    return 1;
  }

  RealDialog window(song);
  if (!window.ok()) {
    std::fprintf(stderr, "the window or the scheduling control did not start\n");
    return 1;
  }
  // Interleaved, so that all three see the same machine load.
  std::vector<double> winCpu, winWall, coreCpu, coreWall, csvCpu, csvWall;
  for (int i = 0; i < runs; ++i) {
    Cost w;
    if (!window.load(w.cpu, w.wall)) {
      std::fprintf(stderr, "Load did not show the song's lines (status: %s)\n",
                   window.status().c_str());
      return 1;
    }
    winCpu.push_back(w.cpu);
    winWall.push_back(w.wall);
    const Cost c = CoreLoad(song);
    coreCpu.push_back(c.cpu);
    coreWall.push_back(c.wall);
    const ChildRun m = RunMidicsv(song);
    if (!m.ok) {
      std::fprintf(stderr, "midicsv failed; is it installed?\n");
      return 1;
    }
    csvCpu.push_back(m.cpuSeconds);
    csvWall.push_back(m.wallSeconds);
  }
  // The device listing of one Load, alone.
  std::vector<double> listCpu, listWall;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    window.control().GetDevCount();
    listCpu.push_back(ProcessCpuSeconds() - cpu0);
    listWall.push_back(WallSeconds() - wall0);
  }
  fs::remove_all(dir);

  const double ms = 1000.0;
  const double ratio = Median(winCpu) / Median(csvCpu);
  std::printf("song: %zu events, %d lines shown; status: %s\n", events, window.lines(),
              window.status().c_str());
  std::printf("devices listed:");
  for (const std::string& d : window.devices()) std::printf(" [%s]", d.c_str());
  std::printf("\nJACK_DEFAULT_SERVER=%s\n",
              std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : "(unset)");
  std::printf("medians of %d runs             CPU ms   wall ms\n", runs);
  std::printf("Load in the window (shown)   %8.1f  %8.1f\n", Median(winCpu) * ms,
              Median(winWall) * ms);
  std::printf("  the first Load after start %8.1f  %8.1f\n", winCpu.front() * ms,
              winWall.front() * ms);
  std::printf("Load command alone (core)    %8.1f  %8.1f\n", Median(coreCpu) * ms,
              Median(coreWall) * ms);
  std::printf("device listing alone         %8.1f  %8.1f\n", Median(listCpu) * ms,
              Median(listWall) * ms);
  std::printf("midicsv same file            %8.1f  %8.1f\n", Median(csvCpu) * ms,
              Median(csvWall) * ms);
  std::printf("ratio window Load / midicsv CPU: %.3f (goal <= 0.5)\n", ratio);
  std::printf("ratio core Load / midicsv CPU:   %.3f\n", Median(coreCpu) / Median(csvCpu));
  const bool met = ratio <= 0.5;
  std::printf("goal: %s%s\n", met ? "met" : "MISSED", brief ? " (short run, not judged)" : "");
  return BenchExitCode(met);
}
