#include "ui/commands/QueueCommand.h"

#include <string>

#include "compile/Compiler.h"
#include "compile/CompilerTexts.h"
#include "compile/KeyboardSetUp.h"
#include "compile/TimeBase.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {

// Opens the chosen device afresh (which empties the schedule) and locks the
// dialog for the command.
void OpenDevice(DialogContext& ctx) {
  const int row = ctx.win.listCurSel(ids::kDevices);
  ctx.state.transport.PlayDevNo = row;
  ctx.ctl.SetDevIndex(static_cast<int16_t>(row));
  ctx.ctl.StopPlay();
  ctx.ctl.CloseDev();
  ctx.ctl.OpenDev();
  ctx.state.transport.OutDevHandle = ctx.ctl.GetDevHandle();

  ctx.win.enable(ids::kLoad, false);
  ctx.win.enable(ids::kQueue, false);
  ctx.win.enable(ids::kStop, true);
  ctx.win.enable(ids::kQuit, false);
  ctx.win.setText(ids::kStatus, compiler_text::kBusy);
}

// Korg Fill and the Fx digit are performance settings taken from their
// controls when Queue runs: neither sends a command of its own, and the
// compiler reads only the settings.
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
  ProgramState& st = ctx.state;
  // Without a tempo, a division and a measure no time can be computed:
  // refuse before the device or any button is touched.
  if (!SongCanBeTimed(st.song)) {
    ctx.win.setText(ids::kStatus, compiler_text::kUntimeable);
    return;
  }
  BeginCompile(st.song, st.compiler);
  OpenDevice(ctx);
  TakeKorgControls(ctx);
  ctx.ctl.SetTempoOfs(0);

  const Result compiled = CompileSchedule({st.events, st.song, st.settings, st.compiler, ctx.ctl});
  if (!compiled.ok) {
    ctx.win.setText(ids::kStatus, compiled.text);
    return;
  }
  ShowFxSent(ctx);
  ShowReady(ctx);
}
