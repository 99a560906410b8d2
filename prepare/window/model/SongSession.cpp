/*
 * Opens, checks, previews and saves a song for the window by calling the prepare library on a
 * freshly read copy of the file each time. OpenSong resolves a path or folder to the song file and
 * any saved plan, records the file's size and modification time as a FileStamp, and builds
 * everything the window first shows. Recheck, PreparedBytes and SaveSong take that stamp back and
 * refuse if the file has changed since. The window's plan travels as LaneEntry rows and is turned
 * into library PlanEntry values through PlanEdit before each check or write.
 */
#include "prepare/window/model/SongSession.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "prepare/PrepareFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SectionPlan.h"
#include "prepare/SmfParser.h"
#include "prepare/SongInfo.h"
#include "prepare/SongTimeline.h"
#include "prepare/structure/BarLines.h"
#include "prepare/structure/SuggestFile.h"
#include "prepare/structure/SuggestPlan.h"
#include "prepare/window/model/SongFolder.h"
#include "prepare/window/model/SongGrid.h"

namespace prepwin {
namespace {

namespace fs = std::filesystem;

// Keeps the size and the modification time to the nanosecond; Unchanged needs both to match, so a
// rewrite that keeps the size is still caught when its time differs.
int Stamp(const std::string& path, FileStamp& stamp, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return 1;
  }
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return 0;
}

// 0 when the file at `path` is still the one read, else 1 with the reason.
int Unchanged(const std::string& path, const FileStamp& stamp, std::string& error) {
  FileStamp now;
  if (Stamp(path, now, error) != 0) return 1;
  if (now != stamp) {
    error = path + " has changed since it was opened: open it again";
    return 1;
  }
  return 0;
}

// The song file's bytes (unpacked) and the song they hold, read as
// volbren-prepare reads them.
int ReadSongFile(const std::string& path, std::vector<uint8_t>& bytes, prep::MidiSong& song,
                 std::string& error) {
  if (prep::ReadInputFile(path, bytes, error) != 0) return 1;
  // The parser's message is prefixed with the path so the window can tell which file failed.
  if (prep::ParseSmf(bytes, song, error) != 0) {
    error = path + ": " + error;
    return 1;
  }
  return 0;
}

// What --info says of the song on this grid's pickup, with the bar lines
// the music has.
std::vector<std::string> Info(const std::vector<uint8_t>& bytes, const GridChoice& grid,
                              const prep::BarLines& found) {
  std::vector<std::string> lines;
  std::string error;
  const std::string music[] = {prep::BarLinesLine(found)};
  // On failure the window gets the single error line in place of the info lines, so this call
  // never fails outward.
  if (prep::SongInfo(bytes, lines, error, grid.pickupBeats, music, found.sure) != 0) return {error};
  return lines;
}

// Each suggested section becomes a lane entry with its measure, the section's key and the reason;
// the last field is left empty.
std::vector<LaneEntry> LaneOf(const prep::Suggestion& s) {
  std::vector<LaneEntry> lane;
  for (const prep::SuggestedSection& x : s.sections)
    lane.push_back({x.measure, prep::SectionKey(x.section), x.why, ""});
  return lane;
}

// The plan the song's own marker notes make: each section's marker at the
// bar line nearest to it; the silent pass markers between sections say
// nothing. `dropped` counts markers past the song's last measure.
std::vector<LaneEntry> MarkersPlan(const prep::MidiSong& song, const prep::SongTimeline& tl,
                                   const prep::BarGrid& grid, int measures, int& dropped) {
  std::vector<LaneEntry> plan;
  dropped = 0;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const prep::MidiEvent& e : song.tracks[i].events) {
      // Only channel 10 note-ons with velocity above 0 are markers; velocity 0 is a note-off, and
      // pass markers are skipped.
      if (e.status != 0x99 || e.data2 == 0 || prep::SectionName(e.data1) == "pass") continue;
      // Event ticks count from the track's start on the timeline, so that start is added before
      // finding the bar.
      const long long measure = NearestBar(grid, static_cast<double>(e.tick + tl.trackStart[i]));
      // Markers nearest a lead-in bar (measure 0 or below) are left out without being counted;
      // only those past `measures` add to `dropped`.
      if (measure < 1) continue;
      if (measure > measures) {
        ++dropped;
        continue;
      }
      plan.push_back({static_cast<int>(measure), e.data1, "the song's own marker", ""});
    }
  // The stable sort keeps reading order among markers on one measure, so unique keeps the one read
  // first (earlier track, then earlier event).
  std::stable_sort(plan.begin(), plan.end(),
                   [](const LaneEntry& a, const LaneEntry& b) { return a.measure < b.measure; });
  plan.erase(
      std::unique(plan.begin(), plan.end(),
                  [](const LaneEntry& a, const LaneEntry& b) { return a.measure == b.measure; }),
      plan.end());
  return plan;
}

// The lane goes through PlanEdit so the window's rows become library plan entries by the editor's
// own conversion.
std::vector<prep::PlanEntry> PlanOf(const std::vector<LaneEntry>& lane) {
  PlanEdit edit;
  edit.Reset(lane, 0);
  return edit.Plan();
}

// Measures a plan may use when the song cannot be written as it stands:
// up to where its notes end.
int FallbackMeasures(const SongSketch& sketch, const prep::BarGrid& grid) {
  // Only music parts count, so drum and marker rows do not stretch the measures; with no music
  // notes end stays 0 and ShownMeasures still gives at least 1.
  uint64_t end = 0;
  for (const SketchPart& p : sketch.parts)
    if (p.role == SketchPart::Role::kMusic)
      for (uint32_t e : p.blockEnd) end = std::max<uint64_t>(end, e);
  return ShownMeasures(grid, end, 1);
}

// Where the song of `path` is, and the plan its folder keeps.
int Resolve(const std::string& path, std::string& songPath, std::string& folder, FolderPlan& kept,
            bool& restored, std::string& note, std::string& error) {
  std::error_code ec;
  songPath = path;
  restored = false;
  fs::path dir;
  // A folder is taken as it is; a file named Output.mid is looked up in its parent folder, so
  // opening a saved Output.mid restores its plan; any other file has no folder.
  if (fs::is_directory(path, ec))
    dir = path;
  else if (fs::path(path).filename() == "Output.mid")
    dir = fs::path(path).parent_path();
  // Filesystem errors go into ec and read as false, so a folder that cannot be checked acts like
  // one with no plan file.
  const bool named = !dir.empty() && fs::exists(dir / kPlanFileName, ec);
  if (named) {
    // A plan file that exists but cannot be read fails the open instead of being ignored.
    if (ReadFolderPlan(dir.string(), kept, error) != 0) return 1;
    // The saved plan is restored only when the song it names is still a regular file; otherwise
    // `note` is set and the song falls back to Output.mid, with `restored` false and `folder` left
    // empty.
    if (fs::is_regular_file(kept.song, ec)) {
      songPath = kept.song;
      folder = dir.string();
      restored = true;
      return 0;
    }
    note = "the song " + kept.song + " named in " + std::string(kPlanFileName) +
           " is missing; opened Output.mid";
  }
  // For a folder the song is its Output.mid; for a file path `songPath` stays the path given.
  if (fs::is_directory(path, ec)) {
    songPath = (dir / "Output.mid").string();
    if (!fs::exists(songPath, ec)) {
      error = "no song in " + path + ": it holds neither " + std::string(kPlanFileName) +
              " nor Output.mid";
      return 1;
    }
  }
  return 0;
}

}  // namespace

prep::PrepareOptions OptionsFor(const GridChoice& grid, const std::vector<prep::PlanEntry>& plan) {
  prep::PrepareOptions o;
  o.meter = grid.meter;
  o.pickupBeats = grid.pickupBeats;
  o.plan = plan;
  return o;
}

SongCheck CheckSong(const prep::MidiSong& song, const GridChoice& grid,
                    const std::vector<prep::PlanEntry>& plan) {
  SongCheck check;
  check.notes = song.notes.warnings;
  std::vector<uint8_t> bytes;
  prep::PrepareReport rep;
  // A refusal leaves its reason in `refusal`, with `report` empty and `measures` 0, which callers
  // read as the song not being writable with this plan.
  if (prep::PrepareSong(song, OptionsFor(grid, plan), bytes, rep, check.refusal) != 0) return check;
  check.report = rep.Lines();
  check.measures = rep.songMeasures;
  return check;
}

prep::BarGrid BarsFor(const prep::MidiSong& song, const GridChoice& grid) {
  prep::PlanGridAsk ask;
  ask.pickupBeats = grid.pickupBeats;
  ask.meter = grid.meter;
  return prep::PlanGrid(song, ask);
}

Regridded RegridSong(const std::vector<uint8_t>& bytes, const prep::MidiSong& song,
                     const GridChoice& grid, const std::vector<prep::PlanEntry>& plan) {
  Regridded r;
  // The bar lines the music has are found again from the song, as only the song and its bytes are
  // at hand.
  r.info = Info(bytes, grid, prep::FindBarLines(song));
  r.bars = BarsFor(song, grid);
  const prep::Suggestion s = prep::SuggestPlan(song, r.bars);
  r.suggested = LaneOf(s);
  r.suggestionNote = s.note;
  r.check = CheckSong(song, grid, plan);
  r.measures = r.check.measures;
  // A refused plan gives no measure count, so the count falls back to where the music notes end on
  // the new grid; the timeline and channel 10 are judged again to sketch the song for that.
  if (r.measures == 0) {
    const prep::SongTimeline tl = prep::BuildTimeline(song);
    const prep::ChannelTen ten = prep::JudgeChannelTen(song, tl, r.bars.measureTicks);
    r.measures = FallbackMeasures(SketchSong(song, tl, ten), r.bars);
  }
  return r;
}

int ReadAgain(const std::string& path, const FileStamp& stamp, std::vector<uint8_t>& bytes,
              prep::MidiSong& song, std::string& error) {
  // The stamp is checked before reading, so a changed file is refused rather than parsed.
  if (Unchanged(path, stamp, error) != 0) return 1;
  return ReadSongFile(path, bytes, song, error);
}

int OpenSong(const std::string& path, OpenedSong& out, std::string& error) {
  // Resets `out` so that nothing from an earlier song is left in it.
  out = OpenedSong{};
  FolderPlan kept;
  bool restored = false;
  std::string note;
  if (Resolve(path, out.path, out.folder, kept, restored, note, error) != 0) return 1;
  // The stamp is taken before the file is read, so a change made during the read will fail the
  // next stamp check.
  if (Stamp(out.path, out.stamp, error) != 0) return 1;
  std::vector<uint8_t> bytes;
  prep::MidiSong song;
  if (ReadSongFile(out.path, bytes, song, error) != 0) return 1;

  const prep::SongTimeline tl = prep::BuildTimeline(song);
  // The file's own bar grid gives the meter it writes and the measure length channel 10 is judged
  // by, whatever grid the plan ends up on.
  const prep::BarGrid fileGrid = prep::FindBarGrid(song);
  out.fileMeter = fileGrid.meter;
  const prep::ChannelTen ten = prep::JudgeChannelTen(song, tl, fileGrid.measureTicks);
  // The bar lines the music has: the grid the song opens on where they are
  // sure, unless a saved plan says otherwise or the song's own markers
  // stand on the file's.
  const prep::BarLines found = prep::FindBarLines(song);
  out.foundSure = found.sure;
  prep::PickupFound(song, found, out.found.pickupBeats, out.found.meter);
  out.barLines = prep::BarLinesLine(found);
  out.grid = restored                                 ? kept.grid
             : ten.kind == prep::ChannelTen::kMarkers ? GridChoice{}
                                                      : out.found;
  out.bars = BarsFor(song, out.grid);
  const prep::BarGrid& grid = out.bars;
  out.sketch = SketchSong(song, tl, ten);
  out.info = Info(bytes, out.grid, found);

  // The measures the song has when written with no plan: a plan may use them.
  const SongCheck bare = CheckSong(song, out.grid, {});
  // The measures come from a check with an empty plan, so the range a plan may use does not depend
  // on the plan; a refused song falls back to where its music ends.
  out.measures = bare.measures > 0 ? bare.measures : FallbackMeasures(out.sketch, grid);

  const prep::Suggestion s = prep::SuggestPlan(song, grid);
  out.suggested = LaneOf(s);
  out.suggestionNote = s.note;
  int dropped = 0;
  // The plan comes from the saved folder first, then the song's markers when channel 10 holds
  // them, then the suggestion on the chosen grid.
  if (restored) {
    out.plan = kept.plan;
    out.planFrom = "the plan saved in " + (fs::path(out.folder) / kPlanFileName).string();
  } else if (ten.kind == prep::ChannelTen::kMarkers) {
    out.plan = MarkersPlan(song, tl, grid, out.measures, dropped);
    out.planFrom = "the song's own markers";
    if (dropped > 0)
      out.planFrom += " (" + std::to_string(dropped) + " after its last measure left out)";
  } else {
    out.plan = out.suggested;
    out.planFrom = "the suggestion";
  }
  // For example: "the song X named in sections.txt is missing; opened Output.mid; the plan is the
  // suggestion".
  if (!note.empty()) out.planFrom = note + "; the plan is " + out.planFrom;
  // An empty plan is checked exactly as the bare check already made, so that result is reused
  // rather than prepared twice.
  out.check = out.plan.empty() ? bare : CheckSong(song, out.grid, PlanOf(out.plan));
  return 0;
}

int Recheck(const std::string& path, const FileStamp& stamp, const GridChoice& grid,
            const std::vector<prep::PlanEntry>& plan, bool regrid, Regridded& out,
            std::string& error) {
  std::vector<uint8_t> bytes;
  prep::MidiSong song;
  if (ReadAgain(path, stamp, bytes, song, error) != 0) return 1;
  // Without `regrid` only `out.check` is written; the other fields keep what the caller passed in.
  if (regrid)
    out = RegridSong(bytes, song, grid, plan);
  else
    out.check = CheckSong(song, grid, plan);
  return 0;
}

int PreparedBytes(const std::string& path, const FileStamp& stamp, const GridChoice& grid,
                  const std::vector<prep::PlanEntry>& plan, std::vector<uint8_t>& bytes,
                  int& leadInMeasures, std::string& error) {
  std::vector<uint8_t> file;
  prep::MidiSong song;
  if (ReadAgain(path, stamp, file, song, error) != 0) return 1;
  prep::PrepareReport rep;
  // The same options as SaveSong, so the bytes listened to match what Save writes while the file
  // stays unchanged.
  if (prep::PrepareSong(song, OptionsFor(grid, plan), bytes, rep, error) != 0) return 1;
  leadInMeasures = rep.leadInMeasures;
  return 0;
}

int SaveSong(const std::string& path, const FileStamp& stamp, const std::string& folder,
             const GridChoice& grid, const std::vector<LaneEntry>& plan,
             std::vector<std::string>& report, std::string& error) {
  // The stamp is checked before the folder is made, so a changed song leaves no new folder behind.
  if (Unchanged(path, stamp, error) != 0) return 1;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder " + folder + ": " + ec.message();
    return 1;
  }
  const std::string output = (fs::path(folder) / "Output.mid").string();
  // Refuses when the folder's Output.mid is the song file itself, as when a song opened from its
  // own folder is saved back there; sameness is asked only when the output exists.
  if (fs::exists(output, ec) && fs::equivalent(path, output, ec)) {
    error = "the song itself is " + output + ": save into another folder";
    return 1;
  }
  // Output.mid is written first and the plan file only after it succeeds; if the plan write fails,
  // 1 is returned with Output.mid already written.
  if (prep::PrepareFile(path, output, OptionsFor(grid, PlanOf(plan)), report, error) != 0) return 1;
  FolderPlan kept;
  // The song is stored as an absolute path so that Resolve finds it when the folder is opened from
  // another working directory.
  kept.song = fs::absolute(path, ec).string();
  kept.grid = grid;
  kept.plan = plan;
  return WriteFolderPlan(folder, kept, error);
}

}  // namespace prepwin
