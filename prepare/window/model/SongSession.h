#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/ChannelTen.h"
#include "prepare/MidiSong.h"
#include "prepare/PrepareSong.h"
#include "prepare/window/model/PlanEdit.h"
#include "prepare/window/model/SongSketch.h"

// What the window asks of the prepare library, each a plain function that
// may take a while (they read the song file) and runs off the window's
// thread: open a song, check a plan, make the bytes Save writes, save.
namespace prepwin {

// A song file as it was when read: a later read checks that it is still the
// same file, so that what is saved is what the performer saw.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// What volbren-prepare says of the song with a plan and a grid: the refusal,
// or the lines of its report. The song file's own warnings come first.
struct SongCheck {
  std::vector<std::string> notes;   // the reader's warnings about the file
  std::string refusal;              // empty when the song can be written
  std::vector<std::string> report;  // what is written, when it can be
  int measures = 0;                 // measures the plan counts; 0 when refused
};

struct OpenedSong {
  std::string path;    // the song file read
  std::string folder;  // the song folder its plan was restored from; empty if none
  FileStamp stamp;
  SongSketch sketch;
  prep::Meter fileMeter;   // the meter the file writes at its first note
  GridChoice grid;         // the grid the plan is on
  prep::BarGrid bars;      // its bar lines
  GridChoice found;        // where the music puts measure 1 and its meter
  bool foundSure = false;  // ... and whether that is sure; else `found` is the file's
  std::vector<LaneEntry> plan;
  std::string planFrom;              // where the plan came from, in a few words
  std::vector<LaneEntry> suggested;  // the suggestion on `grid`
  std::string suggestionNote;        // what the analysis found
  std::vector<std::string> info;     // what volbren-prepare --info says of it on `grid`
  std::string barLines;              // its line on the bar lines the music has
  SongCheck check;                   // of `plan` on `grid`
  int measures = 0;                  // measures the plan may use
};

// The options volbren-prepare is given for this grid and plan.
prep::PrepareOptions OptionsFor(const GridChoice& grid, const std::vector<prep::PlanEntry>& plan);

// Opens `path`: a song file, or a song folder whose plan file names its song
// (or, without one, holds an Output.mid). The plan is the folder's, else the
// song's own markers, else the suggestion. Returns 0, or 1 with the reason in
// `error`, in the words volbren-prepare uses.
int OpenSong(const std::string& path, OpenedSong& song, std::string& error);

// Reads the song at `path` again, checking that it is the file opened: its
// bytes (unpacked) and the song they hold. Returns 0, or 1 with the reason.
int ReadAgain(const std::string& path, const FileStamp& stamp, std::vector<uint8_t>& bytes,
              prep::MidiSong& song, std::string& error);

// What volbren-prepare says of `song` prepared with this grid and plan.
SongCheck CheckSong(const prep::MidiSong& song, const GridChoice& grid,
                    const std::vector<prep::PlanEntry>& plan);

// The bar lines a plan counts on for this choice, as volbren-prepare lays
// them with --pickup and --meter.
prep::BarGrid BarsFor(const prep::MidiSong& song, const GridChoice& grid);

// The song on the grid `grid` chooses: its bar lines, the suggestion there,
// what --info says, the check of `plan` and the measures a plan may use.
struct Regridded {
  prep::BarGrid bars;
  std::vector<LaneEntry> suggested;
  std::string suggestionNote;
  std::vector<std::string> info;
  SongCheck check;
  int measures = 0;
};
Regridded RegridSong(const std::vector<uint8_t>& bytes, const prep::MidiSong& song,
                     const GridChoice& grid, const std::vector<prep::PlanEntry>& plan);

// Reads the song again and checks `plan` on `grid` (into `out.check`); with
// `regrid`, lays the grid's bar lines too (all of `out`). 0, or 1 with the
// reason.
int Recheck(const std::string& path, const FileStamp& stamp, const GridChoice& grid,
            const std::vector<prep::PlanEntry>& plan, bool regrid, Regridded& out,
            std::string& error);

// The bytes Save writes as Output.mid, for listening, and the lead-in
// measures written before measure 1. Returns 0, or 1 with the reason.
int PreparedBytes(const std::string& path, const FileStamp& stamp, const GridChoice& grid,
                  const std::vector<prep::PlanEntry>& plan, std::vector<uint8_t>& bytes,
                  int& leadInMeasures, std::string& error);

// Saves into `folder` (made if missing): Output.mid as volbren-prepare
// writes it, and the plan file beside it. Returns 0 with the report's lines,
// or 1 with the reason.
int SaveSong(const std::string& path, const FileStamp& stamp, const std::string& folder,
             const GridChoice& grid, const std::vector<LaneEntry>& plan,
             std::vector<std::string>& report, std::string& error);

}  // namespace prepwin
