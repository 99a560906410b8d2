// The suggested section plan: how long a user waits for
// `volbren-prepare --suggest SONG.mid` on songs of 200 and 1,000 measures
// (the program run as a child, wall time, start and file reading included;
// the shell that starts it too), the analysis alone in this process, and how
// far the suggestions agree with the true plans of the structured test songs:
// boundaries at the exact measure (precision and recall) and the measures
// whose section agrees.
//
// Usage: bench_suggest
// Exits 1 when a 200-measure song takes 100 ms or more, or an agreement
// figure is below 90 %.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestPlan.h"
#include "tests/prepare/StructuredSongs.h"

namespace {

namespace fs = std::filesystem;

// A song of about `measures` measures: an intro, then four kinds of section
// with fills, and an ending.
StructuredSong LongSong(int measures) {
  std::string layout = "intro:4";
  const char* round[] = {"A:8+fill", "B:8", "A:8", "C:8+fill", "B:8", "D:4"};
  int total = 4;
  for (int i = 0; total + 12 <= measures; ++i) {
    const std::string part = round[i % 6];
    layout += "," + part;
    total += std::stoi(part.substr(part.find(':') + 1));
  }
  layout += ",ending:" + std::to_string(std::max(4, measures - total));
  return MakeStructuredSong(layout);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timing {
  double programMs, analysisMs;
};

Timing Time(const StructuredSong& song, const fs::path& dir, int runs) {
  const std::string path = (dir / "song.mid").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(song.bytes.data()),
             static_cast<std::streamsize>(song.bytes.size()));
  const std::string cmd =
      std::string(VOLBREN_PREPARE_PROGRAM) + " --suggest '" + path + "' >/dev/null";
  std::vector<double> program, analysis;
  for (int i = 0; i < runs; ++i) {
    const double t0 = WallSeconds();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", cmd.c_str());
      std::exit(2);
    }
    program.push_back((WallSeconds() - t0) * 1000);
    const double t1 = WallSeconds();
    prep::MidiSong parsed;
    std::string error;
    prep::ParseSmf(song.bytes, parsed, error);
    const prep::Suggestion s = prep::SuggestPlan(parsed, prep::FindBarGrid(parsed));
    analysis.push_back((WallSeconds() - t1) * 1000);
    if (s.sections.empty()) std::exit(2);
  }
  return {Median(program), Median(analysis)};
}

}  // namespace

int main() {
  const bool brief = BenchShort();
  const fs::path dir = fs::temp_directory_path() / "volbren-bench-suggest";
  fs::create_directories(dir);
  bool ok = true;

  std::printf("suggestion time (median of runs; program = volbren-prepare --suggest as a child)\n");
  for (int measures : {200, 1000}) {
    const StructuredSong song = LongSong(measures);
    const Timing t = Time(song, dir, brief ? 1 : 9);
    std::printf("  %4d measures: program %7.1f ms, analysis %7.1f ms\n", song.measures, t.programMs,
                t.analysisMs);
    if (measures == 200 && t.programMs >= 100) ok = false;
  }
  std::printf("  goal: a 200-measure song under 100 ms\n");

  // Agreement on the structured songs, several melodies each: each kind of
  // section with its own parts, and one band playing all of them.
  const unsigned seeds = brief ? 1 : 5;
  for (const bool band : {false, true}) {
    long trueB = 0, suggestedB = 0, matched = 0, measures = 0, same = 0;
    int songs = 0, exact = 0;
    for (const StructuredCase& c : StructuredCases())
      for (unsigned seed = 1; seed <= seeds; ++seed) {
        const StructuredSong song =
            band ? MakeBandSong(c.layout, c.numerator, c.denominator, seed)
                 : MakeStructuredSong(c.layout, c.numerator, c.denominator, seed, c.drums);
        prep::MidiSong parsed;
        std::string error;
        prep::ParseSmf(song.bytes, parsed, error);
        const std::string plan =
            prep::SectionsText(prep::SuggestPlan(parsed, prep::FindBarGrid(parsed)));
        const PlanAgreement a = ComparePlans(song.plan, plan, song.measures);
        trueB += a.trueBoundaries;
        suggestedB += a.suggestedBoundaries;
        matched += a.matched;
        measures += a.measures;
        same += a.sameLabel;
        ++songs;
        exact += plan == song.plan;
        if (plan != song.plan)
          std::printf("  differs: %s %d/%d seed %u\n    true      %s\n    suggested %s\n",
                      song.layout.c_str(), c.numerator, c.denominator, seed, song.plan.c_str(),
                      plan.c_str());
      }
    const double precision = 100.0 * static_cast<double>(matched) / static_cast<double>(suggestedB);
    const double recall = 100.0 * static_cast<double>(matched) / static_cast<double>(trueB);
    const double labels = 100.0 * static_cast<double>(same) / static_cast<double>(measures);
    std::printf("agreement on %d structured songs%s (%d plans exactly right)\n", songs,
                band ? " played by one band" : "", exact);
    std::printf("  boundaries at the exact measure: precision %.1f %%, recall %.1f %%\n", precision,
                recall);
    std::printf("  measures with the true section: %.1f %%\n", labels);
    if (precision < 90 || recall < 90 || labels < 90) ok = false;
  }
  std::printf("  goal: each at least 90 %%\n");
  fs::remove_all(dir);
  return BenchExitCode(ok);
}
