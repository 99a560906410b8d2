#pragma once

#include <functional>
#include <memory>

#include "transport/CQuentactrl1.h"
#include "transport/MidiLongOut.h"

// Hands a function to the dialog's thread, to run there in its event loop.
using PostToDialog = std::function<void(std::function<void()>)>;

// The scheduling control: a schedule, a real-time player and the MIDI output
// devices of this machine, with long-message output on the open device.
class QuentaControl : public CQuentactrl1, public MidiLongOut {};

// The control the program runs with: every output device found on this
// machine. Its events are posted to the dialog's thread through `post`.
std::unique_ptr<QuentaControl> MakeQuentaControl(PostToDialog post);
