#include "prepare/SmfParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "import/Format.h"

namespace prep {
namespace {

// Ticks beyond this are refused: no song is that long, and products with a
// 16-bit division stay far inside 64 bits.
constexpr uint64_t kMaxTick = uint64_t{1} << 40;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t Le32(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool IsTag(std::span<const uint8_t> b, uint64_t pos) {
  if (pos + 4 > b.size()) return false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = b[pos + static_cast<uint64_t>(i)];
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool TagIs(std::span<const uint8_t> b, uint64_t pos, const char* tag) {
  return pos + 4 <= b.size() && std::memcmp(b.data() + pos, tag, 4) == 0;
}

// The MIDI data inside a RIFF "RMID" file: its "data" chunk.
bool UnwrapRiff(std::span<const uint8_t>& b) {
  uint64_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint64_t size = Le32(b.data() + pos + 4);
    if (TagIs(b, pos, "data")) {
      const uint64_t start = pos + 8;
      b = b.subspan(start, std::min<uint64_t>(size, b.size() - start));
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

enum class TrackEnd { EndOfTrack, NextChunk, EndOfFile, Error };

class TrackParser {
 public:
  TrackParser(std::span<const uint8_t> b, MidiSong& song, std::string& error)
      : b_(b), song_(song), error_(error) {}

  // Reads the track whose data starts at `pos` and whose chunk claims to end
  // at `declaredEnd`; returns where the next chunk begins.
  uint64_t Parse(uint64_t pos, uint64_t declaredEnd, int number, TrackEnd& how) {
    MidiTrack& track = song_.tracks.emplace_back();
    // Three bytes an event is the most there can be with running status.
    track.events.reserve(static_cast<std::size_t>(
        (std::min(declaredEnd, static_cast<uint64_t>(b_.size())) - std::min(pos, declaredEnd)) /
        3));
    uint64_t tick = 0;
    uint8_t running = 0;
    pos_ = pos;
    for (;;) {
      if (pos_ >= b_.size()) {
        how = TrackEnd::EndOfFile;
        break;
      }
      // A chunk that claims to end here and is followed by a track: the
      // track simply lacks its end-of-track event.
      if (pos_ == declaredEnd && TagIs(b_, pos_, "MTrk")) {
        how = TrackEnd::NextChunk;
        break;
      }
      const uint64_t eventStart = pos_;
      uint32_t delta = 0;
      if (!VarLen(delta)) {
        if (pos_ >= b_.size()) {
          how = TrackEnd::EndOfFile;
          break;
        }
        error_ = Format("track %d: a delta time longer than 4 bytes at byte %llu", number,
                        static_cast<unsigned long long>(eventStart));
        how = TrackEnd::Error;
        return pos_;
      }
      tick += delta;
      if (tick > kMaxTick) {
        error_ = Format("track %d: the song is too long (tick %llu)", number,
                        static_cast<unsigned long long>(tick));
        how = TrackEnd::Error;
        return pos_;
      }
      if (pos_ >= b_.size()) {
        how = TrackEnd::EndOfFile;
        break;
      }
      uint8_t status = b_[pos_];
      if (status < 0x80) {
        if (running == 0) {
          error_ = Format("track %d: a data byte 0x%02X where a status byte is due, at byte %llu",
                          number, status, static_cast<unsigned long long>(pos_));
          how = TrackEnd::Error;
          return pos_;
        }
        status = running;  // running status: this byte is the first data byte
      } else {
        ++pos_;
      }
      MidiEvent e;
      e.tick = tick;
      e.status = status;
      if (status < 0xF0) {
        running = status;
        const int n = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        uint8_t data[2] = {0, 0};
        bool cut = false;
        for (int i = 0; i < n && !cut; ++i) {
          if (pos_ >= b_.size()) {
            cut = true;
            break;
          }
          data[i] = b_[pos_];
          if (data[i] >= 0x80) {
            error_ = Format("track %d: status 0x%02X with a data byte 0x%02X at byte %llu", number,
                            status, data[i], static_cast<unsigned long long>(pos_));
            how = TrackEnd::Error;
            return pos_;
          }
          ++pos_;
        }
        if (cut) {
          how = TrackEnd::EndOfFile;
          break;
        }
        e.data1 = data[0];
        e.data2 = data[1];
        track.events.push_back(e);
        continue;
      }
      if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        // Running status is left as it was: files that rely on it after a
        // meta or system-exclusive event play as their authors heard them.
        if (status == 0xFF) {
          if (pos_ >= b_.size()) {
            how = TrackEnd::EndOfFile;
            break;
          }
          e.data1 = b_[pos_++];
        }
        uint32_t len = 0;
        if (!VarLen(len)) {
          if (pos_ >= b_.size()) {
            how = TrackEnd::EndOfFile;
            break;
          }
          error_ = Format("track %d: a length longer than 4 bytes at byte %llu", number,
                          static_cast<unsigned long long>(eventStart));
          how = TrackEnd::Error;
          return pos_;
        }
        if (len > b_.size() - pos_) {
          how = TrackEnd::EndOfFile;  // the event runs past the end: cut off
          break;
        }
        e.payload = static_cast<uint32_t>(song_.payload.size());
        for (int i = 0; i < 4; ++i) song_.payload.push_back(static_cast<uint8_t>(len >> (8 * i)));
        song_.payload.insert(song_.payload.end(), b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                             b_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
        pos_ += len;
        if (status == 0xFF && e.data1 == 0x2F) {
          how = TrackEnd::EndOfTrack;
          track.endTick = tick;
          return pos_;
        }
        track.events.push_back(e);
        continue;
      }
      // System common and real-time bytes have no place in a file; skip them
      // with the data bytes they carry.
      ++song_.notes.systemMessages;
      const int n = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
      for (int i = 0; i < n && pos_ < b_.size() && b_[pos_] < 0x80; ++i) ++pos_;
    }
    track.endTick = tick;
    return pos_;
  }

 private:
  // A variable-length quantity of at most 4 bytes; false when longer or cut
  // off by the end of the file.
  bool VarLen(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= b_.size()) return false;
      const uint8_t c = b_[pos_++];
      value = (value << 7) | (c & 0x7Fu);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }

  std::span<const uint8_t> b_;
  MidiSong& song_;
  std::string& error_;
  uint64_t pos_ = 0;
};

}  // namespace

int ParseSmf(std::span<const uint8_t> b, MidiSong& song, std::string& error) {
  song = MidiSong{};
  if (TagIs(b, 0, "RIFF") && TagIs(b, 8, "RMID")) {
    if (!UnwrapRiff(b)) {
      error = "a RIFF file without MIDI data";
      return 1;
    }
    song.notes.riff = true;
  }
  if (b.empty()) {
    error = "the file is empty";
    return 1;
  }
  if (!TagIs(b, 0, "MThd")) {
    error = "not a MIDI file: it does not begin with \"MThd\"";
    return 1;
  }
  if (b.size() < 14) {
    error = "the MIDI header is cut short";
    return 1;
  }
  const uint32_t headerLen = Be32(b.data() + 4);
  if (headerLen < 6) {
    error = Format("the MIDI header is %u bytes long; it needs 6", headerLen);
    return 1;
  }
  song.format = (b[8] << 8) | b[9];
  song.declaredTracks = (b[10] << 8) | b[11];
  song.division = static_cast<uint16_t>((b[12] << 8) | b[13]);
  if (song.format > 2) {
    error = Format("unknown MIDI file format %d", song.format);
    return 1;
  }
  if (song.division == 0) {
    error = "the header gives 0 ticks per quarter note";
    return 1;
  }
  if (song.smpte()) {
    const int fps = song.smpteFps();
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || song.ticksPerFrame() == 0) {
      error = Format("a time-code division of %d frames per second and %d ticks per frame", fps,
                     song.ticksPerFrame());
      return 1;
    }
  }
  uint64_t pos = 8 + uint64_t{headerLen};
  if (pos > b.size() || (!IsTag(b, pos) && pos < b.size())) {
    // A header length that lies: the chunks follow the usual 6 bytes.
    if (headerLen != 6 && IsTag(b, 14)) {
      song.notes.warnings.push_back("the header's length is wrong; read as 6 bytes");
      pos = 14;
    }
  }

  TrackParser parser(b, song, error);
  while (pos < b.size()) {
    if (pos + 8 > b.size()) {
      song.notes.warnings.push_back(Format("%llu bytes after the last chunk ignored",
                                           static_cast<unsigned long long>(b.size() - pos)));
      break;
    }
    const uint64_t len = Be32(b.data() + pos + 4);
    if (TagIs(b, pos, "MTrk")) {
      const int number = static_cast<int>(song.tracks.size()) + 1;
      const uint64_t start = pos + 8;
      const uint64_t declaredEnd = start + len;
      TrackEnd how = TrackEnd::EndOfTrack;
      uint64_t next = parser.Parse(start, declaredEnd, number, how);
      if (how == TrackEnd::Error) return 1;
      if (how == TrackEnd::EndOfFile) {
        ++song.notes.truncatedTracks;
        song.notes.warnings.push_back(
            Format("track %d is cut short by the end of the file: kept the %zu events read", number,
                   song.tracks.back().events.size()));
        break;
      }
      if (how == TrackEnd::NextChunk) {
        ++song.notes.missingEnds;
        song.notes.warnings.push_back(Format("track %d has no end-of-track event", number));
      } else if (next != declaredEnd) {
        // Trust the chunk length when a chunk (or the end) follows there;
        // otherwise the events, which ended where they ended.
        if (declaredEnd > next && declaredEnd <= b.size() &&
            (declaredEnd == b.size() || IsTag(b, declaredEnd))) {
          next = declaredEnd;
        } else {
          ++song.notes.lyingLengths;
          song.notes.warnings.push_back(Format(
              "track %d: its chunk length is wrong; read up to its end-of-track event", number));
        }
      }
      pos = next;
      continue;
    }
    if (IsTag(b, pos) && pos + 8 + len <= b.size()) {
      ++song.notes.junkChunks;
      pos += 8 + len;
      continue;
    }
    // Bytes that are no chunk: look for the next track further on.
    uint64_t found = pos + 1;
    while (found + 4 <= b.size() && !TagIs(b, found, "MTrk")) ++found;
    if (found + 4 > b.size()) {
      song.notes.warnings.push_back(Format("%llu bytes after the last track ignored",
                                           static_cast<unsigned long long>(b.size() - pos)));
      break;
    }
    song.notes.warnings.push_back(Format("%llu bytes that are no chunk skipped",
                                         static_cast<unsigned long long>(found - pos)));
    pos = found;
  }
  if (song.tracks.empty()) {
    error = "the file holds no track";
    return 1;
  }
  if (song.notes.systemMessages > 0)
    song.notes.warnings.push_back(Format(
        "%d system common or real-time bytes inside tracks dropped", song.notes.systemMessages));
  if (song.notes.junkChunks > 0)
    song.notes.warnings.push_back(
        Format("%d chunks of other types skipped", song.notes.junkChunks));
  return 0;
}

}  // namespace prep
