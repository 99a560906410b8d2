// The player on the real monotonic clock, handing messages to the virtual
// device while a busy thread keeps the other core loaded. Prints how late
// each message was handed over (p50, p99, max), the drift between the start
// and the end of the run, and the CPU time the player used.
//   bench_quenta_player [seconds]   (default 60)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "quenta/devices/VirtualDevice.h"

namespace {
class EndSink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t&) override {}
  void OnPlayEnd() override { ended = true; }
  void OnError(int16_t&, std::string& text) override {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    ended = true;
  }
  std::atomic<bool> ended{false};
};

double Percentile(std::vector<int64_t> v, double p) {
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]);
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
  while (!sink.ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(postMutex);
      run.swap(posted);
    }
    for (auto& fn : run) fn();
  }
  busy = false;
  burner.join();

  const auto records = log->Records();
  std::vector<int64_t> late;
  late.reserve(records.size());
  for (const auto& r : records) late.push_back(r.handedNs - r.dueNs);
  const std::size_t edge = std::min<std::size_t>(1000, late.size() / 2);
  const double cpuMs = static_cast<double>(control.LastRunCpuNs()) / 1e6;
  std::printf("messages: %zu in %d s (one per ms plus the clock), other core busy\n", late.size(),
              seconds);
  std::printf("handed over minus due: p50 %.1f us, p99 %.1f us, max %.1f us\n",
              Percentile(late, 0.50) / 1000, Percentile(late, 0.99) / 1000,
              static_cast<double>(*std::max_element(late.begin(), late.end())) / 1000);
  std::printf("drift: mean of first %zu %.1f us, of last %zu %.1f us\n", edge,
              MeanUs(late, 0, edge), edge, MeanUs(late, late.size() - edge, late.size()));
  std::printf("player CPU: %.1f ms, %.3f%% of one core\n", cpuMs, cpuMs / (seconds * 10.0));
  return 0;
}
