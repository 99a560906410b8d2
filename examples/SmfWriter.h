#pragma once

// Writing Standard MIDI Files from events: the demo song's generator, the
// benchmark song and the tests build their files with these.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace smf {

using Bytes = std::vector<uint8_t>;

// A variable-length quantity: 7 bits a byte, most significant first.
inline void PutVarLen(Bytes& out, uint32_t v) {
  uint8_t tmp[4];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  while (n > 1) out.push_back(static_cast<uint8_t>(tmp[--n] | 0x80));
  out.push_back(tmp[0]);
}

// `bytes` bytes of v, most significant first.
inline void PutBE(Bytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes HeaderChunk(uint16_t format, uint16_t tracks, uint16_t division) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  PutBE(out, format, 2);
  PutBE(out, tracks, 2);
  PutBE(out, division, 2);
  return out;
}

// An "MTrk" chunk around a track body. Sized once and copied into, which
// also keeps GCC 12's false array-bounds warnings on vector inserts away.
inline Bytes TrackChunk(const Bytes& body) {
  const auto n = static_cast<uint32_t>(body.size());
  const uint8_t head[8] = {'M',
                           'T',
                           'r',
                           'k',
                           static_cast<uint8_t>(n >> 24),
                           static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)};
  Bytes out(sizeof head + body.size());
  std::copy(head, head + sizeof head, out.begin());
  std::copy(body.begin(), body.end(), out.begin() + sizeof head);
  return out;
}

struct TimedEvent {
  uint32_t tick;
  Bytes bytes;  // the whole event, status byte included
};

// A track of events at absolute ticks, in time order (events of one tick keep
// their order), ending with end of track at `endTick` or at the last event.
inline Bytes TrackChunk(std::vector<TimedEvent> events, uint32_t endTick = 0) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
  const uint32_t last = events.empty() ? 0 : events.back().tick;
  events.push_back({std::max(endTick, last), {0xFF, 0x2F, 0x00}});
  Bytes body;
  uint32_t now = 0;
  for (const TimedEvent& e : events) {
    PutVarLen(body, e.tick - now);
    now = e.tick;
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  return TrackChunk(body);
}

}  // namespace smf
