// Times the whole Load command (read the file, make the lines, put them in
// order) on a 1,000,000-event song against midicsv converting the same file,
// in the same run, and on a typical 20,000-event song. This is the core: the
// command on a window that shows nothing and lists one device;
// bench_import_window times the Load the user waits for in the real window.
// The list's memory is what the process holds in RAM more after the load
// than before (the file's bytes are freed by then).
//
// Usage: bench_import [events]   (default 1000000; midicsv must be on PATH)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/common/SongGenerator.h"
#include "bench/import/BenchDialog.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"
#include "ui/commands/LoadCommand.h"

namespace {

namespace fs = std::filesystem;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct LoadRun {
  double ms;  // CPU time of this process
  int lines;
  std::size_t heldBytes;  // resident after the load, the lines put in order
  std::string status;
};

// One load on fresh state, including the sort that the first line read does.
LoadRun TimeLoad(const std::string& path) {
  LoadDialog dialog(path);
  ProgramState& state = dialog.state;
  DialogContext& ctx = dialog.ctx;
  const std::size_t held0 = ResidentBytes();
  const double t0 = ProcessCpuSeconds();
  LoadCommand(ctx);
  const std::string_view first = state.events.line(0);
  const double t1 = ProcessCpuSeconds();
  const std::size_t held1 = ResidentBytes();
  if (first.empty()) std::fprintf(stderr, "no lines loaded\n");
  return {(t1 - t0) * 1000.0, state.events.count(), held1 > held0 ? held1 - held0 : 0,
          dialog.win.text(ids::kStatus)};
}

double TimeMidicsv(const std::string& path) {
  const ChildRun run = RunMidicsv(path);
  if (!run.ok) {
    std::fprintf(stderr, "midicsv failed; is it installed?\n");
    std::exit(1);
  }
  return run.cpuSeconds * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool brief = BenchShort();
  const std::size_t events =
      argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (brief ? 100'000 : 1'000'000);
  const fs::path dir = fs::temp_directory_path() / "volbren-bench-import";
  fs::create_directories(dir);
  const std::string big = (dir / "Output.mid").string();
  const std::string typical = (dir / "typical" / "Output.mid").string();
  fs::create_directories(dir / "typical");
  if (!WriteBenchSong(big, events) || !WriteBenchSong(typical, 20'000)) {
    std::fprintf(stderr, "cannot write the songs in %s\n", dir.c_str());
    return 1;
  }
  const auto fileBytes = fs::file_size(big);

  // Interleave the two so that both see the same machine load.
  const int kRuns = brief ? 1 : 5;
  std::vector<double> load, midicsv;
  LoadRun last{};
  for (int i = 0; i < kRuns; ++i) {
    last = TimeLoad(big);
    load.push_back(last.ms);
    midicsv.push_back(TimeMidicsv(big));
  }
  const double loadMs = Median(load);
  const double csvMs = Median(midicsv);
  std::printf("song: %zu events in 11 tracks, %ju bytes\n", events,
              static_cast<uintmax_t>(fileBytes));
  std::printf("status: %s\n", last.status.c_str());
  std::printf("Load (read, lines, order): %.1f ms CPU (median of %d)\n", loadMs, kRuns);
  std::printf("midicsv same file:         %.1f ms CPU (median of %d)\n", csvMs, kRuns);
  std::printf("ratio Load/midicsv CPU:    %.3f (goal <= 0.5)\n", loadMs / csvMs);
  std::printf("events per second:         %.0f\n", last.lines / (loadMs / 1000.0));
  std::printf("bytes per line:            %.1f held in RAM after the load (goal <= 48)\n",
              static_cast<double>(last.heldBytes) / last.lines);

  std::vector<double> small;
  LoadRun typicalRun{};
  const int typicalRuns = brief ? 3 : 21;
  for (int i = 0; i < typicalRuns; ++i) {
    typicalRun = TimeLoad(typical);
    small.push_back(typicalRun.ms);
  }
  std::printf("typical song: %d lines, Load %.2f ms CPU (median of %d; goal well under 10 ms)\n",
              typicalRun.lines, Median(small), typicalRuns);
  fs::remove_all(dir);
  const bool met = loadMs / csvMs <= 0.5 &&
                   static_cast<double>(last.heldBytes) / last.lines <= 48.0 && Median(small) < 10.0;
  std::printf("goals: %s%s\n", met ? "met" : "MISSED", brief ? " (short run, not judged)" : "");
  return BenchExitCode(met);
}
