/*
 * Shared benchmark helpers: the short-mode switch and the exit code, three clock_gettime clocks
 * turned into seconds, resident memory from /proc/self/statm, and a timed midicsv run.
 */
#include "bench/common/BenchRun.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Passed to posix_spawnp, so midicsv gets this process's environment, PATH included.
extern char** environ;

namespace {
double Seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}
}  // namespace

bool BenchShort() {
  const char* v = std::getenv("VOLBREN_BENCH_SHORT");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

int BenchExitCode(bool goalsMet) {
  // Only a missed goal outside short mode gives 1.
  return goalsMet || BenchShort() ? 0 : 1;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return Seconds(t);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Seconds(t);
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Seconds(t);
}

std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  // The second statm field counts resident pages: 1000 pages of 4096 bytes give 4,096,000. An
  // unreadable file gives 0.
  return got == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

ChildRun RunMidicsv(const std::string& file) {
  std::string prog = "midicsv", in = file, out = "/dev/null";
  // posix_spawnp wants non-const char*, so the strings are held in locals that outlive the call.
  char* argv[] = {prog.data(), in.data(), out.data(), nullptr};
  ChildRun run;
  const double t0 = WallSeconds();
  pid_t pid = 0;
  // When the spawn or the wait fails, ok stays false and both times stay 0.
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 gives the child's own CPU time, apart from this process's.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallSeconds = WallSeconds() - t0;
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}
