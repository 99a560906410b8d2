#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fakes/FakeDialogWindow.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"
#include "ui/ProgramState.h"
#include "ui/commands/QueueCommand.h"

using Msg = RecordingQuenta::Msg;

// A dialog after a load of a 4/4 song at 120 beats per minute (500,000 us
// per quarter note), 480 ticks per quarter, one output device selected.
class CompileTest : public ::testing::Test {
 protected:
  CompileTest() {
    state.song.TempoUs = 500000;
    state.song.TempoBpm = 120;
    state.song.Division = 480;
    state.song.SoNoteDen = 4;
    state.song.MesuLen = 1920;
    win.listAddString(ids::kDevices, "Test Device");
    win.listSetCurSel(ids::kDevices, 0);
    win.setText(ids::kFx, "0");
    win.enable(ids::kQueue, true);
  }

  // Adds one event line as the event list writes it.
  void Line(long tick, int kind, int v1, int v2, int channel) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%06ld:%d:%03d;%03d;%02d;", tick, kind, v1, v2, channel);
    state.events.add(buf);
  }
  void Marker(long tick, int key, int velocity = 100) { Line(tick, 3, key, velocity, 10); }

  // Queue with ItemCount matching the list.
  void Queue() {
    state.song.ItemCount = state.events.count();
    QueueCommand(ctx);
  }

  // The messages of the event lines: everything queued before the clock.
  std::vector<Msg> LineMsgs() const {
    std::vector<Msg> out;
    for (const Msg& m : ctl.queued) {
      if (m.status == 0xF8) break;
      out.push_back(m);
    }
    return out;
  }
  std::vector<Msg> WithStatus(int16_t status) const {
    std::vector<Msg> out;
    for (const Msg& m : ctl.queued)
      if (m.status == status) out.push_back(m);
    return out;
  }
  std::string Status() const { return win.text(ids::kStatus); }

  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  DialogContext ctx{win, ctl, state, longOut, clicker};
};
