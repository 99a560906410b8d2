// Writes the load check's three songs, one folder each: DIR/yamaha,
// DIR/roland and DIR/korg, each with its Output.mid. Songs of the kind a
// performer plays: one marker a measure on channel 10 (count-in, intro,
// mains, fills, a break, the ending), a melody in eighths, a bass and held
// chords, about 35 seconds with the fourteen-measure tail the keyboard's
// ending plays in. One tempo throughout, so that a sender of the check's own
// can play the same messages at the same times.
//
//   volbren_make_load_songs DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "examples/SmfWriter.h"

namespace {

constexpr uint32_t kDivision = 480;

struct Plan {
  const char* name;
  uint32_t beats;  // quarter notes a measure: 4 or 3
  uint32_t bpm;
  std::vector<uint8_t> markers;  // one a measure, from measure 0
};

const Plan kPlans[] = {
    // 20 measures with the tail, 37.5 s; section changes as Yamaha's messages
    {"yamaha", 3, 96, {56, 53, 57, 61, 58, 54}},
    // 19 measures, 34.5 s
    {"roland", 4, 132, {56, 53, 57, 61, 58}},
    // 22 measures, 35.4 s; a break, and the stop marker after the ending
    {"korg", 3, 112, {56, 53, 59, 62, 55, 60, 54, 51}},
};

void Note(std::vector<smf::TimedEvent>& track, uint32_t tick, uint32_t length, uint8_t channel,
          uint8_t key, uint8_t velocity) {
  track.push_back({tick, {static_cast<uint8_t>(0x90 | (channel - 1)), key, velocity}});
  track.push_back({tick + length, {static_cast<uint8_t>(0x80 | (channel - 1)), key, 0x40}});
}

smf::Bytes Song(const Plan& plan) {
  const uint32_t measure = plan.beats * kDivision;
  const uint32_t tempoUs = 60'000'000 / plan.bpm;
  std::vector<smf::TimedEvent> conductor = {
      {0, {0xFF, 0x58, 0x04, static_cast<uint8_t>(plan.beats), 0x02, 0x18, 0x08}},
      {0,
       {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempoUs >> 16), static_cast<uint8_t>(tempoUs >> 8),
        static_cast<uint8_t>(tempoUs)}}};
  std::vector<smf::TimedEvent> melody = {{0, {0xC0, 0x00}}, {0, {0xB0, 0x0A, 0x40}}};
  std::vector<smf::TimedEvent> bass = {{0, {0xC1, 0x21}}};
  std::vector<smf::TimedEvent> chords = {{0, {0xC2, 0x04}}, {0, {0xB2, 0x5B, 0x30}}};
  std::vector<smf::TimedEvent> markers;
  const uint8_t roots[] = {60, 57, 53, 55};
  for (uint32_t m = 0; m < plan.markers.size(); ++m) {
    const uint32_t t = m * measure;
    Note(markers, t, kDivision / 4, 10, plan.markers[m], plan.markers[m] == 62 ? 0 : 100);
    if (m == 0 || plan.markers[m] == 51) continue;  // the count-in and the stop are silent
    const uint8_t root = roots[m % 4];
    for (uint8_t k : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)})
      Note(chords, t, measure - 10, 3, static_cast<uint8_t>(k - 12), 80);
    for (uint32_t beat = 0; beat < plan.beats; ++beat) {
      Note(bass, t + beat * kDivision, kDivision - 40, 2,
           static_cast<uint8_t>(root - 24 + (beat % 2) * 7), beat == 0 ? 100 : 84);
      for (uint32_t half = 0; half < 2; ++half) {
        const auto key = static_cast<uint8_t>(root + 12 + ((beat * 2 + half) * 5 + m) % 12);
        Note(melody, t + beat * kDivision + half * kDivision / 2, kDivision / 2 - 30, 1, key,
             static_cast<uint8_t>(80 + half * 12));
      }
    }
    if (m == 3) {
      melody.push_back({t + kDivision, {0xE0, 0x00, 0x50}});  // a bend and back
      melody.push_back({t + 2 * kDivision, {0xE0, 0x00, 0x40}});
      melody.push_back({t, {0xB0, 0x40, 0x7F}});  // sustain over the measure
      melody.push_back({t + measure - 20, {0xB0, 0x40, 0x00}});
    }
  }
  const auto end = static_cast<uint32_t>(plan.markers.size()) * measure;
  smf::Bytes file = smf::HeaderChunk(1, 5, kDivision);
  for (const auto* track : {&conductor, &melody, &bass, &chords, &markers}) {
    const smf::Bytes chunk = smf::TrackChunk(*track, end);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: volbren_make_load_songs DIR\n");
    return 2;
  }
  for (const Plan& plan : kPlans) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / plan.name;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const smf::Bytes song = Song(plan);
    std::ofstream out(dir / "Output.mid", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(song.data()),
              static_cast<std::streamsize>(song.size()));
    if (!out) {
      std::fprintf(stderr, "volbren_make_load_songs: cannot write %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
