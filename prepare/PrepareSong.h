#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prepare/Meter.h"
#include "prepare/MidiSong.h"
#include "prepare/SectionPlan.h"

namespace prep {

struct PrepareOptions {
  std::optional<Meter> meter;   // write this meter for the whole song
  int drumsTo = 0;              // move the song's channel-10 drums there (1 to 16, not 10)
  bool drumsToFree = false;     // ... to the first channel the song does not use
  bool force = false;           // ... even onto a channel that plays notes
  bool keepMarkers = false;     // keep the song's own markers (no plan then)
  double pickupBeats = 0;       // measure 1 begins this many beats of the meter after tick 0
  std::vector<PlanEntry> plan;  // empty: no new section plan
};

// What a prepare did, for the report and for checking the read-back.
struct PrepareReport {
  uint32_t division = 0;       // of the output
  bool rescaled = false;       // Division changed to keep every tick within six digits
  bool timeCode = false;       // the input counted time in frames
  Meter meter;                 // written: the one the keyboard counts
  bool meterAssumed = false;   // the input has no time signature
  int measures = 0;            // written, from measure 1 to the last sounding note
  Meter songMeter;             // the song's own at measure 1
  int songMeasures = 0;        // in the song's own meters; the plan counts these
  bool translated = false;     // the song's measures are written as others (6/4 as 3/4)
  bool meterReplaced = false;  // --meter does not fit the song's measures: it counts alone
  double pickupBeats = 0;      // where measure 1 begins, in beats after tick 0
  int leadInMeasures = 0;      // measures written before measure 1 (the lead-in)
  double silenceBeats = 0;     // silence put before the song so the lead-in fills them
  std::string channelTen;      // what channel 10 was taken for, and why
  int tracks = 0;              // of the output, conductor and markers included
  int musicTracks = 0;
  bool mergedByChannel = false;
  int markers = 0;                     // marker notes written from the plan
  bool keptMarkers = false;            // the song's own markers were kept
  int firstSectionMeasure = 0;         // where the MIDI start falls, written; 0 without plan
  std::vector<PlanEntry> plan;         // as given, in the song's measures
  std::vector<PlanEntry> writtenPlan;  // the same on the written grid, up to `lastMarked`
  std::vector<PlanEntry> cutEntries;   // entries past it, left out
  int lastMarked = 0;                  // the last written measure a marker reaches
  std::vector<std::string> warnings;   // "warning: ...": prepared, but probably not as meant
  double maxShiftMs = 0;               // largest change of an event's time in milliseconds

  // What was dropped or moved, by kind.
  long drumNotes = 0;   // channel-10 note-ons of velocity above 0 dropped
  long drumOthers = 0;  // other channel-10 messages (note-offs too) dropped
  long drumsMoved = 0;  // channel-10 messages moved by drumsTo
  int drumsTo = 0;
  long oldMarkers = 0;    // the song's markers replaced by a new plan
  long polyPressure = 0;  // refused by Load
  long systemExclusive = 0;
  long otherMeta = 0;   // texts, names, key signatures and the like
  long afterMusic = 0;  // tempo and meter events after the last note
  long zeroTempos = 0;
  long timeCodeTempos = 0;

  int expectedLines = 0;  // the event lines Load must read back

  std::vector<std::string> Lines() const;  // the report, a few readable lines
};

// Turns a song into the bytes of a format 1 file that "Load Output.mid"
// accepts, with the section plan's markers. The plan counts in the song's
// own measures; a meter Volbren cannot write is written in one whose whole
// measures fill the song's (6/4 as 3/4, 12/8 as 6/8) and the plan moves with
// it; --meter asks for one, and where it does not fill the song's measures it
// replaces them and the plan counts in it. Returns 0, or 1 with a one-line
// reason in `error` (a meter nothing written fits, a plan that does not fit
// the song, a song too long for the event lines).
int PrepareSong(const MidiSong& song, const PrepareOptions& options, std::vector<uint8_t>& out,
                PrepareReport& report, std::string& error);

}  // namespace prep
