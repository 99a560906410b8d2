#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fakes/FakeDialogWindow.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "ui/ControlIds.h"
#include "ui/DialogContext.h"
#include "ui/commands/LoadCommand.h"

namespace {

// The demo song kept in examples/ loads, and its markers walk one per measure.
TEST(DemoSong, LoadsWithOneMarkerPerMeasure) {
  const std::string path = VOLBREN_DEMO_SONG;
  ASSERT_TRUE(std::filesystem::exists(path));
  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  DialogContext ctx{win, ctl, state, longOut, clicker, path};
  LoadCommand(ctx);

  const SongFacts& song = state.song;
  EXPECT_EQ(win.text(ids::kStatus),
            std::to_string(song.ItemCount) + " items loaded, SoNoteDen=4(0), MesuLen=1920");
  EXPECT_EQ(win.text(ids::kTimeSig), "4/4");
  EXPECT_EQ(win.text(ids::kTempo), "120");
  EXPECT_EQ(win.text(ids::kDivision), "480");
  EXPECT_TRUE(win.isEnabled(ids::kQueue));

  // Marker note ons: channel 10, keys 51 to 62, one at the start of each measure.
  int markers = 0;
  int lastMarkerKey = 0;
  for (int i = 0; i < state.events.count(); ++i) {
    const std::string line(state.events.line(i));
    if (line.substr(7, 2) != "3:" || line.substr(17, 2) != "10") continue;
    const int tick = std::stoi(line.substr(0, 6));
    lastMarkerKey = std::stoi(line.substr(9, 3));
    EXPECT_EQ(tick, markers * 1920) << line;
    EXPECT_GE(lastMarkerKey, 51) << line;
    EXPECT_LE(lastMarkerKey, 62) << line;
    ++markers;
  }
  EXPECT_GE(markers, 20);
  EXPECT_EQ(lastMarkerKey, 51);  // the song ends with the stop marker
  const double seconds = markers * 1920 * (song.TempoUs / 1e6) / song.Division;
  EXPECT_GE(seconds, 40.0);
  EXPECT_LE(seconds, 60.0);
}

}  // namespace
