// Times what a user waits for when preparing a song: the volbren-prepare
// program itself (start, read, convert, write atomically, read back through
// Load) on the 1,000,000-event benchmark song with a section plan, against
// midicsv converting the same file, in the same run. Both run as child
// processes and are measured by their CPU time (user + system).
//
// Usage: bench_prepare [events]   (default 1000000; midicsv must be on PATH)
// Exits 1 when volbren-prepare takes more CPU time than midicsv.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/SongGenerator.h"

namespace {

namespace fs = std::filesystem;

double ChildrenCpuMs() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// CPU time of one command run to its end; exits when it fails.
double CpuMsOf(const std::string& cmd) {
  const double before = ChildrenCpuMs();
  const int rc = std::system(cmd.c_str());
  const double after = ChildrenCpuMs();
  if (rc != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", rc, cmd.c_str());
    std::exit(2);
  }
  return after - before;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
  const fs::path dir = fs::temp_directory_path() / "volbren-bench-prepare";
  fs::create_directories(dir / "stage");
  const std::string song = (dir / "song.mid").string();
  if (!WriteBenchSong(song, events)) {
    std::fprintf(stderr, "cannot write %s\n", song.c_str());
    return 2;
  }
  const std::string prepare = std::string("'") + VOLBREN_PREPARE_PROGRAM +
                              "' --sections 1:intro,3:A,11:fill,12:B,40:ending '" + song +
                              "' -o '" + (dir / "stage" / "Output.mid").string() + "' >/dev/null";
  const std::string midicsv = "midicsv '" + song + "' >/dev/null";

  // Interleaved so that both see the same machine load.
  constexpr int kRuns = 5;
  std::vector<double> ours, theirs;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(CpuMsOf(prepare));
    theirs.push_back(CpuMsOf(midicsv));
  }
  const double prepMs = Median(ours), csvMs = Median(theirs);
  std::printf("song: %zu events in 11 tracks, %ju bytes\n", events,
              static_cast<uintmax_t>(fs::file_size(song)));
  std::printf("volbren-prepare CPU time: %.1f ms (median of %d)\n", prepMs, kRuns);
  std::printf("midicsv CPU time:         %.1f ms (median of %d)\n", csvMs, kRuns);
  std::printf("ratio prepare/midicsv:    %.3f (goal <= 1)\n", prepMs / csvMs);
  fs::remove_all(dir);
  return prepMs / csvMs <= 1.0 ? 0 : 1;
}
