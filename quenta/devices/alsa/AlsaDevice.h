#pragma once

#include "quenta/MidiDevice.h"

// The ALSA sequencer: every port that accepts writes, named
// "client:port (24:0)". Lists nothing when the machine has no sequencer.
class AlsaBackend : public MidiBackend {
 public:
  std::vector<PortInfo> ListPorts() override;
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override;
};
