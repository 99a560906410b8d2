// Interval accuracy through the control's JACK device: plays the benchmark
// schedule to a receiving client and counts the received intervals that
// equal the scheduled ones within one frame. Run against a JACK server with
// the dummy driver, for example:
//   tests/quenta/with_jackd.sh bench_quenta_jack [seconds]   (default 60)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/quenta/BenchSchedule.h"
#include "quenta/MidiBytes.h"
#include "tests/quenta/JackReceiver.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const auto schedule = MakeBenchSchedule(seconds);
  JackReceiver receiver(schedule.size() + 100);
  if (!receiver.Start("volbren-bench")) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  const double framesPerMs = receiver.SampleRate() / 1000.0;
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  auto control = MakeQuentaControl([&](std::function<void()> fn) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(fn));
  });
  EndSink sink;
  control->SetEventSink(&sink);
  const int16_t count = control->GetDevCount();
  for (int16_t i = 0; i < count; ++i) {
    control->SetDevIndex(i);
    if (control->GetDevName() == receiver.PortName()) break;
  }
  control->OpenDev();
  QueueAll(*control, schedule);
  control->Play();
  while (!sink.ended && !sink.failed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::deque<std::function<void()>> run;
    {
      std::lock_guard lock(mutex);
      run.swap(posted);
    }
    for (auto& fn : run) fn();
  }
  control->CloseDev();
  receiver.Stop();

  std::vector<BenchMsg> expected = schedule;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const BenchMsg& a, const BenchMsg& b) { return a.timeMs < b.timeMs; });
  const auto events = receiver.Events();
  if (events.size() != expected.size()) {
    std::fprintf(stderr, "received %zu messages, want %zu\n", events.size(), expected.size());
    return 1;
  }
  std::size_t exact = 0, worst = 0;
  for (std::size_t i = 1; i < events.size(); ++i) {
    const double want = (expected[i].timeMs - expected[i - 1].timeMs) * framesPerMs;
    const double got = static_cast<int32_t>(events[i].frame - events[i - 1].frame);
    const double error = std::abs(got - want);
    exact += error <= 1.0;
    if (error > 1.0 && std::getenv("QUENTA_JACK_DUMP") != nullptr)
      std::printf("%7d ms  got %+7.0f want %+7.0f frames\n", expected[i].timeMs, got, want);
    worst = std::max(worst, static_cast<std::size_t>(error));
  }
  std::printf("JACK: %zu messages in %d s; intervals within one frame: %.3f%% (worst %zu frames)\n",
              events.size(), seconds,
              100.0 * static_cast<double>(exact) / static_cast<double>(events.size() - 1), worst);
  return 0;
}
