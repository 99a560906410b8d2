#include "ui/commands/StartStop.h"

#include "import/Format.h"
#include "transport/StopAndSilence.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {
constexpr int kCountInSeconds = 5;
constexpr int kTickMs = 1000;
}  // namespace

void StartCommand(DialogContext& ctx) {
  DialogWindow& w = ctx.win;
  w.enable(ids::kStart, false);
  w.enable(ids::kStop, true);
  w.setFocus(ids::kStop);
  w.setText(ids::kStatus, "...");
  ctx.state.transport.CountIn = kCountInSeconds;
  w.startTimer(ids::kTimerCountIn, kTickMs);
}

void CountInTick(DialogContext& ctx) {
  TransportState& t = ctx.state.transport;
  if (t.CountIn != 0) {
    ctx.win.setText(ids::kCount, Format(".%d.", static_cast<int>(t.CountIn)));
    --t.CountIn;
    return;
  }
  ctx.win.killTimer(ids::kTimerCountIn);
  ctx.win.setText(ids::kCount, ".0.");
  ctx.ctl.Play();
}

void StopCommand(DialogContext& ctx) {
  DialogWindow& w = ctx.win;
  w.killTimer(ids::kTimerCountIn);
  StopAndSilence(ctx.ctl, static_cast<int16_t>(ctx.state.transport.PlayDevNo));

  w.enable(ids::kStop, false);
  w.enable(ids::kQueue, true);
  w.enable(ids::kLoad, true);
  w.setFocus(ids::kQueue);
  w.enable(ids::kQuit, true);
  w.enable(ids::kStart, false);
  for (int id : {ids::kRoland, ids::kYamaha, ids::kKorg, ids::kKorgFill}) w.enable(id, true);
  w.setText(ids::kStatus, ".x.");
}

void ErrorReport(DialogContext& ctx) {
  ctx.win.setText(ids::kStatus, "ErrorQuentactrl1");
}
