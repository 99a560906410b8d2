#pragma once

#include "quenta/MidiDevice.h"

// JACK MIDI, on libjack directly: every JACK MIDI input port, by its full
// name. Lists nothing when no JACK server runs; never starts one.
class JackBackend : public MidiBackend {
 public:
  JackBackend();
  std::vector<PortInfo> ListPorts() override;
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override;
};
