/*
 * Serialises tracks of OutEvents into a Standard MIDI File of format 1. It writes a header chunk
 * with the track count and division, then one track chunk per track with delta times as
 * variable-length quantities and an end-of-track event appended. Each chunk's length is first
 * written as four zero bytes and patched once the chunk's bytes are known.
 */
#include "prepare/Format1Writer.h"

namespace prep {
namespace {

// Splits v into 7-bit groups, low group first, then writes them high first with the top bit set on
// all but the last: 200 becomes 0x81 0x48.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(tmp[--n] | 0x80));
  out.push_back(tmp[0]);
}

template <std::size_t N>
void Put(std::vector<uint8_t>& out, const uint8_t (&bytes)[N]) {
  for (uint8_t b : bytes) out.push_back(b);
}

void PutBE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WriteFormat1(const std::vector<std::vector<OutEvent>>& tracks,
                                  uint16_t division) {
  // This is only a reserve estimate: 14 header bytes, then 8 bytes of chunk header and 4 of
  // end-of-track per track, and about 8 per event.
  std::size_t total = 14;
  for (const auto& t : tracks) total += 12 + t.size() * 8;
  std::vector<uint8_t> out;
  out.reserve(total);
  Put(out, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
  PutBE(out, static_cast<uint32_t>(tracks.size()), 2);
  PutBE(out, division, 2);
  for (const auto& track : tracks) {
    Put(out, {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const std::size_t start = out.size();
    uint32_t now = 0;
    for (const OutEvent& e : track) {
      // Ticks must not decrease within a track; a decrease would wrap the unsigned difference into
      // a huge delta.
      PutVarLen(out, e.tick - now);
      now = e.tick;
      for (uint8_t i = 0; i < e.size; ++i) out.push_back(e.bytes[i]);
    }
    Put(out, {0x00, 0xFF, 0x2F, 0x00});
    // The length counts the bytes after the chunk's 8-byte header, so its four zero bytes sit at
    // start - 4 and are filled big-endian.
    const auto len = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i)
      out[start - 4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(len >> (24 - 8 * i));
  }
  return out;
}

}  // namespace prep
