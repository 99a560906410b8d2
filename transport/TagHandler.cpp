#include "transport/TagHandler.h"

#include <cstdio>

#include "transport/SectionControlSender.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {
constexpr int32_t kTagCountBase = 1000;
constexpr int32_t kTempoCodeSpan = 500;  // codes 500 to 999 are tempo codes
constexpr int32_t kTempoNormal = 700;
constexpr int32_t kFirstMarker = 1;
constexpr int32_t kClickAbove = 4;

void ShowTempo(DialogWindow& w, int32_t count) {
  char text[32];
  if (count == kTempoNormal)
    std::snprintf(text, sizeof text, "<Normal>");
  else if (count > kTempoNormal)
    std::snprintf(text, sizeof text, "<+%03d>", static_cast<int>(count - kTempoNormal));
  else
    std::snprintf(text, sizeof text, "<-%03d>", static_cast<int>(kTempoNormal - count));
  w.setText(ids::kStatus, text);
}
}  // namespace

void HandleTagPlayed(DialogContext& ctx, int32_t tag) {
  const int32_t count = tag % kTagCountBase;
  const auto section = static_cast<int16_t>(tag / kTagCountBase);
  int16_t& prev = ctx.state.transport.PrevSection;

  const bool tempoTag = count / kTempoCodeSpan == 1;
  if (tempoTag) {
    ctx.ctl.SetTempoOfs(static_cast<int16_t>(count - kTempoNormal));
    ShowTempo(ctx.win, count);
  }

  // The first marker of a run forgets a section an earlier run left on.
  if (count == kFirstMarker) prev = -1;

  if (!tempoTag) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(count));
    ctx.win.setText(ids::kCount, text);
  }

  const bool clickDue = ctx.state.settings.ClickOn != 0 && count > kClickAbove;

  // Each section is held from its marker to the next tag: the old one goes
  // off before the new one comes on. A message that did not go out is not
  // repeated, so the results are not looked at.
  if (prev >= 0) {
    (void)SendYmSysEx(ctx, static_cast<uint8_t>(prev), 0);
    prev = -1;
  }
  if (section > 0) {
    (void)SendYmSysEx(ctx, static_cast<uint8_t>(section - 1), 1);
    prev = static_cast<int16_t>(section - 1);
  }

  if (clickDue && !tempoTag) ctx.clicker.ClickLeft();
}
