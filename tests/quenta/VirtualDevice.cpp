#include "tests/quenta/VirtualDevice.h"

#include "quenta/devices/HeldHeaders.h"

void VirtualLog::Reserve(std::size_t n) {
  std::lock_guard lock(mutex_);
  records_.reserve(n);
}

std::vector<VirtualRecord> VirtualLog::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::size_t VirtualLog::Count() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

int VirtualLog::Opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

int VirtualLog::Drops() const {
  std::lock_guard lock(mutex_);
  return drops_;
}

int VirtualLog::Closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

class VirtualOutput : public MidiOutput {
 public:
  VirtualOutput(std::shared_ptr<VirtualLog> log, PlayerClock& clock)
      : log_(std::move(log)), clock_(clock) {}

  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done) override {
    const int64_t handed = clock_.Now();
    std::lock_guard lock(log_->mutex_);
    if (log_->failAfter >= 0 &&
        log_->records_.size() >= static_cast<std::size_t>(log_->failAfter)) {
      // A failed device gives back every header it still holds.
      failed_ = true;
      FlagPending();
      return false;
    }
    log_->records_.push_back({handed, dueNs, from, std::vector<uint8_t>(bytes, bytes + size)});
    if (from == Producer::kPlayer) FlagPending();
    if (done != nullptr) {
      if (log_->deferDone)
        log_->pendingDone_.push_back(done);
      else
        MarkDone(done);
    }
    return true;
  }

  int64_t LeadNs() const override {
    std::lock_guard lock(log_->mutex_);
    return log_->leadNs;
  }

  // Sends are recorded at once, so nothing is pending: only count the call.
  void DropPending() override {
    std::lock_guard lock(log_->mutex_);
    ++log_->drops_;
  }

  void Close() override {
    std::lock_guard lock(log_->mutex_);
    FlagPending();
    ++log_->closes_;
  }

  bool Failed() const override {
    std::lock_guard lock(log_->mutex_);
    return failed_;
  }
  std::string ErrorText() const override { return "Virtual device failed"; }

 private:
  void FlagPending() {
    for (auto* done : log_->pendingDone_) MarkDone(done);
    log_->pendingDone_.clear();
  }

  std::shared_ptr<VirtualLog> log_;
  PlayerClock& clock_;
  bool failed_ = false;  // guarded by the log's mutex
};

VirtualBackend::VirtualBackend(std::shared_ptr<VirtualLog> log, PlayerClock& clock,
                               std::string name)
    : log_(std::move(log)), clock_(clock), name_(std::move(name)) {}

std::vector<PortInfo> VirtualBackend::ListPorts() {
  return {{name_, "virtual"}};
}

std::unique_ptr<MidiOutput> VirtualBackend::Open(const PortInfo&, std::string& error) {
  std::lock_guard lock(log_->mutex_);
  if (log_->vanished) {
    error = "device is gone";
    return nullptr;
  }
  ++log_->opens_;
  return std::make_unique<VirtualOutput>(log_, clock_);
}
