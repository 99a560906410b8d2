// Writes the demo song "Output.mid": a format 1 file of five tracks at 120
// beats per minute in 4/4, Division 480, about 44 seconds long. Channel 10
// carries one marker note (keys 51 to 62) at the start of every measure from
// measure 0, so the keyboard's MIDI start lines up with the markers:
// two count-in measures, intro, main A, fill, main B, fill, main C, break,
// main D, fill, ending and stop. Measures that keep the current section carry
// a silent pass marker (key 62, velocity 0). Channel 10 holds nothing else:
// the keyboard's style plays the drums.
//
// Usage: make_demo_song <output file>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "examples/SmfWriter.h"

namespace {

constexpr uint32_t kDivision = 480;
constexpr uint32_t kMeasure = 4 * kDivision;

// One track's events at absolute ticks.
class TrackWriter {
 public:
  void add(uint32_t tick, smf::Bytes bytes) { events_.push_back({tick, std::move(bytes)}); }
  void note(uint32_t tick, uint32_t length, uint8_t channel, uint8_t key, uint8_t velocity) {
    add(tick, {static_cast<uint8_t>(0x90 | (channel - 1)), key, velocity});
    add(tick + length, {static_cast<uint8_t>(0x80 | (channel - 1)), key, 0x40});
  }
  void name(const std::string& text) {
    smf::Bytes b{0xFF, 0x03, static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    add(0, b);
  }
  smf::Bytes chunk(uint32_t endTick) const { return smf::TrackChunk(events_, endTick); }

 private:
  std::vector<smf::TimedEvent> events_;
};

// One marker key per measure.
constexpr uint8_t kMarkers[] = {
    56, 56,          // count-in (pre-start, passed to the keyboard)
    53, 62,          // intro
    57, 62, 62, 61,  // main A, fill
    58, 62, 62, 61,  // main B, fill
    59, 62,          // main C
    55,              // break
    60, 62, 62, 61,  // main D, fill
    54, 62,          // ending
    51,              // stop
};
constexpr uint32_t kMeasures = sizeof kMarkers;
constexpr uint32_t kFirstPlayed = 2;             // the intro measure
constexpr uint32_t kLastPlayed = kMeasures - 2;  // the last ending measure

// Root keys of a four-measure progression: C, A minor, F, G.
constexpr uint8_t kRoots[] = {60, 57, 53, 55};
constexpr bool kMinor[] = {false, true, false, false};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_song <output file>\n");
    return 2;
  }
  const uint32_t end = kMeasures * kMeasure;

  TrackWriter conductor;
  conductor.name("Volbren demo");
  conductor.add(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});  // 4/4
  conductor.add(0, {0xFF, 0x59, 0x02, 0x00, 0x00});              // C major
  conductor.add(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});        // 500,000 us: 120 bpm

  TrackWriter melody, bass, chords, markers;
  melody.name("Melody");
  melody.add(0, {0xB0, 0x00, 0x00});  // bank select
  melody.add(0, {0xC0, 0x00});        // piano
  melody.add(0, {0xB0, 0x0A, 0x40});  // pan centre
  melody.add(0, {0xB0, 0x5B, 0x28});  // reverb
  bass.name("Bass");
  bass.add(0, {0xC1, 0x21});  // finger bass
  bass.add(0, {0xB1, 0x0A, 0x38});
  chords.name("Chords");
  chords.add(0, {0xC2, 0x04});  // electric piano
  chords.add(0, {0xB2, 0x0A, 0x48});
  chords.add(0, {0xB2, 0x5B, 0x30});
  markers.name("Markers");

  for (uint32_t m = 0; m < kMeasures; ++m) {
    const uint32_t t = m * kMeasure;
    const uint8_t key = kMarkers[m];
    markers.note(t, kDivision / 4, 10, key, key == 62 ? 0 : 100);
    if (m < kFirstPlayed || m > kLastPlayed) continue;

    const std::size_t step = (m - kFirstPlayed) % 4;
    const uint8_t root = kRoots[step];
    const uint8_t third = static_cast<uint8_t>(root + (kMinor[step] ? 3 : 4));
    const uint8_t fifth = static_cast<uint8_t>(root + 7);
    // Left hand: the chord held for the measure, which the keyboard reads.
    for (uint8_t k : {root, third, fifth}) {
      chords.note(t, kMeasure - 10, 3, static_cast<uint8_t>(k - 12), 80);
    }
    // Bass: root and fifth on the beats.
    for (uint32_t beat = 0; beat < 4; ++beat) {
      const uint8_t k = static_cast<uint8_t>((beat % 2 == 0 ? root : fifth) - 24);
      bass.note(t + beat * kDivision, kDivision - 40, 2, k, beat == 0 ? 100 : 84);
    }
    // Melody: a chord tone on each beat, rising and falling by measure.
    const uint8_t tones[] = {static_cast<uint8_t>(root + 12), static_cast<uint8_t>(third + 12),
                             static_cast<uint8_t>(fifth + 12), static_cast<uint8_t>(third + 12)};
    for (uint32_t beat = 0; beat < 4; ++beat) {
      const uint8_t k = tones[(m % 2 == 0) ? beat : 3 - beat];
      melody.note(t + beat * kDivision, kDivision - 60, 1, k, static_cast<uint8_t>(90 + beat * 5));
    }
    if (step == 3) {  // a small bend into the next phrase
      melody.add(t + 3 * kDivision + 240, {0xE0, 0x00, 0x50});
      melody.add(t + 4 * kDivision - 20, {0xE0, 0x00, 0x40});
    }
    if (m == kFirstPlayed + 8) melody.add(t, {0xB0, 0x40, 0x7F});                  // sustain on
    if (m == kFirstPlayed + 9) melody.add(t + kMeasure - 30, {0xB0, 0x40, 0x00});  // and off
  }

  smf::Bytes file = smf::HeaderChunk(1, 5, kDivision);
  for (const TrackWriter* tw : {&conductor, &melody, &bass, &chords, &markers}) {
    const std::vector<uint8_t> c = tw->chunk(end);
    file.insert(file.end(), c.begin(), c.end());
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) {
    std::fprintf(stderr, "make_demo_song: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
