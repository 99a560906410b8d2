// The suggested section plan on real songs that people labelled by hand: a
// folder of MIDI files (midi/ID.mid) with two labellings each (truth/ID.json),
// read by path and never copied. Prints, for section starts at the exact
// measure and within one, recall, precision and F, the letter agreement
// (bench/prepare/PlanScore.h says how each is counted) and the songs given
// the plain plan; beside them a start every 4 and every 8 measures from the
// first labelled section, and the second labelling against the first. Each
// song is measured on its file's own bar grid, as the labels count it.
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

namespace {

std::string Text(const std::vector<TruthSection>& s) {
  std::string out;
  for (const TruthSection& x : s)
    out += (out.empty() ? "" : ",") + std::to_string(x.measure) + ":" + x.label;
  return out;
}

}  // namespace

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

  PlanScore found, every4, every8, people;
  int plain = 0, unusable = 0;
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
    const std::vector<TruthSection> suggested = SectionsOf(prep::SectionsText(s));
    const int n = truth.totalMeasures;
    found.Add(truth.sections, suggested, n);
    every4.Add(truth.sections, EveryNMeasures(truth.sections.front().measure, n, 4), n);
    every8.Add(truth.sections, EveryNMeasures(truth.sections.front().measure, n, 8), n);
    if (!truth.alternative.empty()) people.Add(truth.sections, truth.alternative, n);
    plain += s.plain;
    // Every suggestion must be a plan --sections takes.
    std::vector<prep::PlanEntry> entries;
    std::string why;
    if (prep::ParsePlan(prep::SectionsText(s), entries, why) != 0) {
      ++unusable;
      std::printf("%s: the suggestion is no plan: %s\n", tp.stem().string().c_str(), why.c_str());
    }
    if (verbose) {
      PlanScore one;
      one.Add(truth.sections, suggested, n);
      std::printf("%s  F %.2f letters %.2f%s\n  true      %s\n  suggested %s\n",
                  tp.stem().string().c_str(), one.F(false), one.Letters(),
                  s.plain ? "  (plain)" : "", Text(truth.sections).c_str(),
                  prep::SectionsText(s).c_str());
    }
  }
  const int songs = found.songs;
  std::printf("real songs: %d from %s%s\n", songs, folder.string().c_str(),
              noNames ? ", track names left out" : "");
  std::printf("%s\n", ScoreHeading().c_str());
  char extra[100];
  std::snprintf(extra, sizeof extra, "plain plan %d of %d, no plan %d", plain, songs, unusable);
  std::printf("%s\n", ScoreRow("suggested", found, extra).c_str());
  std::printf("%s\n", ScoreRow("a start every 4", every4).c_str());
  std::printf("%s\n", ScoreRow("a start every 8", every8).c_str());
  std::printf("%s\n", ScoreRow("second labelling", people).c_str());
  std::printf("  analysis: %.1f ms a song on average, %.1f ms the slowest\n", totalMs / songs,
              slowestMs);
  std::printf("  goal: F at the exact measure at least 0.70, at most one song in ten plain\n");
  return BenchExitCode(found.F(false) >= 0.7 && plain * 10 <= songs && unusable == 0);
}
