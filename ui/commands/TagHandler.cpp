#include "ui/commands/TagHandler.h"

#include "import/Format.h"
#include "transport/PlayTag.h"
#include "transport/SectionControlSender.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {
constexpr int32_t kFirstMarker = 1;
constexpr int32_t kClickAbove = 4;

void ShowTempo(DialogWindow& w, int32_t percent) {
  if (percent == 0)
    w.setText(ids::kStatus, "<Normal>");
  else if (percent > 0)
    w.setText(ids::kStatus, Format("<+%03d>", static_cast<int>(percent)));
  else
    w.setText(ids::kStatus, Format("<-%03d>", static_cast<int>(-percent)));
}

// Called only from inside the control's OnTagPlayed: there the offset counts
// from the tag's own due time, so the handler's own delay does not shift the
// rest of the song.
void RetempoFromPlayedTag(CQuentactrl1& ctl, int32_t percent) {
  ctl.SetTempoOfs(static_cast<int16_t>(percent));
}
}  // namespace

int SendYmSysEx(DialogContext& ctx, uint8_t ss, int on) {
  if (ctx.state.settings.brand != Brand::Yamaha) return ymsysex::kSent;
  return SendSectionControl(ctx.longOut, ctx.state.section, ctx.state.transport.OutDevHandle, ss,
                            on);
}

void HandleTagPlayed(DialogContext& ctx, int32_t tag) {
  const playtag::Decoded played = playtag::Decode(tag);
  const int32_t count = played.count;
  int16_t& prev = ctx.state.transport.PrevSection;

  const bool tempoTag = played.tempo;
  if (tempoTag) {
    RetempoFromPlayedTag(ctx.ctl, played.tempoPercent);
    ShowTempo(ctx.win, played.tempoPercent);
  }

  // The first marker of a run forgets a section an earlier run left on.
  if (count == kFirstMarker) prev = -1;

  if (!tempoTag) {
    ctx.win.setText(ids::kCount, Format("%03d", static_cast<int>(count)));
  }

  const bool clickDue = ctx.state.settings.ClickOn != 0 && count > kClickAbove;

  // Each section is held from its marker to the next tag: the old one goes
  // off before the new one comes on. A message that did not go out is not
  // repeated, so the results are not looked at.
  if (prev >= 0) {
    (void)SendYmSysEx(ctx, static_cast<uint8_t>(prev), 0);
    prev = -1;
  }
  if (played.section >= 0) {
    (void)SendYmSysEx(ctx, static_cast<uint8_t>(played.section), 1);
    prev = static_cast<int16_t>(played.section);
  }

  if (clickDue && !tempoTag) ctx.clicker.ClickLeft();
}
