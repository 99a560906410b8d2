// The suggested section plan on real songs that people labelled by hand: a
// folder of MIDI files (midi/ID.mid) with two labellings each (truth/ID.json),
// read by path and never copied. Prints, for section starts at the exact
// measure and within one, recall, precision and F, the letter agreement
// (bench/prepare/PlanScore.h says how each is counted) and the songs given
// the plain plan; beside them a start every 4 and every 8 measures from the
// first labelled section, the second labelling against the first, and the
// suggestion on the songs of even and of odd number apart. Each song is
// measured on its file's own bar grid, as the labels count it.
//
// Usage: bench_suggest_real [-v] [--no-names] [FOLDER]
//   FOLDER      default ../shared/realsongs beside the source tree
//   -v          prints each song's true plan and the suggestion
//   --no-names  reads the songs without their track names, so that the
//               analysis finds the tune by itself
// Exits 77 (skipped) when the folder is not there; 1 when F at the exact
// measure is below 0.7 or more than one song in ten gets the plain plan.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/prepare/PlanScore.h"
#include "bench/prepare/TruthFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SectionPlan.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestPlan.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool verbose = false, noNames = false;
  fs::path folder = fs::path(VOLBREN_SOURCE_DIR).parent_path() / "shared" / "realsongs";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-v")
      verbose = true;
    else if (a == "--no-names")
      noNames = true;
    else
      folder = a;
  }
  if (!fs::is_directory(folder / "truth") || !fs::is_directory(folder / "midi")) {
    std::printf("real songs: %s not found, skipped\n", folder.string().c_str());
    return 77;
  }
  std::vector<fs::path> truths;
  for (const auto& e : fs::directory_iterator(folder / "truth"))
    if (e.path().extension() == ".json") truths.push_back(e.path());
  std::sort(truths.begin(), truths.end());

  SetFigures figures;
  PlanScore people;
  // Odd and even song numbers apart: a change that helps only one half is
  // fitted to its songs.
  PlanScore halves[2];
  double slowestMs = 0, totalMs = 0;
  for (const fs::path& tp : truths) {
    Truth truth;
    std::string error;
    if (ReadTruth(tp.string(), truth, error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    const fs::path midi = folder / "midi" / (tp.stem().string() + ".mid");
    prep::MidiSong song;
    if (prep::ReadInputSong(midi.string(), song, error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    if (noNames)
      for (prep::MidiTrack& t : song.tracks)
        for (prep::MidiEvent& e : t.events)
          if (e.status == 0xFF && e.data1 == 0x03) e.data1 = 0x01;  // a plain text event
    const double t0 = WallSeconds();
    const prep::Suggestion s = prep::SuggestPlan(song, prep::FindBarGrid(song));
    const double ms = (WallSeconds() - t0) * 1000;
    slowestMs = std::max(slowestMs, ms);
    totalMs += ms;
    figures.Add(tp.stem().string(), truth, s, verbose);
    halves[std::stoi(tp.stem().string()) % 2].Add(truth.sections, SectionsOf(prep::SectionsText(s)),
                                                  truth.totalMeasures);
    if (!truth.alternative.empty())
      people.Add(truth.sections, truth.alternative, truth.totalMeasures);
  }
  const int songs = figures.found.songs;
  std::printf("real songs: %d from %s%s\n", songs, folder.string().c_str(),
              noNames ? ", track names left out" : "");
  figures.Print();
  std::printf("%s\n", ScoreRow("second labelling", people).c_str());
  std::printf("%s\n", ScoreRow("suggested, even ids", halves[0]).c_str());
  std::printf("%s\n", ScoreRow("suggested, odd ids", halves[1]).c_str());
  std::printf("  analysis: %.1f ms a song on average, %.1f ms the slowest\n", totalMs / songs,
              slowestMs);
  std::printf("  goal: F at the exact measure at least 0.70, at most one song in ten plain\n");
  return BenchExitCode(figures.found.F(false) >= 0.7 && figures.plain * 10 <= songs &&
                       figures.unusable == 0);
}
