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
  const double tenths = std::round(600'000'000.0 / us);
  return Format("%g", tenths / 10);
}

std::string Tempos(const SongTimeline& tl) {
  const auto& t = tl.tempo.tempos();
  if (tl.ticksPerSecond > 0) return "none (time code)";
  if (t.empty()) return "none (120 bpm)";
  std::string s = Bpm(t.front().usPerQuarter) + " bpm";
  if (t.size() == 1) return s;
  int changes = 0;
  std::string lo = Bpm(t.front().usPerQuarter), hi = lo;
  uint32_t loUs = t.front().usPerQuarter, hiUs = loUs;
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (Bpm(t[i].usPerQuarter) != Bpm(t[i - 1].usPerQuarter)) ++changes;
    loUs = std::max(loUs, t[i].usPerQuarter);
    hiUs = std::min(hiUs, t[i].usPerQuarter);
  }
  if (changes == 0) return s + Format(" (%zu tempo events, all the same)", t.size());
  return s + Format(" at first; %d tempo change%s, from %s to %s bpm", changes,
                    changes == 1 ? "" : "s", Bpm(loUs).c_str(), Bpm(hiUs).c_str());
}

// The meter in force at the first note, why that one, and later changes.
std::string Meters(const SongTimeline& tl, const BarGrid& grid, uint64_t firstOn) {
  if (grid.meterAssumed) return "none (4/4)";
  std::string s = grid.meter.text();
  if (grid.meterDoubled || grid.meterLate) {
    std::string others;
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
  Meter now = grid.meter;
  for (const MeterAt& m : tl.meters) {
    if (m.tick <= firstOn || m.meter == now) continue;
    now = m.meter;
    s += Format(", %s from measure %lld", now.text().c_str(), grid.MeasureOf(m.tick));
  }
  return s;
}

}  // namespace

int SongInfo(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error,
             double pickupBeats) {
  MidiSong song;
  if (ParseSmf(bytes, song, error) != 0) return 1;
  const SongTimeline tl = BuildTimeline(song);
  lines.clear();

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
  BarGrid grid = MeterGrid(tl, all.firstOn);
  grid.firstBar =
      static_cast<uint64_t>(std::llround(std::max(0.0, pickupBeats) * grid.beatTicks()));
  lines.push_back("tempo " + Tempos(tl) + "; meter " + Meters(tl, grid, all.firstOn));

  // Measures as a prepare counts them: channel 10 is left out, markers and
  // drums alike, and the song ends with its last sounding note.
  const NoteSpan kept = scan.Span(kAllChannels & ~kChannelTen);
  const ChannelTen ten = JudgeChannelTen(song, tl, grid.measureTicks);
  const std::string meterText = grid.meter.text();
  if (kept.any()) {
    const long long measures =
        std::max(grid.MeasureOf(kept.lastOn), grid.MeasuresUntil(kept.lastEnd));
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

  // Where the music begins against the bar lines.
  if (all.any()) {
    const BarGrid plain = MeterGrid(tl, all.firstOn);
    const uint64_t into = all.firstOn % plain.measureTicks;
    const double beat = static_cast<double>(into) / plain.beatTicks();
    std::string line =
        Format("first note at tick %llu, ", static_cast<unsigned long long>(all.firstOn));
    if (into == 0) {
      line += Format("on the first beat of measure %lld", plain.MeasureOf(all.firstOn));
    } else {
      line += Format("on beat %g of measure %lld", std::round((beat + 1) * 100) / 100,
                     plain.MeasureOf(all.firstOn));
      // --pickup takes whole and half beats; a note between them has no
      // bar line to suggest.
      const double halves = static_cast<double>(all.firstOn) * 2 / plain.beatTicks();
      if (pickupBeats <= 0 && halves == std::floor(halves))
        line +=
            Format("; if the song's first full bar begins there, --pickup %g puts measure 1 on it",
                   halves / 2);
    }
    if (pickupBeats > 0)
      line += Format("; measure 1 begins at tick %llu (--pickup %g)",
                     static_cast<unsigned long long>(grid.firstBar), pickupBeats);
    lines.push_back(line);
  }

  std::string channels;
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

  if (ten.kind == ChannelTen::kMarkers) {
    std::vector<std::pair<uint64_t, int>> marks;
    for (std::size_t i = 0; i < song.tracks.size(); ++i)
      for (const MidiEvent& e : song.tracks[i].events)
        if (e.isChannel() && e.channel() == 10 && e.kind() == 0x9)
          marks.push_back({e.tick + tl.trackStart[i], e.data1});
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string plan;
    int passes = 0;
    for (const auto& [tick, key] : marks) {
      if (key == kKeyPass || key == kKeyPreStart) {
        ++passes;
        continue;
      }
      if (!plan.empty()) plan += ",";
      plan += Format("%llu:%s", static_cast<unsigned long long>(tick / grid.measureTicks + 1),
                     std::string(SectionName(key)).c_str());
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
  for (const std::string& w : song.notes.warnings) lines.push_back("note: " + w);

  SongFacts facts;
  EventList events;
  const SongRead read = ReadSong(bytes, facts, events);
  lines.push_back("Load Output.mid shows: " + read.status);
  return 0;
}

}  // namespace prep
