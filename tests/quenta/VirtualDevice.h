#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quenta/MidiDevice.h"
#include "quenta/PlayerClock.h"

// A device for tests and benchmarks: records every message with the clock's
// time when it was handed over. Not listed by the product.
struct VirtualRecord {
  int64_t handedNs = 0;
  int64_t dueNs = 0;
  Producer from = Producer::kPlayer;
  std::vector<uint8_t> bytes;
};

class VirtualLog {
 public:
  void Reserve(std::size_t n);
  std::vector<VirtualRecord> Records() const;
  std::size_t Count() const;
  int Opens() const;
  int Closes() const;
  int Drops() const;

  // Test controls, set before use.
  int failAfter = -1;      // the Send after this many messages fails
  bool vanished = false;   // Open fails as for an unplugged device
  bool deferDone = false;  // done flags are set by the next player send
  int64_t leadNs = 0;      // the device asks for messages this far ahead

 private:
  friend class VirtualOutput;
  friend class VirtualBackend;
  mutable std::mutex mutex_;
  std::vector<VirtualRecord> records_;
  std::vector<std::atomic<uint32_t>*> pendingDone_;
  int opens_ = 0;
  int closes_ = 0;
  int drops_ = 0;
};

class VirtualBackend : public MidiBackend {
 public:
  VirtualBackend(std::shared_ptr<VirtualLog> log, PlayerClock& clock, std::string name = "Virtual");
  std::vector<PortInfo> ListPorts() override;
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override;

 private:
  std::shared_ptr<VirtualLog> log_;
  PlayerClock& clock_;
  std::string name_;
};
