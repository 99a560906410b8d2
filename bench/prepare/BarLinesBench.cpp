// Bar lines from the music: how often the analysis finds where measure 1
// begins, and the meter, on songs whose truth is known, beside the file's
// own grid (measure 1 at the first bar line the file writes at or after the
// first note, in the meter it writes).
//
// The sets:
// - real songs: ../shared/realsongs (or the folder given), each file as it
//   is (its grid is right; a song with a pickup has it at the end of bar 1),
//   then moved so that its first note is at tick 0 (a pickup from the start),
//   then with two beats of silence before that;
// - arranger songs made with mma from its style library, in 4/4 and 3/4:
//   without a pickup, with a melody pickup of 1 to 3 beats played from tick 0
//   before the band comes in, after a beat of silence, and with the time
//   signature replaced by one that does not match (4/4 over a waltz, 1/4 over
//   a 4/4 song);
// - the public corpus (tests/data/corpus): its songs of 8 measures or more
//   as they are, and, where the music there shows its bar lines clearly
//   (most of these files are test tones with none), with their first beats
//   cut away, so that they begin in the middle of a measure.
// Left out: tempo changes inside the beat finding (the tick grid is taken to
// follow the beat) and 6/8 grooves, which mma writes as 3/4 or 2/4.
//
// A finding counts as right within a quarter of a beat. "pickups" are songs
// whose measure 1 begins after the first note or after silence; "no
// pickup" songs begin on their measure 1 at tick 0: any other finding there
// is a false pickup.
//
// Usage: bench_barlines [REALSONGS_FOLDER]   (VOLBREN_BENCH_VERBOSE=1 lists the misses)
// Exits 1 when fewer than 9 pickups in 10 are found or a song without one
// gets one, on the real or the arranger songs (not with VOLBREN_BENCH_SHORT=1).

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/ReadInput.h"
#include "prepare/SongScan.h"
#include "prepare/SongTimeline.h"
#include "prepare/structure/BarLines.h"

namespace {

namespace fs = std::filesystem;
using prep::MidiSong;

struct Case {
  std::string name;
  MidiSong song;
  uint64_t truthBar = 0;  // where measure 1 begins
  prep::Meter truthMeter;
  bool pickup = false;  // measure 1 begins after tick 0
  bool lyingMeter = false;
};

uint64_t FirstNote(const MidiSong& song) {
  const prep::SongTimeline tl = prep::BuildTimeline(song);
  return prep::ScanNotes(song, tl).Span(prep::kAllChannels & ~prep::kChannelTen).firstOn;
}

// Every event `by` ticks later; meta events at tick 0 stay there.
MidiSong Later(MidiSong song, uint64_t by) {
  for (prep::MidiTrack& t : song.tracks) {
    for (prep::MidiEvent& e : t.events)
      if (e.isChannel() || e.tick > 0) e.tick += by;
    t.endTick += by;
  }
  return song;
}

// Every event `by` ticks earlier: the notes before are cut away, the meta
// events before move to tick 0.
MidiSong Earlier(MidiSong song, uint64_t by) {
  for (prep::MidiTrack& t : song.tracks) {
    std::vector<prep::MidiEvent> kept;
    for (prep::MidiEvent e : t.events) {
      if (e.tick < by && e.isChannel() && (e.kind() == 0x9 || e.kind() == 0x8)) continue;
      e.tick = e.tick < by ? 0 : e.tick - by;
      kept.push_back(e);
    }
    t.events = std::move(kept);
    t.endTick = t.endTick > by ? t.endTick - by : 0;
  }
  return song;
}

// The time signatures rewritten as `m`.
MidiSong Writes(MidiSong song, prep::Meter m) {
  for (prep::MidiTrack& t : song.tracks)
    for (prep::MidiEvent& e : t.events)
      if (e.status == 0xFF && e.data1 == 0x58 && song.lengthOf(e) >= 2) {
        song.payload[e.payload + 4] = static_cast<uint8_t>(m.numerator);
        song.payload[e.payload + 5] = static_cast<uint8_t>(m.denominatorPower);
      }
  return song;
}

struct Tally {
  int pickups = 0, pickupsFound = 0, pickupsBase = 0;
  int plain = 0, falsePickups = 0, falseBase = 0;
  int lying = 0, meterFound = 0, meterBase = 0;
  int weak = 0;
  std::vector<std::string> misses;
};

void Judge(const Case& c, Tally& t) {
  const prep::BarLines f = prep::FindBarLines(c.song);
  const prep::SongTimeline tl = prep::BuildTimeline(c.song);
  const double beat = tl.ticksPerQuarter;
  const uint64_t first = FirstNote(c.song);
  const prep::BarGrid file = prep::MeterGrid(tl, first);
  // The file's grid: its first bar line at or after the first note.
  uint64_t base = file.MeasureStart(file.MeasureOf(first));
  if (static_cast<double>(base) + beat / 4 < static_cast<double>(first))
    base = file.MeasureStart(file.MeasureOf(first) + 1);
  const uint64_t found = f.sure ? f.firstBar : base;
  const prep::Meter meter = f.sure ? f.meter : file.meter;
  const auto near = [&](uint64_t a) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(c.truthBar)) <= beat / 4;
  };
  t.weak += f.sure ? 0 : 1;
  const bool right = near(found) && meter == c.truthMeter;
  if (c.pickup) {
    ++t.pickups;
    t.pickupsFound += right;
    t.pickupsBase += near(base) && file.meter == c.truthMeter;
  } else {
    ++t.plain;
    t.falsePickups += !near(found);
    t.falseBase += !near(base);
  }
  if (c.lyingMeter) {
    ++t.lying;
    t.meterFound += meter == c.truthMeter;
    t.meterBase += file.meter == c.truthMeter;
  }
  if (!right)
    t.misses.push_back(c.name + ": truth " + std::to_string(c.truthBar) + " " +
                       c.truthMeter.text() + ", found " + std::to_string(found) + " " +
                       meter.text() + (f.sure ? "" : " (weak, the file's)") + " | " +
                       prep::BarLinesLine(f));
}

bool Print(const char* set, const Tally& t, bool verbose) {
  const auto share = [](int a, int b) { return b == 0 ? 0.0 : 100.0 * a / b; };
  std::printf(
      "%-14s pickups found %3d/%-3d (%5.1f%%; file's grid %5.1f%%)   false pickups %3d/%-3d "
      "(file's grid %d)",
      set, t.pickupsFound, t.pickups, share(t.pickupsFound, t.pickups),
      share(t.pickupsBase, t.pickups), t.falsePickups, t.plain, t.falseBase);
  if (t.lying > 0)
    std::printf("   meters %d/%d (file's %d/%d)", t.meterFound, t.lying, t.meterBase, t.lying);
  std::printf("   weak %d\n", t.weak);
  if (verbose)
    for (const std::string& m : t.misses) std::printf("    miss %s\n", m.c_str());
  return t.pickupsFound * 10 >= t.pickups * 9 && t.falsePickups == 0;
}

bool Read(const fs::path& path, MidiSong& song) {
  std::string error;
  return prep::ReadInputSong(path.string(), song, error) == 0;
}

// The real songs: 4/4, measure 1 at the bar where the first labelled section
// begins (bar 2 when the song opens with a pickup, or with a note played a
// little before its first bar line).
std::vector<Case> RealSongs(const fs::path& root) {
  std::vector<Case> cases;
  if (!fs::is_directory(root / "midi")) return cases;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "midi")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  const std::regex firstRe("\"measure\"\\s*:\\s*([0-9]+)");
  for (const fs::path& p : files) {
    std::ifstream in(root / "truth" / (p.stem().string() + ".json"));
    const std::string json{std::istreambuf_iterator<char>(in), {}};
    std::smatch m;
    MidiSong song;
    if (!std::regex_search(json, m, firstRe) || !Read(p, song)) continue;
    const uint64_t bar = (std::stoull(m[1]) - 1) * 4u * song.division;
    const bool pickup = bar > 0;
    const std::string id = p.stem().string();
    cases.push_back({id + " as is", song, bar, {4, 2}, pickup, false});
    const uint64_t first = FirstNote(song);
    const uint64_t cut = std::min(first, bar);
    const MidiSong start = Earlier(song, cut);
    cases.push_back({id + " from its first note", start, bar - cut, {4, 2}, bar > cut, false});
    cases.push_back({id + " after 2 beats of silence",
                     Later(start, 2u * song.division),
                     bar - cut + 2u * song.division,
                     {4, 2},
                     true,
                     false});
  }
  return cases;
}

struct Style {
  const char* groove;
  int beats;  // a measure
};

// An mma song: an optional bar with a melody pickup of `pickup` beats and
// nothing else, then 16 bars of chords and melody.
std::string MmaSource(const Style& s, int pickup) {
  static const char* kChords4[] = {"C", "F", "G7", "C", "Am", "Dm", "G7", "C"};
  static const char* kTune4[] = {"{4e;4g;4c+;4g;}",   "{2a;4f;4a;}", "{4g;4b;2d+;}",    "{2.e;4g;}",
                                 "{4a;4c+;4e+;4c+;}", "{2d;4f;4a;}", "{4b;4d+;4g;4b;}", "{1c+;}"};
  static const char* kTune3[] = {"{4e;4g;4c+;}",  "{2a;4f;}", "{4g;4b;4d+;}", "{2.e;}",
                                 "{4a;4c+;4e+;}", "{2d;4f;}", "{4b;4d+;4g;}", "{2.c+;}"};
  std::string src = "Tempo 112\nGroove " + std::string(s.groove) +
                    "\nSolo Voice Flute\nSolo Octave 5\nSolo Volume f\n";
  int bar = 1;
  if (pickup > 0) {
    std::string riff = "{";
    for (int b = 0; b < s.beats - pickup; ++b) riff += "4r;";
    for (int b = 0; b < pickup; ++b) riff += b % 2 ? "4g;" : "4e;";
    src += std::to_string(bar++) + " z! " + riff + "}\n";
  }
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 8; ++i)
      src += std::to_string(bar++) + " " + kChords4[i] + " " +
             (s.beats == 3 ? kTune3[i] : kTune4[i]) + "\n";
  return src;
}

bool MakeMma(const fs::path& dir, const std::string& name, const std::string& src, MidiSong& song) {
  const fs::path mma = dir / (name + ".mma");
  std::ofstream(mma) << src;
  const std::string cmd = "cd '" + dir.string() + "' && mma -n '" + mma.filename().string() +
                          "' >/dev/null 2>&1 && mma '" + mma.filename().string() +
                          "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  return rc == 0 && Read(dir / (name + ".mid"), song);
}

std::vector<Case> ArrangerSongs(const fs::path& dir, bool& haveMma) {
  std::vector<Case> cases;
  haveMma = std::system("mma -v >/dev/null 2>&1") == 0;
  if (!haveMma) return cases;
  const Style styles[] = {{"Folk", 4},      {"50sRock", 4},      {"Swing", 4},
                          {"BossaNova", 4}, {"Ballad", 4},       {"CountrySwing", 4},
                          {"8Beat", 4},     {"Rhumba", 4},       {"Waltz", 3},
                          {"JazzWaltz", 3}, {"CountryWaltz", 3}, {"VieneseWaltz", 3}};
  for (const Style& s : styles) {
    const prep::Meter meter{s.beats, 2};
    MidiSong plain;
    const std::string base = s.groove;
    if (!MakeMma(dir, base, MmaSource(s, 0), plain)) continue;
    const uint64_t bar = static_cast<uint64_t>(s.beats) * plain.division;
    cases.push_back({base + " no pickup", plain, 0, meter, false, false});
    cases.push_back({base + " after a beat of silence", Later(plain, plain.division),
                     plain.division, meter, true, false});
    for (int p = 1; p < s.beats; ++p) {
      MidiSong withPickup;
      if (!MakeMma(dir, base + "-pickup" + std::to_string(p), MmaSource(s, p), withPickup))
        continue;
      const uint64_t first = FirstNote(withPickup);
      cases.push_back({base + " pickup of " + std::to_string(p) + " from tick 0",
                       Earlier(withPickup, first), bar - first, meter, true, false});
    }
    if (s.beats == 3)
      cases.push_back({base + " written as 4/4", Writes(plain, {4, 2}), 0, meter, false, true});
    else
      cases.push_back({base + " written as 1/4", Writes(plain, {1, 2}), 0, meter, false, true});
  }
  return cases;
}

// Corpus songs of some length, with their first 1 to 3 beats cut away.
std::vector<Case> CorpusSongs(const fs::path& root) {
  std::vector<Case> cases;
  if (!fs::is_directory(root)) return cases;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".mid") continue;
    MidiSong song;
    if (!Read(e.path(), song) || song.smpte() || song.division == 0) continue;
    const prep::SongTimeline tl = prep::BuildTimeline(song);
    const prep::NoteSpan span =
        prep::ScanNotes(song, tl).Span(prep::kAllChannels & ~prep::kChannelTen);
    const prep::BarGrid g = prep::MeterGrid(tl, span.firstOn);
    if (!span.any() || span.firstOn != 0 || g.MeasureOf(span.lastOn) < 8 || !g.meter.playable() ||
        g.meter.compound())
      continue;
    const std::string name = e.path().filename().string();
    const int beats = g.meter.quartersPerMeasure();
    cases.push_back({name + " as is", song, 0, g.meter, false, false});
    const prep::BarLines own = prep::FindBarLines(song);
    if (!own.sure || !own.fileAgrees) continue;
    for (int k = 1; k < beats; ++k)
      cases.push_back({name + " without its first " + std::to_string(k) + " beats",
                       Earlier(song, static_cast<uint64_t>(k) * song.division),
                       static_cast<uint64_t>(beats - k) * song.division, g.meter, true, false});
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  const bool shortRun = std::getenv("VOLBREN_BENCH_SHORT") != nullptr;
  const bool verbose = std::getenv("VOLBREN_BENCH_VERBOSE") != nullptr;
  const fs::path real =
      argc > 1 ? fs::path(argv[1]) : fs::path(VOLBREN_SOURCE_DIR) / ".." / "shared" / "realsongs";
  const fs::path tmp =
      fs::temp_directory_path() / ("volbren-barlines-" + std::to_string(::getpid()));
  fs::create_directories(tmp);

  bool ok = true;
  std::printf("bar lines from the music: a finding is right within a quarter of a beat\n");
  const std::vector<Case> realCases = RealSongs(real);
  if (realCases.empty()) {
    std::printf("%-14s none at %s: skipped\n", "real songs", real.string().c_str());
  } else {
    Tally t;
    for (const Case& c : realCases) Judge(c, t);
    ok = Print("real songs", t, verbose) && ok;
  }
  bool haveMma = false;
  const std::vector<Case> mmaCases = ArrangerSongs(tmp, haveMma);
  if (!haveMma) {
    std::printf("%-14s mma is not installed: skipped\n", "arranger songs");
  } else {
    Tally t;
    for (const Case& c : mmaCases) Judge(c, t);
    ok = Print("arranger songs", t, verbose) && ok;
  }
  {
    // Mostly test tones without musical bar lines: printed, not judged.
    Tally t;
    for (const Case& c : CorpusSongs(fs::path(VOLBREN_SOURCE_DIR) / "tests" / "data" / "corpus"))
      Judge(c, t);
    Print("corpus", t, verbose);
  }
  fs::remove_all(tmp);
  std::printf(
      "goal: at least 9 pickups in 10 found and no false pickup, real and arranger songs: %s\n",
      ok ? "met" : "MISSED");
  return ok || shortRun ? 0 : 1;
}
