// The player on the real monotonic clock, handing messages to the virtual
// device while a busy thread keeps the other core loaded. Prints how late
// each message was handed over (p50, p99, max), the drift between the start
// and the end of the run, and the CPU time the player used. Then, for
// comparison, the CPU time of bare absolute waits on the same 1 ms grid with
// no work at all: what one wake-up costs on this machine, below which the
// player cannot go while it wakes for every message.
//   bench_quenta_player [seconds]   (default 60)
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "tests/quenta/VirtualDevice.h"

namespace {

double Percentile(std::vector<int64_t> v, double p) {
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]);
}

// CPU time per wake-up of a thread that only waits, on the player's clock,
// priority and timer slack, for every millisecond of `seconds`.
double BareWaitUsPerWake(int seconds) {
  double us = 0;
  std::thread waiter([&] {
    sched_param param{};
    param.sched_priority = std::min(40, sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    MonotonicClock clock;
    const int64_t start = clock.Now();
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    for (int64_t ms = 1; ms <= seconds * 1000; ++ms) {
      const int64_t due = start + ms * 1'000'000;
      while (clock.Now() < due) clock.SleepUntil(due);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double ns = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e9 +
                      static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec);
    us = ns / 1000.0 / (seconds * 1000.0);
  });
  waiter.join();
  return us;
}

double MeanUs(const std::vector<int64_t>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]);
  return sum / static_cast<double>(to - from) / 1000.0;
}
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  auto clock = std::make_shared<MonotonicClock>();
  auto log = std::make_shared<VirtualLog>();
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
  // Events run on this thread; they are only counted here.
  std::mutex postMutex;
  std::vector<std::function<void()>> posted;
  QuentaControlImpl control(
      [&](std::function<void()> fn) {
        std::lock_guard lock(postMutex);
        posted.push_back(std::move(fn));
      },
      std::move(backends), clock);
  EndSink sink;
  control.SetEventSink(&sink);
  control.GetDevCount();
  control.SetDevIndex(0);
  control.OpenDev();
  const auto schedule = MakeBenchSchedule(seconds);
  log->Reserve(schedule.size());
  QueueAll(control, schedule);

  std::atomic<bool> busy{true};
  std::thread burner([&] {
    volatile uint64_t x = 0;
    while (busy.load(std::memory_order_relaxed)) x = x + 1;
  });
  control.Play();
  while (!sink.ended && !sink.failed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(postMutex);
      run.swap(posted);
    }
    for (auto& fn : run) fn();
  }
  const int floorSeconds = std::min(seconds, 10);
  const double bareUs = BareWaitUsPerWake(floorSeconds);
  busy = false;
  burner.join();

  const auto records = log->Records();
  std::vector<int64_t> late;
  late.reserve(records.size());
  for (const auto& r : records) late.push_back(r.handedNs - r.dueNs);
  // The player wakes at most once per distinct due time.
  std::size_t wakes = 1;
  for (std::size_t i = 1; i < records.size(); ++i)
    wakes += records[i].dueNs != records[i - 1].dueNs;
  const std::size_t edge = std::min<std::size_t>(1000, late.size() / 2);
  const double cpuMs = static_cast<double>(control.LastRunCpuNs()) / 1e6;
  std::printf("messages: %zu in %d s (one per ms plus the clock), other core busy\n", late.size(),
              seconds);
  std::printf("handed over minus due: p50 %.1f us, p99 %.1f us, max %.1f us\n",
              Percentile(late, 0.50) / 1000, Percentile(late, 0.99) / 1000,
              static_cast<double>(*std::max_element(late.begin(), late.end())) / 1000);
  std::printf("drift: mean of first %zu %.1f us, of last %zu %.1f us\n", edge,
              MeanUs(late, 0, edge), edge, MeanUs(late, late.size() - edge, late.size()));
  std::printf("player CPU: %.1f ms, %.3f%% of one core, %.1f us per due time (%zu due times)\n",
              cpuMs, cpuMs / (seconds * 10.0), cpuMs * 1000.0 / static_cast<double>(wakes), wakes);
  std::printf(
      "bare absolute waits, no work, %d s at 1 ms: %.1f us per wake-up, %.3f%% of one core\n",
      floorSeconds, bareUs, bareUs / 10.0);
  return 0;
}
