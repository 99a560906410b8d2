#pragma once

#include <memory>

#include "quenta/DialogWatch.h"
#include "transport/CQuentactrl1.h"
#include "transport/MidiLongOut.h"

// The scheduling control: a schedule, a real-time player and the MIDI output
// devices of this machine, with long-message output on the open device.
class QuentaControl : public CQuentactrl1, public MidiLongOut {};

// The control the program runs with: every output device found on this
// machine. Its events reach the dialog's thread through `watch`, which the
// control keeps for its lifetime.
std::unique_ptr<QuentaControl> MakeQuentaControl(std::unique_ptr<DialogWatch> watch);
