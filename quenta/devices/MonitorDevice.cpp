#include "quenta/devices/MonitorDevice.h"

#include <array>
#include <thread>

#include "quenta/MidiBytes.h"
#include "quenta/MonotonicClock.h"
#include "quenta/devices/HeldHeaders.h"
#include "quenta/devices/OutRings.h"

namespace {

constexpr std::size_t kRingBytes = 1 << 18;
constexpr std::size_t kMaxMessage = 1 << 14;
constexpr int64_t kIdleWaitNs = 200'000'000;

// Each record carries the time it was handed over; a thread of the device's
// own prints it, so a slow or blocked stream never holds the player.
class MonitorOutput : public MidiOutput {
 public:
  MonitorOutput(PlayerClock& clock, std::FILE* out) : clock_(clock), out_(out) {
    start_ = clock_.Now();
    printer_ = std::thread(&MonitorOutput::Print, this);
  }
  ~MonitorOutput() override { Close(); }

  bool Send(const uint8_t* bytes, std::size_t size, int64_t, Producer from,
            std::atomic<uint32_t>* done) override {
    if (!rings_.Write(from, bytes, size, clock_.Now())) {
      failed_ = true;
      return false;
    }
    // The ring holds a copy: the caller's buffer is free.
    if (done != nullptr) MarkDone(done);
    wake_.Wake();
    return true;
  }

  void PlayStarts(int64_t startNs) override { start_ = startNs; }
  std::size_t MaxMessageBytes() const override { return kMaxMessage; }
  void DropPending() override { rings_.DropPending(); }
  void Close() override {
    if (!printer_.joinable()) return;
    closing_ = true;
    wake_.Wake();
    printer_.join();
  }
  bool Failed() const override { return failed_.load(); }
  std::string ErrorText() const override { return "the monitor's output is blocked"; }

 private:
  void Print() {
    std::array<uint8_t, kMaxMessage> bytes{};
    for (;;) {
      const bool last = closing_.load();
      OutRings::Head head{};
      Producer from{};
      while (rings_.Front(head, from)) {
        rings_.Read(from, head, bytes.data());
        rings_.Pop(from, head);
        const double seconds = static_cast<double>(head.dueNs - start_.load()) * 1e-9;
        std::string line = midibytes::MonitorLine(seconds, bytes.data(), head.size);
        line += '\n';
        // Each line reaches a file or a pipe as it is printed, so that one
        // watching it sees the song as it plays.
        std::fputs(line.c_str(), out_);
        std::fflush(out_);
      }
      if (last) return;
      wake_.SleepUntil(wake_.Now() + kIdleWaitNs);
    }
  }

  PlayerClock& clock_;
  std::FILE* out_;
  std::atomic<int64_t> start_{0};
  OutRings rings_{kRingBytes};
  MonotonicClock wake_;  // the printer's wait; senders cut it short
  std::atomic<bool> closing_{false};
  std::atomic<bool> failed_{false};
  std::thread printer_;
};

}  // namespace

std::unique_ptr<MidiOutput> MonitorBackend::Open(const PortInfo&, std::string&) {
  return std::make_unique<MonitorOutput>(clock_, out_);
}
