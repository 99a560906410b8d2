// The suggested section plan on arranger songs made with mma from its style
// library (bench/prepare/arranger/: make_songs.py wrote each song's source and
// its true plan; mma renders them here). Prints, for section starts at the
// exact measure and within one, recall, precision and F, the letter agreement
// (bench/prepare/PlanScore.h says how each is counted) and the songs given the
// plain plan, with a start every 4 and every 8 measures beside them.
//
// Each song is analysed on its true bar grid (its pickup, where it has one,
// given): finding the bar lines is measured elsewhere.
//
// Usage: bench_suggest_arranger [-v] [--heldout] [--rendered DIR] [FOLDER]
//   FOLDER   default bench/prepare/arranger in the source tree
//   -v       prints each song's true plan and the suggestion
//   --heldout  the held-out songs instead of the development songs
//   --rendered DIR  keeps the rendered songs in DIR and renders only the
//            songs not there yet (for repeated runs while the songs stay)
// In short mode (VOLBREN_BENCH_SHORT=1) every third song. Exits 77 (skipped)
// when mma is not installed; 1 when recall, precision or letter agreement at
// the exact measure is below 0.9.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/prepare/PlanScore.h"
#include "bench/prepare/TruthFile.h"
#include "prepare/SectionPlan.h"
#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestPlan.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Renders every source into `out`, two at a time. Returns false when mma fails.
bool Render(const std::vector<fs::path>& sources, const fs::path& out) {
  const fs::path list = out / "sources.txt";
  {
    std::ofstream f(list);
    for (const fs::path& s : sources) f << s.string() << '\n';
  }
  const std::string cmd =
      "cd " + Quoted(out) + " && xargs -d '\\n' -P 2 -I{} sh -c " +
      "'mma -f \"$(basename \"$1\" .mma).mid\" \"$1\" >/dev/null 2>&1' _ {} < " + Quoted(list);
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false, heldout = false;
  fs::path kept;
  fs::path folder = fs::path(VOLBREN_SOURCE_DIR) / "bench" / "prepare" / "arranger";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-v")
      verbose = true;
    else if (a == "--heldout")
      heldout = true;
    else if (a == "--rendered" && i + 1 < argc)
      kept = argv[++i];
    else
      folder = a;
  }
  if (std::system("mma -v >/dev/null 2>&1") != 0) {
    std::printf("arranger songs: mma not installed, skipped\n");
    return 77;
  }
  const fs::path set = folder / (heldout ? "heldout" : "dev");
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(set))
    if (e.path().extension() == ".mma") sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  if (BenchShort()) {
    std::vector<fs::path> some;
    for (std::size_t i = 0; i < sources.size(); i += 3) some.push_back(sources[i]);
    sources = some;
  }
  const fs::path out =
      kept.empty() ? fs::temp_directory_path() / "volbren-bench-arranger" : kept / set.filename();
  if (kept.empty()) fs::remove_all(out);
  fs::create_directories(out);
  std::vector<fs::path> missing;
  for (const fs::path& s : sources)
    if (!fs::exists(out / (s.stem().string() + ".mid"))) missing.push_back(s);
  const double t0 = WallSeconds();
  if (sources.empty() || (!missing.empty() && !Render(missing, out))) {
    std::fprintf(stderr, "mma failed on the songs of %s\n", set.string().c_str());
    return 2;
  }
  const double renderSeconds = WallSeconds() - t0;

  SetFigures figures;
  for (const fs::path& source : sources) {
    Truth truth;
    std::string error;
    fs::path json = source;
    json.replace_extension(".json");
    if (ReadTruth(json.string(), truth, error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    std::ifstream in(out / (source.stem().string() + ".mid"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 14) {
      std::fprintf(stderr, "%s: not rendered\n", source.string().c_str());
      return 2;
    }
    // The division: bytes 12 and 13 of the header.
    const int division = ((bytes[12] << 8) | bytes[13]) * truth.divisionScale;
    bytes[12] = static_cast<uint8_t>(division >> 8);
    bytes[13] = static_cast<uint8_t>(division & 0xFF);
    prep::MidiSong song;
    if (prep::ParseSmf(bytes, song, error) != 0) {
      std::fprintf(stderr, "%s: %s\n", source.string().c_str(), error.c_str());
      return 2;
    }
    const prep::Suggestion s = prep::SuggestPlan(song, prep::FindBarGrid(song, truth.pickupBeats));
    figures.Add(source.stem().string(), truth, s, verbose);
  }
  if (kept.empty()) fs::remove_all(out);
  std::printf("arranger songs: %d from %s (rendered by mma in %.1f s)\n", figures.found.songs,
              set.string().c_str(), renderSeconds);
  figures.Print();
  std::printf("  goal: recall, precision and letters at the exact measure at least 0.90\n");
  const PlanScore& found = figures.found;
  return BenchExitCode(found.Recall(false) >= 0.9 && found.Precision(false) >= 0.9 &&
                       found.Letters() >= 0.9 && figures.unusable == 0);
}
