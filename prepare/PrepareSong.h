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
  uint32_t division = 0;  // of the output
  bool rescaled = false;  // Division changed to keep every tick within six digits
  bool timeCode = false;  // the input counted time in frames
  Meter meter;
  bool meterAssumed = false;  // the input has no time signature
  int measures = 0;           // from measure 1 to the last sounding note
  double pickupBeats = 0;     // where measure 1 begins, in beats after tick 0
  int leadInMeasures = 0;     // measures written before measure 1 (the lead-in)
  double silenceBeats = 0;    // silence put before the song so the lead-in fills them
  std::string channelTen;     // what channel 10 was taken for, and why
  int tracks = 0;             // of the output, conductor and markers included
  int musicTracks = 0;
  bool mergedByChannel = false;
  int markers = 0;              // marker notes written from the plan
  bool keptMarkers = false;     // the song's own markers were kept
  int firstSectionMeasure = 0;  // where the MIDI start falls; 0 without plan
  double maxShiftMs = 0;        // largest change of an event's time in milliseconds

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
// accepts, with the section plan's markers. Returns 0, or 1 with a one-line
// reason in `error` (a meter the player cannot count, a plan that does not fit
// the song, a song too long for the event lines).
int PrepareSong(const MidiSong& song, const PrepareOptions& options, std::vector<uint8_t>& out,
                PrepareReport& report, std::string& error);

}  // namespace prep
