#pragma once

#include <gtest/gtest.h>

#include "tests/fakes/FakeDialogWindow.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ControlIds.h"

// The main dialog opened on fakes: an in-memory window, a recording control,
// recording outputs and fresh program state.
struct OpenedDialog : ::testing::Test {
  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  CVolbrenDlg dlg{DialogContext{win, ctl, state, longOut, clicker}};

  void SetUp() override { dlg.OnInitDialog(); }

  // A user's click on a radio button: the platform checks it, then the command.
  void clickRadio(int id) {
    win.userClickRadio(id);
    dlg.OnCommand(id);
  }
};
