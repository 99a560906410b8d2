#pragma once

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "quenta/MidiDevice.h"

// Every sequencer port that takes subscribed writes, except the system's and
// `self`'s: "client:port (24:0)", with the address also as the port's key.
std::vector<PortInfo> ListAlsaPorts(snd_seq_t* seq, int self);

// The name ListAlsaPorts gives the port at client:port now; empty when there
// is none.
std::string AlsaPortNameAt(snd_seq_t* seq, int client, int port);

// "24:0" into its numbers; false when it is not an address.
bool ParseAlsaAddress(const std::string& text, int& client, int& port);
