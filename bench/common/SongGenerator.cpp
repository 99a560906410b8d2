#include "bench/common/SongGenerator.h"

#include <algorithm>
#include <fstream>

#include "examples/SmfWriter.h"

namespace {

constexpr int kTracks = 11;
constexpr uint32_t kMaxTick = 999'999;

// One track of `lines` event lines; track 0 starts with the time signature and
// the tempo (the tempo is one of its lines).
std::vector<uint8_t> MakeTrack(int track, std::size_t lines) {
  std::vector<uint8_t> body;
  body.reserve(lines * 5 + 32);
  // Channels 1-9, 11 and 12: the drum channel (10) stays free of marker notes.
  const uint8_t ch = static_cast<uint8_t>(track < 9 ? track : track + 1);
  std::size_t left = lines;
  if (track == 0) {
    const uint8_t sig[] = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    body.insert(body.end(), sig, sig + sizeof sig);
    if (left > 0) {
      const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500,000 us
      body.insert(body.end(), tempo, tempo + sizeof tempo);
      --left;
    }
  }
  // Spread the events evenly so that the last tick stays within six digits.
  const uint32_t step =
      left == 0 ? 0 : static_cast<uint32_t>(std::min<std::size_t>(120, kMaxTick / (left / 2 + 1)));
  std::size_t i = 0;
  if (left > 0) {  // program change at tick 0
    body.insert(body.end(),
                {0x00, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>((track * 7) & 0x7F)});
    --left;
  }
  while (left > 0) {
    const uint8_t key = static_cast<uint8_t>(36 + (i * 7 + static_cast<std::size_t>(track)) % 60);
    if (i % 64 == 17) {  // a kept controller
      const uint8_t ctrls[] = {0, 10, 64, 91};
      body.insert(body.end(), {0x00, static_cast<uint8_t>(0xB0 | ch), ctrls[(i / 64) % 4],
                               static_cast<uint8_t>(i & 0x7F)});
      --left;
    } else if (i % 64 == 41) {  // a pitch bend
      body.insert(body.end(), {0x00, static_cast<uint8_t>(0xE0 | ch), 0x00,
                               static_cast<uint8_t>(0x40 + (i & 0x0F))});
      --left;
    } else if (left >= 2) {  // a note: on now, off `step` ticks later
      body.push_back(0x00);
      body.insert(body.end(),
                  {static_cast<uint8_t>(0x90 | ch), key, static_cast<uint8_t>(64 + (i & 0x3F))});
      smf::PutVarLen(body, step);
      body.insert(body.end(), {static_cast<uint8_t>(0x80 | ch), key, 0x40});
      left -= 2;
    } else {  // one line left: a note on with velocity 0
      body.insert(body.end(), {0x00, static_cast<uint8_t>(0x90 | ch), key, 0x00});
      --left;
    }
    ++i;
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});

  return smf::TrackChunk(body);
}

}  // namespace

std::vector<uint8_t> MakeBenchSong(std::size_t events) {
  smf::Bytes out = smf::HeaderChunk(1, kTracks, 480);
  out.reserve(events * 5 + 256);
  for (int t = 0; t < kTracks; ++t) {
    const std::size_t share =
        events / kTracks + (static_cast<std::size_t>(t) < events % kTracks ? 1 : 0);
    const std::vector<uint8_t> chunk = MakeTrack(t, share);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

bool WriteBenchSong(const std::string& path, std::size_t events) {
  const std::vector<uint8_t> bytes = MakeBenchSong(events);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}
