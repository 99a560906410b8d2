#include "import/LoadCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "import/ByteSource.h"
#include "import/SmfReader.h"
#include "import/SongFile.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"

namespace {

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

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
  ByteSource src(bytes);
  SmfReader reader(src, src.size(), song, events);

  if (!reader.FindMThd()) {
    w.setText(ids::kStatus, "No MThd Found");
    return;
  }
  reader.GetDivision();
  if (song.SmfFormat != 1) {
    w.setText(ids::kStatus,
              Format("Unsupported input MIDI file <Ft=%d>", static_cast<int>(song.SmfFormat)));
    return;
  }
  w.setText(ids::kDivision, Format("%03d", static_cast<int>(song.Division)));

  events.clear();
  w.setRedraw(ids::kEvents, false);
  w.enable(ids::kEvents, false);
  w.enable(ids::kLoad, false);

  std::string message;
  if (reader.ReadTracks(message) != 0) {
    w.setText(ids::kStatus, message);
    // Leave the dialog usable: show what was read and let the user load again.
    w.setRedraw(ids::kEvents, true);
    w.enable(ids::kEvents, true);
    w.enable(ids::kLoad, true);
    return;
  }
  w.setRedraw(ids::kEvents, true);
  w.enable(ids::kEvents, true);

  song.ItemCount = events.count();
  w.setText(ids::kStatus, Format("%d items loaded, SoNoteDen=%d(%d), MesuLen=%d",
                                 static_cast<int>(song.ItemCount), static_cast<int>(song.SoNoteDen),
                                 static_cast<int>(song.Sig34On), static_cast<int>(song.MesuLen)));
  w.setText(ids::kTimeSig, song.TimeSigTxt);
  w.setText(ids::kTempo, Format("%03d", static_cast<int>(song.TempoBpm)));
  // Division 0 has no finite milliseconds per tick: 0 stands for "unknown",
  // and the Queue command refuses such a song.
  song.MsPerTick = song.Division == 0
                       ? 0.0f
                       : static_cast<float>(static_cast<double>(song.TempoUs) / 1000.0 /
                                            static_cast<double>(song.Division));
  w.setText(ids::kMsPerTick, Format("%0.6f", static_cast<double>(song.MsPerTick)));

  if (!RefreshDevices(ctx, notedCount, notedSel, notedIndex)) {
    w.enable(ids::kLoad, true);  // no device yet: the user may plug one in and load again
    return;
  }
  w.enable(ids::kQueue, true);
  w.enable(ids::kLoad, true);
}
