#pragma once

#include <cstdint>

// The tag a schedule entry carries, handed back to the dialog when the entry
// plays. One number says what to show and do then:
//
//   section x 1000 + count   a marker: count (1 to 499) is its number in the
//                            song; section (1 to 31, Yamaha only) is the style
//                            section to switch on plus one, 0 for none
//   700 + p                  a tempo change of p percent from the song's first
//                            tempo (-100 to +100); 700 is the first tempo
//   0                        nothing to hand back
namespace playtag {

inline constexpr int32_t kSectionUnit = 1000;
inline constexpr int32_t kTempoNormal = 700;
inline constexpr int32_t kMaxTempoPercent = 100;
// Counts 500 to 999 are tempo codes, below 500 marker counts.
inline constexpr int32_t kTempoCodeSpan = 500;

// A marker's tag: its count in the song and the Yamaha section (0 to 30) to
// switch on, or a negative section for none.
constexpr int32_t Marker(int32_t count, int32_t section) {
  return section < 0 ? count : count + (section + 1) * kSectionUnit;
}

// A tempo line's tag; `percent` is clamped to -100 to +100 by the caller.
constexpr int32_t Tempo(int32_t percent) {
  return kTempoNormal + percent;
}

struct Decoded {
  int32_t count = 0;         // the marker count, or the tempo code
  int32_t section = -1;      // the Yamaha section to switch on, -1 for none
  bool tempo = false;        // a tempo line's tag
  int32_t tempoPercent = 0;  // its change from the first tempo
};

constexpr Decoded Decode(int32_t tag) {
  Decoded d;
  d.count = tag % kSectionUnit;
  // The section code is taken as 16 bits, the width of the dialog's section state.
  const auto code = static_cast<int16_t>(tag / kSectionUnit);
  d.section = code > 0 ? code - 1 : -1;
  d.tempo = d.count / kTempoCodeSpan == 1;
  d.tempoPercent = d.tempo ? d.count - kTempoNormal : 0;
  return d;
}

}  // namespace playtag
