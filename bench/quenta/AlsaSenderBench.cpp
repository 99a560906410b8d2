// The ALSA device's sending side as the player uses it: short messages handed
// over one by one at a dense song's pace (one every 200 us) to the real
// AlsaSender, over a port that takes everything at once, so each goes out on
// the player's own thread. Prints how long each hand-over took (p50, p99,
// max) and the CPU the sender cost per message: the whole process's (the
// writer thread's wake-ups included) less that of the same paced loop
// without sending. What it leaves out: the kernel (no sequencer here: the
// port is a stand-in that only counts), and so the write's own system call.
//   bench_quenta_alsa_sender [messages]   (default 20,000; VOLBREN_BENCH_SHORT=1:
//   2,000, figures only, exit code 0)
// Goals (exit code 1 when missed): hand-over p99 <= 50 us, CPU <= 5 us a
// message.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quenta/MonotonicNow.h"
#include "quenta/devices/alsa/AlsaSender.h"

namespace {

// A user client with room to spare: every short message goes out directly.
class CountingPort : public AlsaPortSeam {
 public:
  int Output(snd_seq_event_t&) override {
    ++writes;
    return 0;
  }
  int ReceiverRoom() override { return 1000; }
  int64_t Now() override { return MonotonicNowNs(); }
  long writes = 0;
};

int64_t CpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Runs `step` `n` times, one every 200 us; returns the process's CPU time.
template <class Step>
int64_t Paced(int n, Step step) {
  const int64_t cpu0 = CpuNs();
  int64_t next = MonotonicNowNs();
  for (int i = 0; i < n; ++i) {
    next += 200'000;
    const timespec at{static_cast<time_t>(next / 1'000'000'000),
                      static_cast<long>(next % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    if (!step(i)) break;
  }
  return CpuNs() - cpu0;
}

double Percentile(std::vector<int64_t> v, double p) {
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]);
}

}  // namespace

int main(int argc, char** argv) {
  const bool brief = std::getenv("VOLBREN_BENCH_SHORT") != nullptr;
  const int n = argc > 1 ? std::atoi(argv[1]) : brief ? 2000 : 20000;
  CountingPort port;
  AlsaSender sender(port);
  std::string error;
  if (!sender.Start({3, 4, 24, 0}, error)) {
    std::fprintf(stderr, "cannot start the sender: %s\n", error.c_str());
    return 2;
  }
  std::vector<int64_t> took;
  took.reserve(static_cast<std::size_t>(n));
  // In blocks, each without and then with sending, so that the machine's
  // other load weighs on both alike.
  constexpr int kBlock = 500;
  int64_t idleCpu = 0, sendCpu = 0;
  bool ok = true;
  for (int done = 0; done < n && ok; done += kBlock) {
    const int count = std::min(kBlock, n - done);
    idleCpu += Paced(count, [](int) { return true; });
    sendCpu += Paced(count, [&](int i) {
      const uint8_t note[] = {0x90, static_cast<uint8_t>(36 + (done + i) % 48), 100};
      const int64_t t0 = MonotonicNowNs();
      ok = sender.Send(note, sizeof note, t0, Producer::kPlayer, nullptr);
      took.push_back(MonotonicNowNs() - t0);
      return ok;
    });
  }
  if (!ok) {
    std::fprintf(stderr, "the sender failed: %s\n", sender.ErrorText().c_str());
    return 2;
  }
  sender.Close();
  const double cpuUs = static_cast<double>(sendCpu - idleCpu) / 1000.0 / n;
  const double p50 = Percentile(took, 0.5) / 1000.0, p99 = Percentile(took, 0.99) / 1000.0;
  const double max = static_cast<double>(*std::max_element(took.begin(), took.end())) / 1000.0;
  std::printf("ALSA sender, %d short messages 200 us apart from the player (%ld written)\n", n,
              port.writes / 2);
  std::printf("  hand-over: p50 %.1f us, p99 %.1f us, max %.1f us   (goal p99 <= 50 us)\n", p50,
              p99, max);
  std::printf("  CPU of the sender: %.2f us a message                 (goal <= 5 us)\n", cpuUs);
  if (brief) return 0;
  return p99 <= 50.0 && cpuUs <= 5.0 ? 0 : 1;
}
