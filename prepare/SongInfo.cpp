/*
 * Builds the few lines that --info prints for a song. SongInfo parses the bytes with ParseSmf,
 * builds the song timeline, scans the notes of each channel and lays a bar grid from the meter in
 * force at the first note. It then appends, in a fixed order, lines for format and division, tempo
 * and meter, measures and length, where the first note falls, the channels, the markers, and the
 * status a separate ReadSong pass reports. Each helper in the anonymous namespace turns one part
 * into text and keeps no state. Measures, length and the first note leave channel 10 out whenever
 * other channels sound, as a prepare does.
 */
#include "prepare/SongInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "import/Format.h"
#include "import/ReadSong.h"
#include "prepare/BarGrid.h"
#include "prepare/ChannelTen.h"
#include "prepare/SectionPlan.h"
#include "prepare/SmfParser.h"
#include "prepare/SongScan.h"
#include "prepare/SongTimeline.h"

namespace prep {
namespace {

// A tempo as a person writes it: 90, 90.5.
std::string Bpm(uint32_t us) {
  // Rounded to tenths of a bpm, so %g prints at most one decimal: 500000 us gives 1200 tenths,
  // "120"; 662252 us gives 906 tenths, "90.6". BuildTimeline counts tempos of 0 apart, so none
  // reaches here.
  const double tenths = std::round(600'000'000.0 / us);
  return Format("%g", tenths / 10);
}

// A time-code song is checked before the empty case because its tempo events never enter the tempo
// map and would otherwise read as "120 bpm".
std::string Tempos(const SongTimeline& tl) {
  const auto& t = tl.tempo.tempos();
  if (tl.ticksPerSecond > 0) return "none (time code)";
  if (t.empty()) return "none (120 bpm)";
  std::string s = Bpm(t.front().usPerQuarter) + " bpm";
  if (t.size() == 1) return s;
  // Neighbours count as a change only when their printed bpm differs: 500000 then 500001 us both
  // print 120, so that song reads "all the same".
  int changes = 0;
  std::string lo = Bpm(t.front().usPerQuarter), hi = lo;
  uint32_t loUs = t.front().usPerQuarter, hiUs = loUs;
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (Bpm(t[i].usPerQuarter) != Bpm(t[i - 1].usPerQuarter)) ++changes;
    // The lowest bpm comes from the largest microsecond value, so loUs takes the max and hiUs the
    // min.
    loUs = std::max(loUs, t[i].usPerQuarter);
    hiUs = std::min(hiUs, t[i].usPerQuarter);
  }
  if (changes == 0) return s + Format(" (%zu tempo events, all the same)", t.size());
  return s + Format(" at first; %d tempo change%s, from %s to %s bpm", changes,
                    changes == 1 ? "" : "s", Bpm(loUs).c_str(), Bpm(hiUs).c_str());
}

// The meter in force at the first note, why that one, and each later change
// once, at the measure it begins.
std::string Meters(const SongTimeline& tl, const BarGrid& grid, uint64_t firstOn) {
  // With no time signature the grid runs in 4/4, and no other meter detail applies.
  if (grid.meterAssumed) return "none (4/4)";
  std::string s = grid.meter.text();
  if (grid.meterDoubled || grid.meterLate) {
    std::string others;
    // Collects each other meter written at or before the first note, each text only once, to say
    // why it was passed over.
    for (const MeterAt& m : tl.meters)
      if (m.tick <= firstOn && !(m.meter == grid.meter) &&
          others.find(m.meter.text()) == std::string::npos)
        others += (others.empty() ? "" : ", ") + m.meter.text();
    s += " (in force at the first note";
    if (grid.meterLate)
      s += Format("; the first time signature comes at tick %llu",
                  static_cast<unsigned long long>(tl.meters.front().tick));
    if (!others.empty()) s += "; " + others + " written up to the first note does not count";
    s += ")";
  }
  for (const BarGrid::Change& c : grid.changes)
    s += Format(", %s from measure %lld", c.meter.text().c_str(), c.measure);
  return s;
}

// What the keyboard can count of the song's meters, when that is not simply
// the song's own meter.
std::string WrittenLine(const BarGrid& grid) {
  // An empty line means the song's single meter is one the keyboard counts, and nothing needs
  // saying.
  if (grid.meterAssumed || (grid.changes.empty() && grid.meter.playable())) return {};
  // The first written meter whose whole measures fill every measure.
  for (const WrittenFit& f : WrittenFits(grid.meter)) {
    // The first fit whose whole measures fill the song's measures decides the advice; the later
    // ones are not tried.
    if (!FilledBy(grid, f.meter)) continue;
    if (grid.changes.empty())
      return "the keyboard counts 2/4, 3/4, 4/4 or 6/8: a prepare writes " +
             WrittenAdvice(grid.meter) + "; the plan counts in measures of " + grid.meter.text();
    return "the keyboard counts one meter: a prepare writes the whole song in " + f.meter.text() +
           ", the plan counting in the song's own measures";
  }
  if (grid.changes.empty())
    return "the keyboard counts 2/4, 3/4, 4/4 or 6/8, and none fills a measure of " +
           grid.meter.text() +
           ": a prepare refuses it (--meter N/D writes another meter, "
           "without the song's bar lines)";
  return "the keyboard counts one meter, and none fits every measure: a prepare refuses the song "
         "(--meter N/D writes one, without all of the song's bar lines)";
}

// What Load's status text means for a file as it is.
std::string LoadMeaning(const std::string& status) {
  // rfind at position 0 is a prefix test: Load's status text begins with these fixed words and may
  // go on with details.
  const auto starts = [&status](const char* s) { return status.rfind(s, 0) == 0; };
  if (starts("No MThd")) return "the file is no MIDI file as Load reads it";
  if (starts("Unsupported input MIDI file")) return "Load reads format 1 only";
  if (starts("No Track Found"))
    return "a chunk where Load expects a track, or bytes after the last";
  if (starts("GetDtTimeM")) return "a damaged time between two events";
  if (starts("F0F7_event")) return "a system-exclusive message cut off by the end of the file";
  if (starts("FF_event() Error <1>"))
    return "a time signature Load does not count (it counts 2/4, 3/4, 4/4 and 6/8)";
  if (starts("FF_event() Error <3>")) return "a tempo of 0";
  if (starts("FF_event() Error <4>")) return "a meta event longer than Load reads";
  if (starts("Error: Found an invalid event"))
    return "a message Load does not read: running status (a message without its status byte, "
           "as many sequencers write), poly pressure, or a system message inside a track";
  return {};
}

}  // namespace

int SongInfo(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error,
             double pickupBeats, std::span<const std::string> musicLines, bool musicSure) {
  MidiSong song;
  // ParseSmf leaves its one-line reason in `error`, which the caller prints.
  if (ParseSmf(bytes, song, error) != 0) return 1;
  const SongTimeline tl = BuildTimeline(song);
  lines.clear();

  // A time-code division prints frames and ticks per frame; otherwise the raw division, in ticks
  // per quarter note.
  std::string division = song.smpte()
                             ? Format("time code: %d frames per second, %d ticks per frame",
                                      song.smpteFps(), song.ticksPerFrame())
                             : Format("Division %u", song.division);
  std::string format =
      Format("format %d, %zu tracks, %s", song.format, song.tracks.size(), division.c_str());
  if (song.format == 2) format += " (patterns, played one after another)";
  if (song.notes.riff) format += ", in a RIFF container";
  lines.push_back(format);

  const NoteScan scan = ScanNotes(song, tl);
  const NoteSpan all = scan.Span(kAllChannels);
  // The meter is chosen at the first note of any channel, drums included, so a drum lead-in still
  // sets the grid.
  BarGrid grid = MeterGrid(tl, all.firstOn);
  // --pickup moves measure 1 by whole beat ticks, rounded: 1.5 beats at 480 ticks a beat puts the
  // first bar at tick 720.
  grid.PlaceFirstBar(
      static_cast<uint64_t>(std::llround(std::max(0.0, pickupBeats) * grid.beatTicks())));
  lines.push_back("tempo " + Tempos(tl) + "; meter " + Meters(tl, grid, all.firstOn));
  if (const std::string w = WrittenLine(grid); !w.empty()) lines.push_back(w);

  // Measures as a prepare counts them: channel 10 is left out, markers and
  // drums alike, and the song ends with its last sounding note.
  const NoteSpan kept = scan.Span(kAllChannels & ~kChannelTen);
  const ChannelTen ten = JudgeChannelTen(song, tl, grid.measureTicks);
  const std::string meterText =
      grid.meter.text() + (grid.changes.empty() ? "" : " and the meters after it");
  if (kept.any()) {
    // A song whose last note begins in one measure and rings into the next counts the later one,
    // whichever of the two is greater.
    const long long measures =
        std::max(grid.MeasureOf(kept.lastOn), grid.MeasuresUntil(kept.lastEnd));
    // Whole seconds, cut down rather than rounded: 125400 ms prints 2:05.
    const auto whole = static_cast<long>(tl.Ms(kept.lastEnd) / 1000.0);
    lines.push_back(Format("%lld measure%s of %s, %ld:%02ld long", measures,
                           measures == 1 ? "" : "s", meterText.c_str(), whole / 60, whole % 60));
  } else if (ten.kind == ChannelTen::kDrums) {
    lines.push_back(Format(
        "0 measures: nothing but channel 10's drums sounds (%lld measures of %s); "
        "prepare with --drums-to N to keep them",
        std::max(grid.MeasureOf(all.lastOn), grid.MeasuresUntil(all.lastEnd)), meterText.c_str()));
  } else {
    lines.push_back("0 measures: the song has no notes");
  }

  // Where the music a prepare keeps begins against the file's bar lines:
  // channel 10 is dropped (drums) or silent (markers).
  if (all.any()) {
    // Falls back to every channel when only channel 10 sounds.
    const NoteSpan& first = kept.any() ? kept : all;
    // A copy with measure 1 at tick 0, so the first note is placed against the file's own bar
    // lines, not the --pickup ones.
    BarGrid plain = grid;
    plain.PlaceFirstBar(0);
    const double beats = static_cast<double>(first.firstOn) / plain.beatTicks();
    // A note up to a sixteenth of a beat early or late stands on the beat
    // (or half beat) it was meant for.
    const double halves = std::round(beats * 2);
    const bool onHalf = std::fabs(beats * 2 - halves) <= 1.0 / 8;
    const auto near = static_cast<uint64_t>(std::llround(halves / 2 * plain.beatTicks()));
    const uint64_t at = onHalf ? near : first.firstOn;
    const long long measure = plain.MeasureOf(at);
    const double into = static_cast<double>(at - plain.MeasureStart(measure)) / plain.beatTicks();
    std::string line =
        Format("first note at tick %llu, ", static_cast<unsigned long long>(first.firstOn));
    // An exact bar line prints as the first beat; otherwise the beat number counts from 1.
    if (into == 0)
      line += Format("on the first beat of measure %lld", measure);
    else
      line += Format("on beat %g of measure %lld", std::round((into + 1) * 100) / 100, measure);
    // The ticks are unsigned, so one of the two differences wraps; testing both for 1 picks the
    // singular for exactly one tick either way.
    if (onHalf && at != first.firstOn)
      line += Format(" (%lld tick%s %s)", std::llabs(static_cast<long long>(first.firstOn - at)),
                     first.firstOn - at == 1 || at - first.firstOn == 1 ? "" : "s",
                     first.firstOn < at ? "early" : "late");
    if (kept.any() && all.firstOn < kept.firstOn && ten.kind == ChannelTen::kDrums) {
      const double alone = static_cast<double>(kept.firstOn - all.firstOn) / plain.beatTicks();
      // Drums that lead the kept music by half a measure or more are named a count-in.
      const bool countIn = kept.firstOn - all.firstOn >= plain.measureTicks / 2;
      line += Format("; channel 10's drums begin %g beat%s before it, at tick %llu%s",
                     std::round(alone * 100) / 100, alone == 1 ? "" : "s",
                     static_cast<unsigned long long>(all.firstOn),
                     countIn ? ": a drum count-in, which a prepare drops" : "");
    }
    // Music that begins after the first bar line of the file needs measure 1
    // moved for a plan to start with it.
    if (pickupBeats <= 0 && onHalf && at > 0 && !musicSure)
      line +=
          Format("; if the song's first full bar begins there, --pickup %g puts measure 1 on it",
                 halves / 2);
    // Shows where --pickup actually put measure 1, in song ticks.
    if (pickupBeats > 0)
      line += Format("; measure 1 begins at tick %llu (--pickup %g)",
                     static_cast<unsigned long long>(grid.firstBar), pickupBeats);
    lines.push_back(line);
  }
  // The bar-line analysis lines come right after the first-note line.
  for (const std::string& l : musicLines) lines.push_back(l);

  std::string channels;
  // Channels print from 1; a channel with programs or controllers but no notes is left out.
  for (int c = 0; c < 16; ++c) {
    if (scan.channel[c].notes == 0) continue;  // set-up only
    if (!channels.empty()) channels += "; ";
    channels += Format("%d: %ld notes", c + 1, scan.channel[c].notes);
    if (!scan.programs[c].empty()) {
      channels += ", program";
      for (int p : scan.programs[c]) channels += Format(" %d", p);
    }
  }
  lines.push_back("channels " + (channels.empty() ? std::string("none") : channels));

  // Marker mode lists each channel-10 note-on, with measures counted on the grid with --pickup
  // applied.
  if (ten.kind == ChannelTen::kMarkers) {
    std::vector<std::pair<uint64_t, int>> marks;
    for (std::size_t i = 0; i < song.tracks.size(); ++i)
      for (const MidiEvent& e : song.tracks[i].events)
        if (e.isChannel() && e.channel() == 10 && e.kind() == 0x9)
          marks.push_back({e.tick + tl.trackStart[i], e.data1});
    // Stable, so markers at the same tick keep their track order.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string plan;
    int passes = 0;
    for (const auto& [tick, key] : marks) {
      // Pass and pre-start keys are counted but take no place in the section list.
      if (key == kKeyPass || key == kKeyPreStart) {
        ++passes;
        continue;
      }
      if (!plan.empty()) plan += ",";
      // Each entry is measure:section, joined by commas, the form --sections takes.
      plan += Format("%lld:%s", grid.MeasureOf(tick), std::string(SectionName(key)).c_str());
    }
    lines.push_back(Format("markers: %zu (%d pass or pre-start); sections %s", marks.size(), passes,
                           plan.empty() ? "none" : plan.c_str()));
    lines.push_back("channel 10 holds markers: " + ten.why +
                    "; a prepare keeps them, a plan replaces them");
  } else if (ten.kind == ChannelTen::kDrums) {
    lines.push_back(Format("markers: none; channel 10 holds %ld drum notes: ", ten.notes) +
                    ten.why + "; a prepare drops them (--drums-to N keeps them)");
  } else {
    lines.push_back("markers: none");
  }
  // Repairs ParseSmf made to damaged files, one line each.
  for (const std::string& w : song.notes.warnings) lines.push_back("note: " + w);

  SongFacts facts;
  EventList events;
  // ReadSong is a separate reader, the one whose status "Load Output.mid" shows, so its verdict
  // can differ from ParseSmf's.
  const SongRead read = ReadSong(bytes, facts, events);
  lines.push_back("Load Output.mid shows: " + read.status);
  // The meaning is added only for statuses LoadMeaning knows; the closing clause is added for any
  // failed load.
  if (read.result != kSongLoaded) {
    const std::string meaning = LoadMeaning(read.status);
    lines.push_back((meaning.empty() ? std::string() : "that means: " + meaning + "; ") +
                    "the file does not load as it is, a song prepared from it does");
  }
  // A file that Load refuses still returns 0: that refusal is part of the report, not an error.
  return 0;
}

}  // namespace prep
