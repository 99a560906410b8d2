#include "quenta/devices/MonitorDevice.h"

#include <mutex>

#include "quenta/MidiBytes.h"
#include "quenta/devices/HeldHeaders.h"

namespace {
class MonitorOutput : public MidiOutput {
 public:
  MonitorOutput(PlayerClock& clock, std::FILE* out) : clock_(clock), out_(out) {
    start_ = clock_.Now();
  }

  bool Send(const uint8_t* bytes, std::size_t size, int64_t, Producer,
            std::atomic<uint32_t>* done) override {
    const int64_t now = clock_.Now();
    std::lock_guard lock(mutex_);
    const double seconds = static_cast<double>(now - start_.load()) * 1e-9;
    std::string line = midibytes::MonitorLine(seconds, bytes, size);
    line += '\n';
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    if (done != nullptr) MarkDone(done);
    return true;
  }

  void PlayStarts(int64_t startNs) override { start_ = startNs; }
  void Close() override {}
  std::string ErrorText() const override { return "Monitor failed"; }

 private:
  PlayerClock& clock_;
  std::FILE* out_;
  std::mutex mutex_;
  std::atomic<int64_t> start_{0};
};
}  // namespace

std::unique_ptr<MidiOutput> MonitorBackend::Open(const PortInfo&, std::string&) {
  return std::make_unique<MonitorOutput>(clock_, out_);
}
