#pragma once

#include <cstdio>

#include "quenta/MidiDevice.h"
#include "quenta/PlayerClock.h"

// The built-in device: prints each message it receives, with its time since
// Play, to a stream (standard output in the product).
class MonitorBackend : public MidiBackend {
 public:
  static constexpr const char* kName = "Monitor";
  MonitorBackend(PlayerClock& clock, std::FILE* out) : clock_(clock), out_(out) {}
  std::vector<PortInfo> ListPorts() override { return {{kName, "monitor"}}; }
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override;

 private:
  PlayerClock& clock_;
  std::FILE* out_;
};
