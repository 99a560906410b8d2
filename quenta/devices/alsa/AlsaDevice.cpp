#include "quenta/devices/alsa/AlsaDevice.h"

#include <alsa/asoundlib.h>

#include "quenta/devices/alsa/AlsaOutput.h"
#include "quenta/devices/alsa/AlsaPorts.h"

std::vector<PortInfo> AlsaBackend::ListPorts() {
  // A machine without a sequencer lists nothing (alsa-lib says why on stderr).
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) return {};
  std::vector<PortInfo> ports = ListAlsaPorts(seq, snd_seq_client_id(seq));
  if (snd_seq_close(seq) < 0) {
    // The list is made; a failing close leaves nothing to undo.
  }
  return ports;
}

std::unique_ptr<MidiOutput> AlsaBackend::Open(const PortInfo& port, std::string& error) {
  auto output = std::make_unique<AlsaOutput>();
  if (!output->Open(port, error)) return nullptr;
  return output;
}
