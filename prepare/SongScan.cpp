/*
 * Scans every channel message of a parsed song once, at song ticks from the timeline, and gathers
 * per channel the note count, first and last note-on, last note end, message count and programs;
 * NoteScan::Span then merges the channels picked by a bit set.
 */
#include "prepare/SongScan.h"

#include <algorithm>

namespace prep {

// A channel joins only when its bit is set and it has notes, so set-up-only channels never pull
// firstOn to 0.
NoteSpan NoteScan::Span(ChannelSet channels) const {
  NoteSpan s;
  for (int c = 0; c < 16; ++c) {
    const NoteSpan& n = channel[c];
    if (!(channels & (1u << c)) || !n.any()) continue;
    // firstOn starts at 0, so the first channel taken sets it rather than comparing against that
    // 0.
    s.firstOn = s.any() ? std::min(s.firstOn, n.firstOn) : n.firstOn;
    s.lastOn = std::max(s.lastOn, n.lastOn);
    s.lastEnd = std::max(s.lastEnd, n.lastEnd);
    s.notes += n.notes;
  }
  return s;
}

NoteScan ScanNotes(const MidiSong& song, const SongTimeline& tl) {
  NoteScan scan;
  // Note-offs count only after a note of their channel has begun.
  uint64_t lastOff[16] = {};
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events) {
      if (!e.isChannel()) continue;
      // channel() counts from 1; the arrays count from 0.
      const int c = e.channel() - 1;
      const uint64_t tick = e.tick + tl.trackStart[i];
      ++scan.messages[c];
      if (e.kind() == 0xC) scan.programs[c].insert(e.data1);
      NoteSpan& n = scan.channel[c];
      // A note-on of velocity 0 is a note-off and falls to the next branch.
      if (e.kind() == 0x9 && e.data2 > 0) {
        n.firstOn = n.any() ? std::min(n.firstOn, tick) : tick;
        n.lastOn = std::max(n.lastOn, tick);
        ++n.notes;
      } else if (e.kind() == 0x8 || e.kind() == 0x9) {
        lastOff[c] = std::max(lastOff[c], tick);
      }
    }
  for (int c = 0; c < 16; ++c) {
    NoteSpan& n = scan.channel[c];
    // lastEnd is never earlier than lastOn, even when the last notes have no note-off.
    if (n.any()) n.lastEnd = std::max(n.lastOn, lastOff[c]);
  }
  return scan;
}

}  // namespace prep
