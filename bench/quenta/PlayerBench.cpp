// The player on the real monotonic clock, handing messages to the virtual
// (recording) device while a busy thread keeps the other core loaded; the
// played tags reach this thread, the dialog's, through the control's event
// descriptor, which it watches with poll() as the GUI loop does. Prints how
// late each message was handed over (p50, p99, max), the tag hand-over
// latency from its due time to its handler (p50, p99), and the CPU the
// player thread used over the time it played. What it leaves out: the real
// devices (the virtual one records in memory) and Qt's own loop.
//   bench_quenta_player [seconds]   (default 60; VOLBREN_BENCH_SHORT=1: 3 s,
//   figures only, exit code 0)
// Goals (exit code 1 when missed): hand-over p99 <= 1 ms, tag hand-over p99
// <= 5 ms (a GUI thread on a loaded machine), player CPU <= 5% of one core.
#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "tests/quenta/VirtualDevice.h"

namespace {

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]);
}

// The task id of this process's thread named `name`, or an empty text.
std::string FindThread(const std::string& name) {
  std::string found;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string got;
      if (std::getline(comm, got) && got == name) found = entry->d_name;
    }
    closedir(dir);
  }
  return found;
}

// CPU nanoseconds of thread `tid` from the kernel's scheduler statistics (a
// small read, cheap enough for every turn of the loop); -1 once it is gone.
int64_t ThreadCpuNs(const std::string& tid) {
  long long ns = -1;
  if (std::FILE* f = std::fopen(("/proc/self/task/" + tid + "/schedstat").c_str(), "r")) {
    if (std::fscanf(f, "%lld", &ns) != 1) ns = -1;
    std::fclose(f);
  }
  return ns;
}

// The dialog's end of the hand-over: the descriptor, watched with poll().
class PollWatch : public DialogWatch {
 public:
  void Watch(int fd, std::function<void()> ready) override {
    fd_ = fd;
    ready_ = std::move(ready);
  }
  void RunFor(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) == 1 && ready_) ready_();
  }

 private:
  int fd_ = -1;
  std::function<void()> ready_;
};

// Notes when each tag reached its handler.
class TagSink : public EndSink {
 public:
  TagSink(PlayerClock& clock, int64_t& start) : clock_(clock), start_(start) {}
  void OnTagPlayed(int32_t& tag) override {
    latencies.push_back(clock_.Now() - (start_ + static_cast<int64_t>(tag) * 1'000'000));
  }
  std::vector<int64_t> latencies;

 private:
  PlayerClock& clock_;
  int64_t& start_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool brief = std::getenv("VOLBREN_BENCH_SHORT") != nullptr;
  int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  if (brief) seconds = 3;
  auto clock = std::make_shared<MonotonicClock>();
  auto log = std::make_shared<VirtualLog>();
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
  auto watch = std::make_unique<PollWatch>();
  PollWatch& loop = *watch;
  QuentaControlImpl control(std::move(watch), std::move(backends), clock);
  int64_t start = 0;
  TagSink sink(*clock, start);
  control.SetEventSink(&sink);
  control.GetDevCount();
  control.SetDevIndex(0);
  control.OpenDev();
  auto schedule = MakeBenchSchedule(seconds);
  log->Reserve(schedule.size() + 100);
  QueueAll(control, schedule);
  // A tag every 100 ms; the tag is its time, so the handler knows its due time.
  for (int32_t t = 100; t < seconds * 1000; t += 100) {
    control.SetMsgStatus(0);
    control.SetMsgTimeMs(t);
    control.SetMsgTag(t);
    control.QueueMsg();
  }

  std::atomic<bool> busy{true};
  std::thread burner([&] {
    volatile uint64_t x = 0;
    while (busy.load(std::memory_order_relaxed)) x = x + 1;
  });
  start = clock->Now();
  control.Play();
  int64_t cpuNs = 0;
  std::string player;
  while (!sink.ended && !sink.failed) {
    loop.RunFor(20);
    if (player.empty()) player = FindThread("volbren-player");
    const int64_t ns = player.empty() ? -1 : ThreadCpuNs(player);
    if (ns >= 0) cpuNs = ns;  // the last reading before the thread ends (20 ms at most)
  }
  const int64_t playedNs = clock->Now() - start;
  busy = false;
  burner.join();

  const auto records = log->Records();
  std::vector<int64_t> late;
  for (const auto& r : records) late.push_back(r.handedNs - r.dueNs);
  const double cpuShare = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(playedNs);
  const double p99 = Percentile(late, 0.99) / 1000,
               tagP99 = Percentile(sink.latencies, 0.99) / 1000;
  std::printf("messages: %zu in %d s (one per ms plus the clock), other core busy\n", late.size(),
              seconds);
  std::printf(
      "handed over minus due: p50 %.1f us, p99 %.1f us, max %.1f us\n",
      Percentile(late, 0.50) / 1000, p99,
      late.empty() ? 0.0 : static_cast<double>(*std::max_element(late.begin(), late.end())) / 1000);
  std::printf("tag hand-over, due to handler: %zu tags, p50 %.1f us, p99 %.1f us\n",
              sink.latencies.size(), Percentile(sink.latencies, 0.50) / 1000, tagP99);
  std::printf("player CPU: %.1f ms over %.1f s of play, %.3f%% of one core\n",
              static_cast<double>(cpuNs) / 1e6, static_cast<double>(playedNs) / 1e9, cpuShare);
  const bool met = !sink.failed && p99 <= 1000 && tagP99 <= 5000 && cpuShare <= 5.0;
  std::printf("goals (hand-over p99 <= 1 ms, tag p99 <= 5 ms, CPU <= 5%%): %s\n",
              met ? "met" : "MISSED");
  return brief || met ? 0 : 1;
}
