// Every suggested plan through the whole program: prepared with it, the song
// loads with "Load Output.mid" and queues to "Ready" for each keyboard family.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "prepare/PrepareSong.h"
#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestPlan.h"
#include "tests/compile/CompileFixture.h"
#include "tests/prepare/StructuredSongs.h"
#include "ui/commands/LoadCommand.h"

namespace {

namespace fs = std::filesystem;

class SuggestedPlanSchedule : public CompileTest {
 protected:
  SuggestedPlanSchedule()
      : dir_(fs::temp_directory_path() / ("volbren-suggest-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~SuggestedPlanSchedule() override { fs::remove_all(dir_); }

  // Suggests, prepares, loads and queues; returns the status line.
  std::string Run(const StructuredSong& in, Brand brand) {
    prep::MidiSong song;
    std::string error;
    if (prep::ParseSmf(in.bytes, song, error) != 0) return "parse: " + error;
    const prep::Suggestion s = prep::SuggestPlan(song, prep::FindBarGrid(song));
    prep::PrepareOptions options;
    options.plan = s.Plan();
    if (options.plan.empty()) return "no plan";
    std::vector<uint8_t> out;
    prep::PrepareReport rep;
    if (prep::PrepareSong(song, options, out, rep, error) != 0) return "prepare: " + error;
    const std::string path = (dir_ / "Output.mid").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    ctx.songPath = path;
    state.settings.brand = brand;
    ctl.queued.clear();
    win.enable(ids::kQueue, true);
    LoadCommand(ctx);
    if (Status().find("items loaded") == std::string::npos) return "load: " + Status();
    QueueCommand(ctx);
    // One marker a measure, and one MIDI start, before the first section.
    int markers = 0;
    for (const Msg& m : LineMsgs()) markers += m.tag % 1000 != 0;
    if (markers != rep.markers) return "markers: " + std::to_string(markers);
    if (WithStatus(0xFA).size() != 1) return "starts: " + std::to_string(WithStatus(0xFA).size());
    return Status();
  }

  fs::path dir_;
};

TEST_F(SuggestedPlanSchedule, EverySuggestedPlanQueuesForEachFamily) {
  // A loop longer than the markers reach: its ending is left out.
  std::vector<StructuredSong> songs = {MakeThroughComposed(40), MakeOneLoop(32), MakeOneLoop(6),
                                       MakeOneLoop(520)};
  for (const StructuredCase& c : StructuredCases())
    songs.push_back(MakeStructuredSong(c.layout, c.numerator, c.denominator, 3, c.drums));
  for (const StructuredSong& song : songs)
    for (Brand brand : {Brand::Roland, Brand::Korg, Brand::Yamaha})
      EXPECT_EQ(Run(song, brand), "Ready") << song.layout << " brand " << static_cast<int>(brand);
}

}  // namespace
