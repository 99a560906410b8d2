#include "ui/commands/LoadCommand.h"

#include <filesystem>
#include <string>
#include <vector>

#include "import/Format.h"
#include "import/ReadSong.h"
#include "import/SongFile.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {

// Fills the device list from the control and keeps the user's choice when the
// number of devices has not changed. False when the control lists no device.
bool RefreshDevices(DialogContext& ctx, int notedCount, int notedSel, int16_t notedIndex) {
  DialogWindow& w = ctx.win;
  w.listReset(ids::kDevices);
  const int16_t n = ctx.ctl.GetDevCount();
  if (n < 1) return false;
  for (int16_t i = 0; i < n; ++i) {
    ctx.ctl.SetDevIndex(i);
    w.listAddString(ids::kDevices, ctx.ctl.GetDevName());
  }
  const int lines = w.listCount(ids::kDevices);
  if (lines >= 1 && lines == notedCount) {
    w.listSetCurSel(ids::kDevices, notedSel);
    ctx.ctl.SetDevIndex(notedIndex);
  } else {
    w.listSetCurSel(ids::kDevices, 0);
    ctx.ctl.SetDevIndex(0);
  }
  return true;
}

}  // namespace

void LoadCommand(DialogContext& ctx) {
  DialogWindow& w = ctx.win;
  SongFacts& song = ctx.state.song;
  EventList& events = ctx.state.events;

  const int notedCount = w.listCount(ids::kDevices);
  const int notedSel = w.listCurSel(ids::kDevices);
  const int16_t notedIndex = ctx.ctl.GetDevIndex();

  // The whole file is read and closed here; the reader works on its bytes.
  std::vector<uint8_t> bytes;
  if (!ReadSongFile(ctx.songPath, bytes)) {
    const std::string name = std::filesystem::path(ctx.songPath).filename().string();
    w.setText(ids::kStatus, Format("<%s> not found", name.c_str()));
    return;
  }
  const SongRead read = ReadSong(bytes, song, events, [&] {
    w.setText(ids::kDivision, Format("%03d", static_cast<int>(song.Division)));
    w.setRedraw(ids::kEvents, false);
    w.enable(ids::kEvents, false);
    w.enable(ids::kLoad, false);
  });
  w.setText(ids::kStatus, read.status);
  if (read.result == kSongNoMThd || read.result == kSongUnsupported) return;
  // Leave the dialog usable after a failed read too: show what was read and
  // let the user load again.
  w.setRedraw(ids::kEvents, true);
  w.enable(ids::kEvents, true);
  if (read.result != kSongLoaded) {
    w.enable(ids::kLoad, true);
    return;
  }
  w.setText(ids::kTimeSig, song.TimeSigTxt);
  w.setText(ids::kTempo, Format("%03d", static_cast<int>(song.TempoBpm)));
  w.setText(ids::kMsPerTick, Format("%0.6f", static_cast<double>(song.MsPerTick)));

  if (!RefreshDevices(ctx, notedCount, notedSel, notedIndex)) {
    w.enable(ids::kLoad, true);  // no device yet: the user may plug one in and load again
    return;
  }
  w.enable(ids::kQueue, true);
  w.enable(ids::kLoad, true);
}
