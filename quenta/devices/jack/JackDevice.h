#pragma once

#include <memory>

#include "quenta/MidiDevice.h"

// JACK MIDI, on libjack directly: every JACK MIDI input port, by its full
// name, through one long-lived client. Lists nothing when no JACK server
// runs; never starts one. No call made here waits for the server longer
// than 100 ms: a server that does not answer is absent for the listing (the
// ports last seen are shown) and failed for an open device.
class JackBackend : public MidiBackend {
 public:
  JackBackend();
  ~JackBackend() override;
  std::vector<PortInfo> ListPorts() override;
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
