#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "prepare/MidiSong.h"
#include "prepare/SmfParser.h"
#include "tests/import/SmfBytes.h"

// The channel messages and system-exclusive events of each track, as
// "tick:XX XX XX" (sysex "tick:F0+length"), tracks between brackets: what the
// reader made of some bytes, in a form a table can hold.
inline std::string Describe(const prep::MidiSong& song) {
  std::string out;
  char buf[40];
  for (const prep::MidiTrack& t : song.tracks) {
    out += out.empty() ? "[" : " [";
    for (const prep::MidiEvent& e : t.events) {
      if (e.isChannel()) {
        const bool one = e.kind() == 0xC || e.kind() == 0xD;
        if (one)
          std::snprintf(buf, sizeof buf, " %llu:%02X %02X", static_cast<unsigned long long>(e.tick),
                        e.status, e.data1);
        else
          std::snprintf(buf, sizeof buf, " %llu:%02X %02X %02X",
                        static_cast<unsigned long long>(e.tick), e.status, e.data1, e.data2);
      } else if (e.status == 0xF0 || e.status == 0xF7) {
        std::snprintf(buf, sizeof buf, " %llu:%02X+%u", static_cast<unsigned long long>(e.tick),
                      e.status, song.lengthOf(e));
      } else {
        continue;
      }
      out += buf;
    }
    out += " ]";
  }
  return out;
}

// The reader's outcome: Describe() on success, "error: ..." otherwise.
inline std::string ReadDescribed(const Bytes& bytes, prep::MidiSong* kept = nullptr) {
  prep::MidiSong song;
  std::string error;
  if (prep::ParseSmf(bytes, song, error) != 0) return "error: " + error;
  if (kept) *kept = song;
  return Describe(song);
}

inline const Bytes kNote{0x00, 0x90, 0x3C, 0x40};
