#pragma once

#include <string>

#include "transport/CQuentactrl1.h"
#include "transport/LeftClicker.h"
#include "transport/MidiLongOut.h"
#include "ui/DialogWindow.h"
#include "ui/ProgramState.h"

// Everything a command handler works on: the window's controls, the
// scheduling control, the program's state and the platform's outputs.
struct DialogContext {
  DialogWindow& win;
  CQuentactrl1& ctl;
  ProgramState& state;
  MidiLongOut& longOut;
  LeftClicker& clicker;
  std::string songPath = "Output.mid";  // in the working directory
};
