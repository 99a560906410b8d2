#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quenta/MidiDevice.h"
#include "transport/MidiLongOut.h"

// One output port that takes every message and sends it nowhere: the compile
// benchmark times the control's own work, not a device's.
class SilentOutput : public MidiOutput {
 public:
  bool Send(const uint8_t*, std::size_t, int64_t, Producer, std::atomic<uint32_t>* done) override {
    if (done) done->store((done->load() | midiout::kDone) & ~midiout::kInQueue);
    return true;
  }
  void Close() override {}
  std::string ErrorText() const override { return {}; }
};

class SilentBackend : public MidiBackend {
 public:
  std::vector<PortInfo> ListPorts() override { return {{"Silent", "silent"}}; }
  std::unique_ptr<MidiOutput> Open(const PortInfo&, std::string&) override {
    return std::make_unique<SilentOutput>();
  }
};
