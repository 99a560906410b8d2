// What the window asks of the prepare library: opening a song or a song
// folder, the refusals in the command line's words, saving what the command
// line writes, and reopening a saved folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "prepare/PrepareFile.h"
#include "prepare/ReadInput.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestFile.h"
#include "prepare/window/model/SongFolder.h"
#include "prepare/window/model/SongSession.h"
#include "tests/prepare/StructuredSongs.h"
#include "tests/prepwindow/SongFiles.h"

namespace {

namespace fs = std::filesystem;
using prepwin::OpenedSong;

std::string PlanText(const std::vector<prepwin::LaneEntry>& lane) {
  prepwin::PlanEdit edit;
  edit.Reset(lane, 499);
  return edit.Text();
}

TEST(SongSession, OpensASongWithItsSuggestion) {
  TempFolder dir;
  const StructuredSong s = MakeStructuredSong("intro:4,A:8+fill,B:8,A:8,ending:4");
  const std::string path = dir.Write("song.mid", s.bytes);
  OpenedSong song;
  std::string error;
  ASSERT_EQ(prepwin::OpenSong(path, song, error), 0) << error;

  prep::Suggestion cli;
  ASSERT_EQ(prep::SuggestFile(path, cli, error), 0) << error;
  EXPECT_EQ(PlanText(song.plan), prep::SectionsText(cli));
  EXPECT_EQ(song.planFrom, "the suggestion");
  ASSERT_FALSE(song.plan.empty());
  EXPECT_EQ(song.plan.front().why, cli.sections.front().why);
  EXPECT_EQ(song.check.refusal, "");
  EXPECT_EQ(song.measures, s.measures);
  EXPECT_EQ(song.check.measures, s.measures);
  EXPECT_TRUE(song.folder.empty());
  // Piano, bass and the rest: one row a channel that plays, drums among them.
  ASSERT_GE(song.sketch.parts.size(), 2u);
  EXPECT_EQ(song.sketch.parts.back().channel, 10);
  EXPECT_EQ(song.sketch.parts.back().Label(), "Ch 10 \u00b7 Drums");
}

TEST(SongSession, OpensOnTheBarLinesTheMusicHas) {
  // A real song whose first measure is silent: the music's measure 1 is the
  // file's measure 2, and the window opens there, as --pickup auto puts it.
  const std::string path = std::string(std::getenv("VOLBREN_CORPUS")) + "/midifile-ts/song.mid";
  OpenedSong song;
  std::string error;
  ASSERT_EQ(prepwin::OpenSong(path, song, error), 0) << error;
  EXPECT_TRUE(song.foundSure);
  EXPECT_EQ(song.grid.pickupBeats, 4);
  EXPECT_EQ(song.grid, song.found);
  EXPECT_EQ(song.bars.firstBar, 1920u);
  prep::Suggestion cli;
  prep::PlanGridAsk ask;
  ask.pickupBeats = 4;
  ASSERT_EQ(prep::SuggestFile(path, cli, error, ask), 0) << error;
  EXPECT_EQ(PlanText(song.plan), prep::SectionsText(cli));
  EXPECT_EQ(song.check.refusal, "");

  // The demo song's own markers stand on the file's bar lines: they stay.
  ASSERT_EQ(prepwin::OpenSong(VOLBREN_DEMO_SONG, song, error), 0) << error;
  EXPECT_TRUE(song.foundSure);
  EXPECT_EQ(song.grid, prepwin::GridChoice{});
  EXPECT_EQ(song.bars.firstBar, 0u);
}

// Each refusal of volbren-prepare, and the same words in the window.
TEST(SongSession, RefusesInTheCommandLinesWords) {
  TempFolder dir;
  const Bytes meter44 = {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
  const Bytes meter34 = {0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8};
  struct Case {
    const char* what;
    Bytes bytes;
    bool opens;  // the window shows the song, with the refusal
  };
  const Case cases[] = {
      {"no notes", Song({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}), true},
      {"drums only", Song({Quarters(16, 10, 36)}), true},
      {"a meter change", Song({Cat({meter44, Quarters(8, 1, 60), meter34, Quarters(8, 1, 62)})}),
       true},
      {"a 5/4 song", Song({Cat({{0x00, 0xFF, 0x58, 0x04, 5, 2, 24, 8}, Quarters(20, 1, 60)})}),
       true},
      {"no MIDI file", Bytes{'R', 'I', 'F', 'F', 1, 2, 3}, false},
      {"a damaged gzip file", Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("song.mid", c.bytes);
    std::vector<std::string> report;
    std::string cli;
    ASSERT_NE(prep::PrepareFile(path, dir / "Output.mid", {}, report, cli), 0) << c.what;

    OpenedSong song;
    std::string error;
    const int rc = prepwin::OpenSong(path, song, error);
    EXPECT_EQ(rc == 0, c.opens) << c.what << ": " << error;
    const std::string said = rc == 0 ? path + ": " + song.check.refusal : error;
    EXPECT_EQ(said, cli) << c.what;
  }
}

TEST(SongSession, SavesWhatTheCommandLineWritesAndReopens) {
  TempFolder dir;
  // A pickup of one beat: the song's first measure starts on beat 4.
  const StructuredSong s = MakeStructuredSong("intro:4,A:8,B:8,A:8,ending:4");
  prep::MidiSong parsed;
  std::string error;
  const std::string path = dir.Write("my song.mid", s.bytes);
  OpenedSong song;
  ASSERT_EQ(prepwin::OpenSong(path, song, error), 0) << error;

  prepwin::GridChoice grid;
  grid.pickupBeats = 1;
  grid.meter = prep::Meter{4, 2};
  std::vector<prepwin::LaneEntry> plan = {
      {1, 53, "opening", ""}, {5, 57, "", "set by hand"}, {21, 54, "", ""}};
  const std::string folder = dir / "stage/tonight";
  std::vector<std::string> report;
  ASSERT_EQ(prepwin::SaveSong(song.path, song.stamp, folder, grid, plan, report, error), 0)
      << error;
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back().rfind("wrote " + folder + "/Output.mid", 0), 0u) << report.back();

  // The command written into the plan file, run by the real command line,
  // writes the same bytes.
  const std::string text = [&] {
    const std::vector<uint8_t> b = FileBytes(folder + "/sections.txt");
    return std::string(b.begin(), b.end());
  }();
  const std::string head = "# prepare again with: ";
  const auto at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  std::string command = text.substr(at + head.size(), text.find('\n', at) - at - head.size());
  ASSERT_EQ(command.rfind("volbren-prepare ", 0), 0u) << command;
  command = std::string(VOLBREN_PREPARE_PROGRAM) + command.substr(15) + " -o again.mid";
  ASSERT_EQ(std::system(("cd '" + folder + "' && " + command + " >/dev/null").c_str()), 0)
      << command;
  EXPECT_EQ(FileBytes(folder + "/Output.mid"), FileBytes(folder + "/again.mid"));

  // Opening the folder, or its Output.mid, restores the plan and the grid.
  for (const std::string& again : {folder, folder + "/Output.mid"}) {
    OpenedSong reopened;
    ASSERT_EQ(prepwin::OpenSong(again, reopened, error), 0) << error;
    EXPECT_EQ(reopened.path, fs::absolute(path).string());
    EXPECT_EQ(reopened.folder, folder);
    EXPECT_EQ(reopened.grid, grid);
    EXPECT_EQ(PlanText(reopened.plan), "1:intro,5:A,21:ending");
    EXPECT_EQ(reopened.plan[0].why, "opening");
    EXPECT_EQ(reopened.plan[1].why, "set by hand");
  }
}

TEST(SongSession, KeepsThePerformerFromSavingAnotherSong) {
  TempFolder dir;
  const std::string path = dir.Write("song.mid", MakeStructuredSong("A:8,B:8").bytes);
  OpenedSong song;
  std::string error;
  ASSERT_EQ(prepwin::OpenSong(path, song, error), 0) << error;
  std::vector<std::string> report;

  // Into the folder the song itself is the Output.mid of.
  const std::string own = dir.Write("Output.mid", MakeStructuredSong("A:8,B:8").bytes);
  OpenedSong prepared;
  ASSERT_EQ(prepwin::OpenSong(own, prepared, error), 0) << error;
  EXPECT_EQ(prepwin::SaveSong(own, prepared.stamp, dir.path(), {}, prepared.plan, report, error),
            1);
  EXPECT_EQ(error, "the song itself is " + dir.path() + "/Output.mid: save into another folder");

  // A song file changed on disk since it was opened.
  dir.Write("song.mid", MakeStructuredSong("A:8,B:8,C:8").bytes);
  EXPECT_EQ(prepwin::SaveSong(path, song.stamp, dir / "out", {}, song.plan, report, error), 1);
  EXPECT_EQ(error, path + " has changed since it was opened: open it again");
  EXPECT_FALSE(fs::exists(dir / "out/Output.mid"));
}

TEST(SongSession, AFolderWithoutItsSongOpensItsOutput) {
  TempFolder dir;
  OpenedSong song;
  std::string error;
  EXPECT_EQ(prepwin::OpenSong(dir.path(), song, error), 1);
  EXPECT_EQ(error, "no song in " + dir.path() + ": it holds neither sections.txt nor Output.mid");

  // The demo song: a prepared song with its own markers.
  const std::string demo = dir.Write("Output.mid", FileBytes(VOLBREN_DEMO_SONG));
  prepwin::FolderPlan kept;
  kept.song = dir / "gone.mid";
  kept.plan = {{1, 57, "", ""}};
  ASSERT_EQ(prepwin::WriteFolderPlan(dir.path(), kept, error), 0) << error;
  ASSERT_EQ(prepwin::OpenSong(dir.path(), song, error), 0) << error;
  EXPECT_EQ(song.path, demo);
  EXPECT_EQ(PlanText(song.plan),
            "3:intro,5:A,8:fill,9:B,12:fill,13:C,15:break,16:D,19:fill,20:ending");
  EXPECT_EQ(song.planFrom, "the song " + kept.song +
                               " named in sections.txt is missing; opened Output.mid; the plan is "
                               "the song's own markers (1 after its last measure left out)");
}

}  // namespace
