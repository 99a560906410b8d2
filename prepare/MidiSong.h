#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prep {

// One event of a track at its absolute tick, 16 bytes. Channel messages keep
// their status and data bytes; system-exclusive (0xF0, 0xF7) and meta events
// (0xFF, `data1` the meta type) keep their bytes in the song's payload pool.
struct MidiEvent {
  uint64_t tick = 0;
  uint32_t payload = 0;  // offset into MidiSong::payload: 4 bytes of length, then the bytes
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  bool isChannel() const { return status >= 0x80 && status < 0xF0; }
  int channel() const { return (status & 0x0F) + 1; }  // 1 to 16
  int kind() const { return status >> 4; }             // 0x8 to 0xE for channel messages
};

struct MidiTrack {
  std::vector<MidiEvent> events;
  uint64_t endTick = 0;  // tick of the end-of-track event, or of the last event read
};

// Things the reader met and left out or repaired, for the report.
struct ReadNotes {
  int junkChunks = 0;       // chunks of other types, skipped
  int systemMessages = 0;   // system common and real-time bytes inside tracks, dropped
  int truncatedTracks = 0;  // tracks cut short by the end of the file
  int missingEnds = 0;      // tracks without end-of-track event
  int lyingLengths = 0;     // track chunks whose length did not match their events
  bool riff = false;        // the file was wrapped in a RIFF "RMID" container
  std::vector<std::string> warnings;
};

// A Standard MIDI File as read: any format, any number of tracks.
struct MidiSong {
  int format = 1;
  int declaredTracks = 0;  // the header's track count
  uint16_t division = 0;   // the header's division field as it stands
  std::vector<MidiTrack> tracks;
  std::vector<uint8_t> payload;
  ReadNotes notes;

  bool smpte() const { return (division & 0x8000) != 0; }
  // Frames per second (24, 25, 29 for 29.97 drop-frame, 30) and ticks per
  // frame of a time-code division.
  int smpteFps() const { return 256 - (division >> 8); }
  int ticksPerFrame() const { return division & 0xFF; }

  const uint8_t* bytesOf(const MidiEvent& e) const { return payload.data() + e.payload + 4; }
  uint32_t lengthOf(const MidiEvent& e) const {
    const uint8_t* p = payload.data() + e.payload;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
};

}  // namespace prep
