#pragma once

#include <cstddef>
#include <string>

// What every benchmark shares: the short mode, the exit code, the clocks and
// midicsv as the yardstick.
//
// With VOLBREN_BENCH_SHORT=1 in the environment a benchmark runs briefly,
// prints its figures and exits 0 whatever they are (CI runs them so, to keep
// them building and running). Otherwise it exits 1 when it misses a goal, so
// that a person running it sees it at once.

bool BenchShort();
// The process's exit code for goals met or missed (always 0 in short mode).
int BenchExitCode(bool goalsMet);

// CPU time of this process, all threads, user and system, in seconds.
double ProcessCpuSeconds();
// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();
// Monotonic wall time in seconds.
double WallSeconds();
// Memory this process holds in RAM, in bytes (heap and mapped blocks alike).
std::size_t ResidentBytes();

// One run of a child program.
struct ChildRun {
  bool ok = false;        // started and exited with 0
  double cpuSeconds = 0;  // its own user + system time, from the kernel
  double wallSeconds = 0;
};

// Runs `midicsv file /dev/null` (found on PATH).
ChildRun RunMidicsv(const std::string& file);
