/*
 * Builds format 1 MIDI songs whose section plan is known, for the plan-suggestion tests. A layout
 * string such as "intro:4,A:8+fill,B:8" is read token by token. PlayMeasure or PlayBandMeasure
 * plays each section's measures into a Writer's five per-part event lists, while AddPlanEntry
 * builds the expected plan string ("1:intro,5:A,...") alongside and CloseWithEnding closes it.
 * Assemble then writes a header, a conductor track with meter and tempo, and the five parts.
 * ComparePlans scores a suggested plan against the true one by shared boundaries and by measures
 * given the same label.
 */
#include "tests/prepare/StructuredSongs.h"

#include <map>
#include <random>
#include <sstream>

#include "examples/SmfWriter.h"

namespace {

using smf::Bytes;
using smf::TimedEvent;

// Ticks per quarter note; every time below is derived from it, so a 4/4 measure is 1920 ticks.
constexpr uint32_t kDivision = 480;

// What one kind of section plays.
struct Material {
  int roots[4];          // a chord root (0 to 11) per measure, cycling
  bool minor[4];         // the chord's quality
  int chordProgram;      // channel 1
  int bassProgram;       // channel 2
  int leadProgram;       // channel 3, -1 for none
  int chordEvery;        // beats between chord strokes
  int octave;            // the chords' register
  int kick, snare, hat;  // drum keys
  int hatEvery;          // hi-hat hits a beat: 1 or 2
  // When false, PlayMeasure writes no drums for this material.
  bool drumsOn;
};

// intro, A, B, C, D, ending: each distinct in harmony, parts and groove.
const std::map<std::string, Material> kMaterials = {
    {"intro", {{0, 0, 5, 5}, {0, 0, 0, 0}, 88, 32, -1, 4, 5, 35, 0, 42, 1, true}},
    {"A", {{0, 9, 5, 7}, {0, 1, 0, 0}, 0, 33, -1, 1, 4, 36, 38, 42, 2, true}},
    {"B", {{5, 7, 4, 9}, {0, 0, 1, 1}, 48, 33, 80, 2, 5, 36, 40, 51, 2, true}},
    {"C", {{2, 10, 0, 9}, {1, 0, 0, 0}, 16, 34, -1, 1, 4, 35, 37, 46, 1, true}},
    {"D", {{3, 8, 10, 3}, {0, 0, 0, 0}, 25, 35, 81, 2, 5, 36, 39, 44, 2, true}},
    {"ending", {{7, 7, 0, 0}, {0, 0, 0, 0}, 49, 32, -1, 4, 5, 36, 0, 49, 0, true}},
};

// Collects each part's events separately; events is indexed by track, not channel, so index 3
// carries channel 10. beat, beats and measure must be set, as MakeWriter does, before any note is
// written.
struct Writer {
  uint32_t beat;                      // ticks of one counted beat
  int beats;                          // counted beats a measure
  uint32_t measure;                   // ticks of one measure
  std::vector<TimedEvent> events[5];  // channels 1, 2, 3, 10 (drums) and 5

  std::mt19937* humanize = nullptr;  // when set, notes start up to 12 ticks early or late

  // A note is an on at `at` and an off at at+len-1, so unhumanized, an off never shares a tick
  // with a note starting where this one ends: at 480 and len 480 give an off at 959. Humanizing
  // moves only the start, clamped at tick 0, and the off follows it.
  void Note(int track, uint32_t at, uint32_t len, int channel, int key, int vel) {
    if (humanize) {
      const int shift = std::uniform_int_distribution<int>(-12, 12)(*humanize);
      at = static_cast<uint32_t>(std::max(0, static_cast<int>(at) + shift));
    }
    events[track].push_back({at,
                             {static_cast<uint8_t>(0x90 | (channel - 1)), static_cast<uint8_t>(key),
                              static_cast<uint8_t>(vel)}});
    events[track].push_back(
        {at + len - 1,
         {static_cast<uint8_t>(0x80 | (channel - 1)), static_cast<uint8_t>(key), 64}});
  }
  void Program(int track, uint32_t at, int channel, int program) {
    events[track].push_back(
        {at, {static_cast<uint8_t>(0xC0 | (channel - 1)), static_cast<uint8_t>(program)}});
  }
};

// index picks the chord from the material's four-measure cycle. Chords strike every chordEvery
// beats, the last stroke cut at the bar line: in 3/4 with chordEvery 2 they sound on beat 0 for
// two beats and on beat 2 for one. base is 12*octave+root, so A (octave 4) builds on 48 to 59.
void PlayMeasure(Writer& w, const Material& m, int index, uint32_t at, bool fill, std::mt19937& rng,
                 bool drums) {
  const int root = m.roots[index % 4];
  const int third = m.minor[index % 4] ? 3 : 4;
  const int base = 12 * m.octave + root;
  for (int b = 0; b < w.beats; b += m.chordEvery)
    for (int iv : {0, third, 7})
      w.Note(0, at + static_cast<uint32_t>(b) * w.beat,
             static_cast<uint32_t>(std::min(m.chordEvery, w.beats - b)) * w.beat, 1, base + iv, 80);
  // The bass alternates root and fifth, 36+root on even beats and 43+root on odd ones.
  for (int b = 0; b < w.beats; ++b)
    w.Note(1, at + static_cast<uint32_t>(b) * w.beat, w.beat, 2, 36 + root + (b % 2 ? 7 : 0), 90);
  // A melody that differs a little each time: notes of the chord, one a beat.
  const int tones[3] = {0, third, 7};
  // Each beat's melody note is skipped on one draw in four; rng advances per beat, so the melody
  // changes with the seed and with every measure played before.
  std::uniform_int_distribution<int> pick(0, 2), skip(0, 3);
  for (int b = 0; b < w.beats; ++b) {
    if (skip(rng) == 0) continue;
    w.Note(2, at + static_cast<uint32_t>(b) * w.beat, w.beat, 3, 72 + root + tones[pick(rng)], 96);
  }
  if (!drums || !m.drumsOn) return;
  // A fill replaces the groove for the whole measure: sixteenths of beat/4 each, the tom key
  // changing every four steps through 38, 50, 47, 45.
  if (fill) {
    // Snare and toms in sixteenths, a crash to close.
    const uint32_t step = w.beat / 4;
    const int toms[4] = {38, 50, 47, 45};
    for (uint32_t t = 0, i = 0; t < w.measure; t += step, ++i)
      w.Note(3, at + t, step, 10, toms[(i / 4) % 4], 100);
    return;
  }
  for (int b = 0; b < w.beats; ++b) {
    const uint32_t t = at + static_cast<uint32_t>(b) * w.beat;
    // A drum key of 0 means none: the intro and ending have no snare.
    if (b % 2 == 0 && m.kick) w.Note(3, t, w.beat / 4, 10, m.kick, 100);
    if (b % 2 == 1 && m.snare) w.Note(3, t, w.beat / 4, 10, m.snare, 100);
    // hatEvery of 2 gives eighths, 1 quarters, and 0 (ending) no hi-hat.
    for (int h = 0; h < m.hatEvery; ++h)
      w.Note(3, t + static_cast<uint32_t>(h) * w.beat / static_cast<uint32_t>(m.hatEvery),
             w.beat / 4, 10, m.hat, 70);
  }
}

// Any denominator other than 8 is written as 4 (power 2). The header counts six tracks: the
// conductor and the five parts. The tempo 07 A1 20 is 500000 microseconds a quarter, 120 bpm.
Bytes Assemble(Writer& w, int numerator, int denominator) {
  const uint8_t power = denominator == 8 ? 3 : 2;
  Bytes out = smf::HeaderChunk(1, 6, kDivision);
  const Bytes conductor = smf::TrackChunk(std::vector<TimedEvent>{
      {0, {0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator), power, 24, 8}},
      {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}});
  out.insert(out.end(), conductor.begin(), conductor.end());
  for (auto& t : w.events) {
    const Bytes chunk = smf::TrackChunk(t);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// Appends "measure:name" for the 0-based measure `at` to a plan string.
void AddPlanEntry(std::string& plan, int at, const std::string& name) {
  if (!plan.empty()) plan += ',';
  plan += std::to_string(at + 1) + ":" + name;
}

// A plan whose layout has no ending of its own closes with one on the last
// phrase of its last section: counted in fours from the section's start and
// at least two measures long, or the whole section when it is short.
void CloseWithEnding(std::string& plan, const std::string& lastName, int lastStart, int measures) {
  if (lastName == "ending") return;
  const int len = measures - lastStart;
  // The ending starts on the last multiple of four measures from the section's start that leaves
  // at least two: a section of 8 ends at +4, of 16 at +12, of 6 at +4 with two left; one of 5 or
  // fewer is all ending.
  const int at = len <= 5 ? lastStart : lastStart + 4 * ((len - 2) / 4);
  // When the ending takes the whole section, the plan's last entry is removed first so the ending
  // replaces it instead of sharing its measure; with no comma the whole plan goes.
  if (at == lastStart) plan.erase(plan.rfind(',') == std::string::npos ? 0 : plan.rfind(','));
  AddPlanEntry(plan, at, "ending");
}

// A beat is a quarter, or an eighth (240 ticks) when denominator is 8; so 4/4 measures are 1920
// ticks, 3/4 and 6/8 both 1440.
Writer MakeWriter(int numerator, int denominator) {
  Writer w;
  w.beat = denominator == 8 ? kDivision / 2 : kDivision;
  w.beats = numerator;
  w.measure = w.beat * static_cast<uint32_t>(numerator);
  return w;
}

}  // namespace

StructuredSong MakeStructuredSong(const std::string& layout, int numerator, int denominator,
                                  unsigned seed, bool drums) {
  StructuredSong song;
  song.layout = layout;
  Writer w = MakeWriter(numerator, denominator);
  std::mt19937 rng(seed);
  std::stringstream in(layout);
  std::string token, lastName;
  bool lastFill = false;
  int measure = 0, lastStart = 0;
  const auto entry = [&](int at, const std::string& name) { AddPlanEntry(song.plan, at, name); };
  // Each token is name:length with optional +flags; stoi reads the leading digits and stops at
  // '+', so "8+fill" gives 8.
  while (std::getline(in, token, ',')) {
    const auto colon = token.find(':');
    std::string name = token.substr(0, colon);
    std::string rest = token.substr(colon + 1);
    const bool fill = rest.find("+fill") != std::string::npos;
    const int len = std::stoi(rest);
    const uint32_t at0 = static_cast<uint32_t>(measure) * w.measure;
    // A break strikes chords, bass and, with drums, a crash (49) once at each measure's start, and
    // gets its own break entry.
    if (name == "break") {
      entry(measure, "break");
      for (int k = 0; k < len; ++k) {
        const uint32_t at = at0 + static_cast<uint32_t>(k) * w.measure;
        w.Note(0, at, w.beat / 2, 1, 60, 90);
        w.Note(1, at, w.beat / 2, 2, 36, 90);
        if (drums) w.Note(3, at, w.beat / 4, 10, 49, 110);
      }
    } else if (name == "silence") {
      // Silence writes no notes but still advances the measure count, and is planned as a break.
      entry(measure, "break");
    } else {
      // "+swap": the section's chords, played by the instruments and groove
      // of another section.
      Material m = kMaterials.at(name);
      if (rest.find("+swap") != std::string::npos) {
        // A swaps its parts with C, every other section with A.
        const Material& other = kMaterials.at(name == "A" ? "C" : "A");
        Material swapped = other;
        std::copy(std::begin(m.roots), std::end(m.roots), std::begin(swapped.roots));
        std::copy(std::begin(m.minor), std::end(m.minor), std::begin(swapped.minor));
        m = swapped;
      }
      // A section repeating the previous name gets no new entry, so A:8,A:8 reads as one A of
      // sixteen; after a fill, break or silence the same name starts afresh.
      if (name != lastName || lastFill || lastName == "break" || lastName == "silence") {
        entry(measure, name);
        lastStart = measure;
      }
      w.Program(0, at0, 1, m.chordProgram);
      w.Program(1, at0, 2, m.bassProgram);
      // A material without a lead still sends program 73 to channel 3, which plays the melody
      // either way.
      w.Program(2, at0, 3, m.leadProgram >= 0 ? m.leadProgram : 73);
      for (int k = 0; k < len; ++k) {
        // Only a section's last measure plays its fill, and that measure gets a fill entry of its
        // own.
        const bool fillHere = fill && k == len - 1;
        if (fillHere) entry(measure + k, "fill");
        PlayMeasure(w, m, k, at0 + static_cast<uint32_t>(k) * w.measure, fillHere, rng, drums);
      }
    }
    lastName = name;
    lastFill = fill;
    measure += len;
  }
  song.measures = measure;
  // lastStart is the last section entry's measure, which CloseWithEnding needs to place the
  // ending.
  CloseWithEnding(song.plan, lastName, lastStart, measure);
  song.bytes = Assemble(w, numerator, denominator);
  return song;
}

// A band that plays through the whole song: the same piano and bass in every
// section, which differ in chords (D plays A's), the added parts, the groove
// and the rhythm; a crash opens each section, an open hi-hat closes every fourth
// measure, fills take the whole measure or its second half.
struct BandMaterial {
  // Indexed by k % chords, so a four-chord material uses only its first four entries.
  int roots[8];
  bool minor[8];
  int chords;      // chords in the progression, one a measure
  int pad;         // program of a held part on channel 5, -1 for none
  int pianoEvery;  // beats between piano strokes
  // melody and drums switch those parts on; busyKick adds a kick half a beat after beat 1;
  // bassEighths doubles the bass.
  bool melody, drums, busyKick, bassEighths;
  int hat;
};

const std::map<std::string, BandMaterial> kBand = {
    {"intro", {{0, 5, 0, 7}, {0, 0, 0, 0}, 4, 89, 2, false, false, false, false, 42}},
    {"A",
     {{0, 9, 5, 7, 0, 9, 2, 7}, {0, 1, 0, 0, 0, 1, 1, 0}, 8, -1, 1, true, true, false, false, 42}},
    {"B", {{5, 7, 4, 9}, {0, 0, 1, 1}, 4, 48, 2, true, true, true, true, 42}},
    {"C", {{2, 4, 5, 7}, {1, 1, 0, 0}, 4, 16, 1, true, true, false, true, 51}},
    {"D",
     {{0, 9, 5, 7, 0, 9, 2, 7}, {0, 1, 0, 0, 0, 1, 1, 0}, 8, 61, 2, false, true, true, false, 51}},
    {"ending", {{5, 7, 0, 0}, {0, 0, 0, 0}, 4, 48, 4, false, true, false, false, 49}},
};

// k is the measure's index in its section and len the section's length. The song's last measure
// holds one chord with its octave, the bass root and a crash, and nothing else.
void PlayBandMeasure(Writer& w, const BandMaterial& m, int k, int len, uint32_t at, bool fill,
                     std::mt19937& rng, bool drums, bool last, bool build = false,
                     bool turn = false, bool stop = false) {
  // A turn: the second half moves to other chords, higher up.
  const bool turned = turn && k >= len / 2;
  // A turned root moves by a tritone, wraps, and climbs a fifth: root 0 becomes 6+7 = 13, root 9
  // becomes 3+7 = 10.
  const int root = (m.roots[k % m.chords] + (turned ? 6 : 0)) % 12 + (turned ? 7 : 0);
  const int third = m.minor[k % m.chords] ? 3 : 4;
  const uint32_t beats = static_cast<uint32_t>(w.beats);
  if (last) {
    for (int iv : {0, third, 7, 12}) w.Note(0, at, w.measure, 1, 48 + root + iv, 80);
    w.Note(1, at, w.measure, 2, 36 + root, 90);
    if (drums) w.Note(3, at, w.beat / 2, 10, 49, 110);
    return;
  }
  // Piano chord tones fold into 60 to 71 with % 12, keeping one register; a stop silences piano
  // and pad but not bass or drums.
  for (int b = 0; b < w.beats && !stop; b += m.pianoEvery)
    for (int iv : {0, third, 7})
      w.Note(0, at + static_cast<uint32_t>(b) * w.beat,
             static_cast<uint32_t>(std::min(m.pianoEvery, w.beats - b)) * w.beat, 1,
             60 + (root + iv) % 12, 80);
  // The bass runs up in sixteenths through a fill.
  const uint32_t bassStep = fill ? w.beat / 4 : m.bassEighths ? w.beat / 2 : w.beat;
  // Outside a fill the bass plays the root, with the fifth on every fourth step starting at step
  // 2; in a fill it climbs a semitone per sixteenth, 0 to 7 and round again.
  for (uint32_t t = 0, i = 0; t < w.measure; t += bassStep, ++i)
    w.Note(1, at + t, bassStep, 2,
           36 + root +
               (fill         ? static_cast<int>(i % 8)
                : i % 4 == 2 ? 7
                             : 0),
           90);
  if (m.pad >= 0 && !stop)
    for (int iv : {0, third, 7}) w.Note(4, at, w.measure, 5, 60 + root + iv, 60);
  // The guitar plays offbeat eighths on channel 6, sharing track 4 with the pad.
  if (build && k >= len / 2)  // a guitar joins for the second half
    for (uint32_t b = 0; b < beats; ++b)
      w.Note(4, at + b * w.beat + w.beat / 2, w.beat / 2, 6, 52 + root + (b % 2 ? 7 : 0), 70);
  if (m.melody) {
    const int tones[3] = {0, third, 7};
    std::uniform_int_distribution<int> pick(0, 2), skip(0, 2);
    for (uint32_t b = 0; b < beats * 2; ++b) {
      if (skip(rng) == 0) continue;
      w.Note(2, at + b * w.beat / 2, w.beat / 2, 3, 72 + root + tones[pick(rng)], 96);
    }
  }
  if (!drums || !m.drums) return;
  std::uniform_int_distribution<int> half(0, 1);
  // A fill starts at the half or the start of the measure by one draw; without a fill fillFrom is
  // the measure's length, so the groove runs the full measure and the tom loop below plays
  // nothing.
  const uint32_t fillFrom = fill ? (half(rng) ? w.measure / 2 : 0) : w.measure;
  if (k == 0) w.Note(3, at, w.beat / 4, 10, 49, 110);
  for (uint32_t b = 0; b < beats; ++b) {
    const uint32_t t = b * w.beat;
    if (t >= fillFrom) break;
    // busyKick adds a kick half a beat into beat 1, on top of the kicks on even beats.
    if (b % 2 == 0 || (m.busyKick && b == 1))
      w.Note(3, at + t + (m.busyKick && b == 1 ? w.beat / 2 : 0), w.beat / 4, 10, 36, 100);
    if (b % 2 == 1) w.Note(3, at + t, w.beat / 4, 10, 38, 100);
    for (uint32_t h = 0; h < 2; ++h) {
      // The last eighth of every fourth measure of a section is an open hi-hat (46).
      const bool open = k % 4 == 3 && b + 1 == beats && h == 1;
      w.Note(3, at + t + h * w.beat / 2, w.beat / 4, 10, open ? 46 : m.hat, 70);
    }
  }
  const int toms[4] = {38, 48, 45, 41};
  // Toms change every three sixteenths, through 38, 48, 45, 41.
  for (uint32_t t = fillFrom, i = 0; t < w.measure; t += w.beat / 4, ++i)
    w.Note(3, at + t, w.beat / 4, 10, toms[(i / 3) % 4], 100);
  (void)len;
}

const std::vector<StructuredCase>& StructuredCases() {
  static const std::vector<StructuredCase> cases = {
      {"intro:4,A:8,B:8,A:8,B:8,ending:4", 4, 4, true},
      {"intro:4,A:8+fill,B:8,A:8+fill,B:8,ending:4", 4, 4, true},
      {"A:8,B:8,A:8,B:8,C:8,A:8", 4, 4, true},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", 4, 4, true},
      {"intro:2,A:4,B:6,A:4,B:6,ending:2", 4, 4, true},
      {"intro:4,A:8,B:8,A:8,B:8,ending:4", 3, 4, true},
      {"intro:4,A:8+fill,B:8,A:8+fill,B:8,ending:4", 6, 8, true},
      {"intro:4,A:16,B:8,A:16,B:8,C:8,A:16,ending:4", 4, 4, true},
      {"intro:4,A:8,B:8,A:8,B:8,ending:4", 4, 4, false},
      {"intro:4,A:8,A:8+fill,B:8,A:8,B:8,ending:4", 4, 4, true},
      {"intro:8,A:8+fill,B:16+fill,A:8,B:16,C:4,A:8,ending:4", 4, 4, true},
      {"intro:4,A:4+fill,A:4,B:8,A:4+fill,A:4,B:8,ending:4", 4, 4, true},
      {"intro:4,A:8,B:8+fill,C:8,A:8,B:8,D:8,A:8,ending:4", 3, 4, true},
      {"intro:4,A:8+fill,B:8,A:8+build,B:8,C:8,A:8+build,ending:4", 4, 4, true},
      {"intro:2,A:8,B:8,A:8+swap,B:8,ending:2", 4, 4, true},
      {"intro:4,A:8+fill,B:8,silence:1,A:8,B:8,ending:4", 4, 4, true},
      {"intro:2,A:8,B:8+fill,silence:1,A:8+swap,B:8", 6, 8, true},
  };
  return cases;
}

StructuredSong MakeBandSong(const std::string& layout, int numerator, int denominator,
                            unsigned seed) {
  StructuredSong song;
  song.layout = "band " + layout;
  Writer w = MakeWriter(numerator, denominator);
  // Timing draws come from a second generator, so humanizing does not shift the melody and fill
  // draws of rng.
  std::mt19937 rng(seed), timing(seed + 100);
  w.humanize = &timing;
  std::stringstream in(layout);
  std::string token, lastName;
  bool lastFill = false;
  int measure = 0, lastStart = 0;
  const auto entry = [&](int at, const std::string& name) { AddPlanEntry(song.plan, at, name); };
  std::vector<std::string> tokens;
  while (std::getline(in, token, ',')) tokens.push_back(token);
  for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
    token = tokens[ti];
    const auto colon = token.find(':');
    const std::string name = token.substr(0, colon);
    const std::string rest = token.substr(colon + 1);
    const bool fill = rest.find("+fill") != std::string::npos;
    const bool stop = rest.find("+stop") != std::string::npos;
    const bool build = rest.find("+build") != std::string::npos;
    const bool turn = rest.find("+turn") != std::string::npos;
    const int len = std::stoi(rest);
    const uint32_t at0 = static_cast<uint32_t>(measure) * w.measure;
    if (name == "break") {
      entry(measure, "break");
      for (int k = 0; k < len; ++k) {
        const uint32_t at = at0 + static_cast<uint32_t>(k) * w.measure;
        for (int key : {48, 52, 55}) w.Note(0, at, w.beat / 2, 1, key, 90);
        w.Note(1, at, w.beat / 2, 2, 36, 90);
        w.Note(3, at, w.beat / 4, 10, 49, 110);
        w.Note(3, at, w.beat / 4, 10, 36, 110);
      }
    } else if (name == "silence") {
      entry(measure, "break");
    } else {
      // "+swap": the section's chords with another section's parts and groove.
      BandMaterial m = kBand.at(name);
      if (rest.find("+swap") != std::string::npos) {
        BandMaterial other = kBand.at(name == "A" ? "C" : "A");
        std::copy(std::begin(m.roots), std::end(m.roots), std::begin(other.roots));
        std::copy(std::begin(m.minor), std::end(m.minor), std::begin(other.minor));
        other.chords = m.chords;
        m = other;
      }
      if (name != lastName || lastFill || lastName == "break" || lastName == "silence") {
        entry(measure, name);
        lastStart = measure;
      }
      // Piano, bass and lead keep the same programs in every section; only the pad and the guitar
      // of a build change.
      w.Program(0, at0, 1, 0);
      w.Program(1, at0, 2, 33);
      w.Program(2, at0, 3, 73);
      if (build) w.Program(4, at0, 6, 27);
      if (m.pad >= 0) w.Program(4, at0, 5, m.pad);
      for (int k = 0; k < len; ++k) {
        // A stop, like a fill, takes the section's last measure and gets a fill entry, and it also
        // makes the next section start a fresh entry.
        const bool fillHere = fill && k == len - 1, stopHere = stop && k == len - 1;
        if (fillHere || stopHere) entry(measure + k, "fill");
        const bool last = ti + 1 == tokens.size() && k == len - 1;
        PlayBandMeasure(w, m, k, len, at0 + static_cast<uint32_t>(k) * w.measure, fillHere, rng,
                        true, last, build, turn, stopHere);
      }
    }
    lastName = name;
    lastFill = fill || stop;
    measure += len;
  }
  song.measures = measure;
  CloseWithEnding(song.plan, lastName, lastStart, measure);
  song.bytes = Assemble(w, numerator, denominator);
  return song;
}

// Each measure draws its own root, stroke spacing, register and second chord tone, and the bass
// skips about one beat in three; the expected plan is the plain one, with the ending at measure
// n-3.
StructuredSong MakeThroughComposed(int measures, unsigned seed) {
  StructuredSong song;
  song.layout = "through-composed";
  Writer w = MakeWriter(4, 4);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> key(0, 11), every(1, 4), octave(3, 5);
  w.Program(0, 0, 1, 0);
  w.Program(1, 0, 2, 33);
  for (int m = 0; m < measures; ++m) {
    const uint32_t at = static_cast<uint32_t>(m) * w.measure;
    const int root = key(rng), step = every(rng), oct = octave(rng);
    for (int b = 0; b < 4; b += step)
      for (int iv : {0, 1 + key(rng) % 6, 7})
        w.Note(0, at + static_cast<uint32_t>(b) * w.beat,
               static_cast<uint32_t>(std::min(step, 4 - b)) * w.beat, 1, 12 * oct + root + iv, 80);
    for (int b = 0; b < 4; ++b)
      if (key(rng) % 3 != 0)
        w.Note(1, at + static_cast<uint32_t>(b) * w.beat, w.beat, 2, 36 + key(rng), 90);
  }
  song.measures = measures;
  song.plan = "1:A," + std::to_string(measures - 3) + ":ending";
  song.bytes = Assemble(w, 4, 4);
  return song;
}

// Material A every measure with the fixed seed 7: one four-measure chord cycle and groove
// throughout, only the melody varying.
StructuredSong MakeOneLoop(int measures) {
  StructuredSong song;
  song.layout = "one loop";
  Writer w = MakeWriter(4, 4);
  std::mt19937 rng(7);
  const Material& m = kMaterials.at("A");
  w.Program(0, 0, 1, m.chordProgram);
  w.Program(1, 0, 2, m.bassProgram);
  for (int k = 0; k < measures; ++k)
    PlayMeasure(w, m, k, static_cast<uint32_t>(k) * w.measure, false, rng, true);
  song.measures = measures;
  song.plan = "1:A," + std::to_string(measures - 3) + ":ending";
  song.bytes = Assemble(w, 4, 4);
  return song;
}

namespace {

// Section name by measure, and the measures where entries stand.
void Expand(const std::string& plan, int measures, std::vector<std::string>& label,
            std::vector<int>& bounds) {
  label.assign(static_cast<std::size_t>(measures), "");
  bounds.clear();
  std::stringstream in(plan);
  std::string token;
  std::vector<std::pair<int, std::string>> entries;
  while (std::getline(in, token, ',')) {
    const auto colon = token.find(':');
    entries.emplace_back(std::stoi(token.substr(0, colon)), token.substr(colon + 1));
    bounds.push_back(entries.back().first);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int to = i + 1 < entries.size() ? entries[i + 1].first : measures + 1;
    for (int m = entries[i].first; m < to && m <= measures; ++m)
      label[static_cast<std::size_t>(m - 1)] = entries[i].second;
  }
}

}  // namespace

// matched counts pairs of equal boundaries, so a boundary listed twice in either plan counts
// twice; sameLabel counts measures whose labels agree, two empty ones included.
PlanAgreement ComparePlans(const std::string& truth, const std::string& suggested, int measures) {
  std::vector<std::string> a, b;
  std::vector<int> ba, bb;
  Expand(truth, measures, a, ba);
  Expand(suggested, measures, b, bb);
  PlanAgreement r;
  r.trueBoundaries = static_cast<int>(ba.size());
  r.suggestedBoundaries = static_cast<int>(bb.size());
  for (int x : bb)
    for (int y : ba) r.matched += x == y;
  r.measures = measures;
  for (int m = 0; m < measures; ++m)
    r.sameLabel += a[static_cast<std::size_t>(m)] == b[static_cast<std::size_t>(m)];
  return r;
}
