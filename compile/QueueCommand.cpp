#include "compile/QueueCommand.h"

#include <cstdio>
#include <string>

#include "compile/ClockAndClosing.h"
#include "compile/CompilerState.h"
#include "compile/CompilerTexts.h"
#include "compile/KeyboardSetUp.h"
#include "compile/LineLoop.h"
#include "compile/TimeBase.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {

std::string TextFor(CompileResult r) {
  switch (r) {
    case CompileResult::BadItem:
      return compiler_text::kBadItem;
    case CompileResult::BadKind:
      return compiler_text::kBadKind;
    case CompileResult::TooManyMarkers:
      return compiler_text::kTooManyMarkers;
    case CompileResult::BadDrumData: {
      char buf[32];
      std::snprintf(buf, sizeof buf, compiler_text::kBadDrumDataFormat, 1);
      return buf;
    }
    case CompileResult::Ok:
      break;
  }
  return {};
}

// Opens the chosen device afresh (which empties the schedule), locks the
// dialog for the command and resets the per-command state.
void Prepare(DialogContext& ctx) {
  ProgramState& st = ctx.state;
  ComputeTimeBase(st.song, st.compiler);
  st.song.MsPerTick = st.compiler.MsPerTick;

  const int row = ctx.win.listCurSel(ids::kDevices);
  st.transport.PlayDevNo = row;
  ctx.ctl.SetDevIndex(static_cast<int16_t>(row));
  ctx.ctl.StopPlay();
  ctx.ctl.CloseDev();
  ctx.ctl.OpenDev();
  st.transport.OutDevHandle = ctx.ctl.GetDevHandle();

  ctx.win.enable(ids::kLoad, false);
  ctx.win.enable(ids::kQueue, false);
  ctx.win.enable(ids::kStop, true);
  ctx.win.enable(ids::kQuit, false);
  ctx.win.setText(ids::kStatus, compiler_text::kBusy);

  // Fresh marker state; the time base computed above stays.
  CompilerState& cs = st.compiler;
  const CompilerState fresh;
  cs.LastTime = 0;
  cs.MsTagCount = fresh.MsTagCount;
  cs.Started = fresh.Started;
  cs.PreStartCount = fresh.PreStartCount;
  cs.MainNo = fresh.MainNo;
  cs.FillToggle = fresh.FillToggle;
  cs.YmMainSection = fresh.YmMainSection;
  cs.MainPc = fresh.MainPc;
  cs.StartPos.clear();

  ctx.ctl.SetTempoOfs(0);
}

// Korg Fill and the Fx digit are performance settings taken from their
// controls when Queue runs, as the compiler reads only the settings.
void TakeKorgControls(DialogContext& ctx) {
  PerformanceSettings& s = ctx.state.settings;
  s.KorgFillOn = ctx.win.isChecked(ids::kKorgFill);
  s.FxNo = ReadFxNumber(ctx.win.text(ids::kFx).c_str());
}

// A Korg set-up sends a larger Fx number as the highest digit, and the box
// shows the digit that went out.
void ShowFxSent(DialogContext& ctx) {
  const PerformanceSettings& s = ctx.state.settings;
  if (s.brand == Brand::Korg && s.FxNo > kMaxFx) ctx.win.setText(ids::kFx, std::to_string(kMaxFx));
}

void ShowReady(DialogContext& ctx) {
  DialogWindow& w = ctx.win;
  w.setText(ids::kStatus, compiler_text::kReady);
  w.enable(ids::kStart, true);
  w.setFocus(ids::kStart);
  w.enable(ids::kStop, true);
  w.enable(ids::kRoland, false);
  w.enable(ids::kYamaha, false);
  w.enable(ids::kKorg, false);
  w.enable(ids::kKorgFill, false);
}

}  // namespace

void QueueCommand(DialogContext& ctx) {
  // Without a tempo, a division and a measure no time can be computed:
  // refuse before the device or any button is touched.
  if (!SongCanBeTimed(ctx.state.song)) {
    ctx.win.setText(ids::kStatus, compiler_text::kUntimeable);
    return;
  }
  Prepare(ctx);
  TakeKorgControls(ctx);

  const CompileResult r = CompileEventLines(ctx);
  if (r != CompileResult::Ok) {
    ctx.win.setText(ids::kStatus, TextFor(r));
    return;
  }

  QueueClockAndClosing(ctx);
  SendKeyboardSetUp(ctx.ctl, ctx.state.settings);
  ShowFxSent(ctx);
  ShowReady(ctx);
}
