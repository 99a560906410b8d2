#include "prepare/structure/BarLines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "import/Format.h"
#include "prepare/ChannelTen.h"
#include "prepare/SongScan.h"
#include "prepare/SongTimeline.h"

namespace prep {
namespace {

// Onsets are sorted into this many places a beat to find where the beats lie.
constexpr int kBeatBins = 24;
// The file's beat places stand unless another holds clearly more of the
// notes: a shifted song moves all of them at once.
constexpr double kBeatPlaceKept = 0.75;
// A downbeat must stand out this much above the average beat (as a share of
// it), and this much above the next best place, to be sure.
constexpr double kMinDownbeat = 0.35;
constexpr double kMinMargin = 0.1;
// Another meter than the file's must stand out this many times more.
constexpr double kOtherMeter = 1.3;
// Notes at or below this key carry the bass.
constexpr int kBassKey = 52;

struct Note {
  uint64_t start, end;
  int channel;  // 0 to 15
  int key;
  int velocity;
};

std::vector<Note> Notes(const MidiSong& song, const SongTimeline& tl, bool drums) {
  struct Timed {
    uint64_t tick;
    uint8_t status, key, velocity;
  };
  std::vector<Timed> events;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events)
      if (e.isChannel() && (e.kind() == 0x8 || e.kind() == 0x9) && (drums || e.channel() != 10))
        events.push_back({e.tick + tl.trackStart[i], e.status, e.data1, e.data2});
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  std::vector<Note> notes;
  std::vector<std::vector<std::size_t>> open(16 * 128);
  for (const Timed& e : events) {
    const int ch = e.status & 0x0F;
    auto& stack = open[static_cast<std::size_t>(ch * 128 + (e.key & 0x7F))];
    if ((e.status >> 4) == 0x9 && e.velocity > 0) {
      stack.push_back(notes.size());
      notes.push_back({e.tick, e.tick, ch, e.key & 0x7F, e.velocity});
    } else if (!stack.empty()) {
      notes[stack.front()].end = e.tick;
      stack.erase(stack.begin());
    }
  }
  return notes;
}

// What each beat holds, for the cues of a downbeat.
enum Cue { kChord, kBassChange, kBass, kLong, kKick, kCrash, kAccent, kCues };
constexpr const char* kCueNames[kCues] = {
    "chord changes", "bass changes", "bass notes", "long notes", "the kick", "crashes", "accents"};
constexpr double kCueWeight[kCues] = {1.0, 1.0, 0.7, 0.7, 0.7, 0.5, 0.3};

struct Beats {
  double phase = 0;  // ticks of the first beat place
  double length = 0;
  long long first = 0;  // index of the first beat, phase + first * length
  std::vector<std::array<double, kCues>> cues;
};

double Cosine(const std::array<double, 12>& a, const std::array<double, 12>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < 12; ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 1;
}

// Where in the beat the notes begin: the file's place (0) unless another
// holds clearly more.
double BeatPhase(const std::vector<Note>& notes, double beat) {
  std::array<double, kBeatBins> hist{};
  for (const Note& n : notes) {
    const double at = std::fmod(static_cast<double>(n.start), beat) / beat * kBeatBins;
    const double len = std::min(2.0, static_cast<double>(n.end - n.start) / beat);
    hist[static_cast<std::size_t>(std::lround(at)) % kBeatBins] += n.velocity * (1 + len);
  }
  std::array<double, kBeatBins> smooth{};
  for (int b = 0; b < kBeatBins; ++b)
    smooth[static_cast<std::size_t>(b)] =
        hist[static_cast<std::size_t>((b + kBeatBins - 1) % kBeatBins)] +
        2 * hist[static_cast<std::size_t>(b)] + hist[static_cast<std::size_t>((b + 1) % kBeatBins)];
  const auto best =
      static_cast<int>(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
  if (smooth[0] >= kBeatPlaceKept * smooth[static_cast<std::size_t>(best)]) return 0;
  // The mean place of the onsets around the best bin.
  double sum = 0, weight = 0;
  for (const Note& n : notes) {
    double at = std::fmod(static_cast<double>(n.start), beat) / beat * kBeatBins - best;
    if (at > kBeatBins / 2.0) at -= kBeatBins;
    if (at < -kBeatBins / 2.0) at += kBeatBins;
    if (std::fabs(at) > 1.5) continue;
    sum += at * n.velocity;
    weight += n.velocity;
  }
  const double bins = best + (weight > 0 ? sum / weight : 0);
  return std::fmod(bins / kBeatBins * beat + beat, beat);
}

Beats ReadBeats(const std::vector<Note>& notes, double beat, double phase, uint64_t from,
                uint64_t to) {
  Beats b;
  b.phase = phase;
  b.length = beat;
  b.first = static_cast<long long>(std::floor((static_cast<double>(from) - phase) / beat));
  const auto count = static_cast<std::size_t>(std::max<long long>(
      1,
      static_cast<long long>(std::floor((static_cast<double>(to) - phase) / beat)) - b.first + 1));
  b.cues.assign(count, {});
  std::vector<std::array<double, 12>> chroma(count);
  std::vector<int> lowest(count, 128);
  const double window = beat / 8;  // an onset this near a beat belongs to it
  const auto beatOf = [&](double tick) {
    return static_cast<long long>(std::floor((tick - phase) / beat)) - b.first;
  };
  for (const Note& n : notes) {
    const double start = static_cast<double>(n.start), end = static_cast<double>(n.end);
    const long long near = beatOf(start + beat / 2);
    const double beatTick = phase + static_cast<double>(near + b.first) * beat;
    const bool drum = n.channel == 9;
    if (near >= 0 && near < static_cast<long long>(count) &&
        std::fabs(start - beatTick) <= window) {
      auto& c = b.cues[static_cast<std::size_t>(near)];
      if (drum) {
        if (n.key == 35 || n.key == 36) c[kKick] += 1;
        if (n.key == 49 || n.key == 57 || n.key == 55 || n.key == 52) c[kCrash] += 1;
      } else {
        const double len = std::min(4.0, (end - start) / beat);
        c[kAccent] += n.velocity / 127.0;
        c[kLong] += len >= 1.5 ? 1 : 0;
        if (n.key <= kBassKey) c[kBass] += std::min(2.0, len);
      }
    }
    if (drum) continue;
    // Sounding time by beat, for the harmony, and the lowest note that
    // begins or sounds at each beat's start.
    for (long long k = std::max(0LL, beatOf(start)); k < static_cast<long long>(count); ++k) {
      const double a = std::max(start, phase + static_cast<double>(k + b.first) * beat);
      const double z = std::min(end, phase + static_cast<double>(k + b.first + 1) * beat);
      if (z <= a) break;
      chroma[static_cast<std::size_t>(k)][static_cast<std::size_t>(n.key % 12)] += (z - a) / beat;
      if (a - start < window || k == near)
        lowest[static_cast<std::size_t>(k)] = std::min(lowest[static_cast<std::size_t>(k)], n.key);
    }
  }
  for (std::size_t k = 1; k < count; ++k) {
    b.cues[k][kChord] = 1 - Cosine(chroma[k - 1], chroma[k]);
    b.cues[k][kBassChange] =
        lowest[k] < 128 && lowest[k - 1] < 128 && lowest[k] % 12 != lowest[k - 1] % 12 ? 1 : 0;
  }
  return b;
}

struct Score {
  double value = 0;
  std::array<double, kCues> cue{};  // each cue's own standing out
};

// How much beats `j`, `j + n`, ... stand out above the average beat, cue by
// cue and weighted; cues the song does not have count for nothing.
Score ScoreAt(const Beats& b, int n, int j) {
  Score s;
  double weights = 0;
  for (int c = 0; c < kCues; ++c) {
    double all = 0, at = 0;
    int atCount = 0;
    for (std::size_t k = 0; k < b.cues.size(); ++k) {
      all += b.cues[k][static_cast<std::size_t>(c)];
      const long long abs = static_cast<long long>(k) + b.first;
      if (((abs % n) + n) % n == j) {
        at += b.cues[k][static_cast<std::size_t>(c)];
        ++atCount;
      }
    }
    if (all <= 0 || atCount == 0) continue;
    const double mean = all / static_cast<double>(b.cues.size());
    s.cue[static_cast<std::size_t>(c)] = at / atCount / mean - 1;
    s.value += kCueWeight[c] * s.cue[static_cast<std::size_t>(c)];
    weights += kCueWeight[c];
  }
  if (weights > 0) s.value /= weights;
  return s;
}

struct Placement {
  int beats = 4;  // a measure
  int best = 0, second = 0;
  Score bestScore, secondScore;
};

Placement Place(const Beats& b, int n) {
  Placement p;
  p.beats = n;
  p.bestScore.value = p.secondScore.value = -1e9;
  for (int j = 0; j < n; ++j) {
    const Score s = ScoreAt(b, n, j);
    if (s.value > p.bestScore.value) {
      p.second = p.best;
      p.secondScore = p.bestScore;
      p.best = j;
      p.bestScore = s;
    } else if (s.value > p.secondScore.value) {
      p.second = j;
      p.secondScore = s;
    }
  }
  return p;
}

std::string Evidence(const Score& s) {
  std::vector<std::string> names;
  for (int c = 0; c < kCues; ++c)
    if (s.cue[static_cast<std::size_t>(c)] >= 0.5) names.push_back(kCueNames[c]);
  if (names.empty()) return "nothing in particular";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

}  // namespace

BarLines FindBarLines(const MidiSong& song) {
  BarLines found;
  const SongTimeline tl = BuildTimeline(song);
  const NoteScan scan = ScanNotes(song, tl);
  const NoteSpan all = scan.Span(kAllChannels);
  const NoteSpan kept = scan.Span(kAllChannels & ~kChannelTen);
  const BarGrid file = MeterGrid(tl, all.firstOn);
  found.fileMeter = found.meter = file.meter;
  found.firstNote = kept.any() ? kept.firstOn : all.firstOn;
  if (!all.any() || tl.ticksPerQuarter <= 0) return found;
  const bool markers = JudgeChannelTen(song, tl, file.measureTicks).kind == ChannelTen::kMarkers;
  const std::vector<Note> notes = Notes(song, tl, !markers);

  // Compound meters count dotted beats; every other meter quarter notes,
  // grouped in twos, threes or fours.
  const bool compound = file.meter.compound();
  const double beat = compound ? tl.ticksPerQuarter * 1.5 : tl.ticksPerQuarter;
  const int fileBeats =
      static_cast<int>(std::lround(file.meter.quarters() * tl.ticksPerQuarter / beat));
  const std::vector<int> sizes =
      compound ? std::vector<int>{fileBeats >= 4 ? 4 : 2} : std::vector<int>{2, 3, 4};
  const double phase = BeatPhase(notes, beat);
  const Beats beats = ReadBeats(notes, beat, phase, std::min(all.firstOn, found.firstNote),
                                std::max(all.lastOn, kept.lastOn));

  std::vector<Placement> places;
  for (int n : sizes) places.push_back(Place(beats, n));
  // The file's meter stands unless another stands out clearly more.
  const Placement* pick = nullptr;
  for (const Placement& p : places)
    if (p.beats == fileBeats) pick = &p;
  const Placement* best = &places.front();
  for (const Placement& p : places)
    if (p.bestScore.value > best->bestScore.value ||
        (p.bestScore.value == best->bestScore.value && p.beats > best->beats))
      best = &p;
  // Two measures of two are one of four unless two stand out clearly more.
  if (best->beats == 2)
    for (const Placement& p : places)
      if (p.beats == 4 && best->bestScore.value < kOtherMeter * p.bestScore.value) best = &p;
  if (pick == nullptr ||
      best->bestScore.value > kOtherMeter * std::max(0.0, pick->bestScore.value) + 0.1)
    pick = best;
  // Against the meters that are no multiple of the one chosen.
  double next = 0;
  for (const Placement& p : places)
    if (&p != pick && !(p.beats * 2 == pick->beats || pick->beats * 2 == p.beats))
      next = std::max(next, p.bestScore.value);
  found.meterMargin = pick->bestScore.value - next;

  // The file's bar lines fall on the first of the beat places when the beats
  // stand where the file puts them.
  const int fileJ = phase == 0 && pick->beats == fileBeats ? 0 : -1;
  const int j = pick->best;
  const Score score = pick->bestScore;
  const double second = pick->secondScore.value;
  found.downbeat = score.value;
  found.margin = score.value - second;
  found.evidence = Evidence(score);
  found.sure = found.downbeat >= kMinDownbeat && found.margin >= kMinMargin;
  // A meter whose measures divide the file's (3/4 in 6/4) is the file's.
  if (found.sure && pick->beats != fileBeats && fileBeats % pick->beats != 0)
    found.meter = compound ? Meter{pick->beats * 3, 3} : Meter{pick->beats, 2};
  found.fileAgrees = found.sure && fileJ == j && found.meter == file.meter;

  // Measure 1: the first downbeat at or after the music's first note (a
  // note up to a sixteenth early stands on it).
  const double measure = beat * pick->beats;
  const double down = phase + j * beat;
  const double from = static_cast<double>(found.firstNote) - beat / 4;
  const double firstDown = down + std::ceil((from - down) / measure) * measure;
  found.firstBar = static_cast<uint64_t>(std::llround(std::max(0.0, firstDown)));
  const double meterBeat = compound ? tl.ticksPerQuarter / 2 : tl.ticksPerQuarter;
  found.pickupBeats = static_cast<double>(found.firstBar) / meterBeat;
  return found;
}

BarGrid GridFromMusic(const MidiSong& song, const BarLines& found) {
  BarGrid g = FindBarGrid(song);
  if (!found.sure) return g;
  if (found.meter != g.meter && !FilledBy(g, found.meter)) {
    g.meter = found.meter;
    g.measureTicks = MeasureTicksOf(found.meter, g.ticksPerQuarter);
    g.changes.clear();
  }
  g.PlaceFirstBar(found.firstBar);
  return g;
}

void PickupFound(const MidiSong& song, const BarLines& found, double& pickupBeats,
                 std::optional<Meter>& meter) {
  if (!found.sure) return;
  const SongTimeline tl = BuildTimeline(song);
  const BarGrid file = MeterGrid(tl, ScanNotes(song, tl).Span(kAllChannels).firstOn);
  pickupBeats = static_cast<double>(found.firstBar) / file.beatTicks();
  // A meter whose measures divide the file's (2/4 in 4/4) changes nothing
  // the keyboard hears.
  if (!meter && found.meter != file.meter && found.meter.playable() && !FilledBy(file, found.meter))
    meter = found.meter;
}

std::string BarLinesLine(const BarLines& f) {
  std::string s = "bar lines from the music: ";
  const std::string strength =
      Format("downbeats %.0f%% above the average beat, %.0f%% above the next best place",
             f.downbeat * 100, f.margin * 100);
  if (!f.sure) return s + "the evidence is weak (" + strength + "); the file's bar lines are kept";
  const bool pickup = f.firstBar > 0;
  if (f.fileAgrees && !pickup)
    return s + "the file's, measure 1 at tick 0 in " + f.meter.text() + " (" + f.evidence + "; " +
           strength + ")";
  s += Format("measure 1 begins at tick %llu, in %s (%s; %s)",
              static_cast<unsigned long long>(f.firstBar), f.meter.text().c_str(),
              f.evidence.c_str(), strength.c_str());
  if (pickup) {
    const double lead = static_cast<double>(f.firstBar - std::min(f.firstBar, f.firstNote));
    s += f.firstNote < f.firstBar && lead > 0 ? "; the notes before it are a pickup" : "";
    s += Format("; --pickup %g", std::round(f.pickupBeats * 10000) / 10000);
  }
  if (!(f.meter == f.fileMeter))
    s += "; the file writes " + f.fileMeter.text() + ": --meter " + f.meter.text();
  return s + (pickup || !(f.meter == f.fileMeter) ? " (or --pickup auto takes it)" : "");
}

}  // namespace prep
