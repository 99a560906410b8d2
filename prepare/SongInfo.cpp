#include "prepare/SongInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "import/ReadSong.h"
#include "prepare/SectionPlan.h"
#include "prepare/SmfParser.h"
#include "prepare/SongTimeline.h"

namespace prep {
namespace {

std::string Printf(const char* fmt, auto... args) {
  char text[300];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

std::string Bpm(uint32_t us) {
  return Printf("%.6g", 60'000'000.0 / us);
}

std::string Tempos(const SongTimeline& tl) {
  const auto& t = tl.tempo.tempos();
  if (tl.ticksPerSecond > 0) return "none (time code)";
  if (t.empty()) return "none (120 bpm)";
  std::string s = Bpm(t.front().usPerQuarter) + " bpm";
  if (t.size() > 1) {
    const auto [lo, hi] = std::minmax_element(
        t.begin(), t.end(),
        [](const TempoAt& a, const TempoAt& b) { return a.usPerQuarter > b.usPerQuarter; });
    if (lo->usPerQuarter == hi->usPerQuarter)
      s += Printf(" (%zu tempo events, all the same)", t.size());
    else
      s += Printf(" at first; %zu tempo changes, from %s to %s bpm", t.size() - 1,
                  Bpm(lo->usPerQuarter).c_str(), Bpm(hi->usPerQuarter).c_str());
  }
  return s;
}

}  // namespace

int SongInfo(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error) {
  MidiSong song;
  if (ParseSmf(bytes, song, error) != 0) return 1;
  const SongTimeline tl = BuildTimeline(song);
  lines.clear();

  std::string division = song.smpte()
                             ? Printf("time code: %d frames per second, %d ticks per frame",
                                      song.smpteFps(), song.ticksPerFrame())
                             : Printf("Division %u", song.division);
  std::string format =
      Printf("format %d, %zu tracks, %s", song.format, song.tracks.size(), division.c_str());
  if (song.format == 2) format += " (patterns, played one after another)";
  if (song.notes.riff) format += ", in a RIFF container";
  lines.push_back(format);

  // Meters in time order, each with the measure it starts at, counted in the
  // meter before it.
  std::string meters;
  Meter meter{4, 2};
  double measureAt = 1, lastTick = 0;
  for (const MeterAt& m : tl.meters) {
    const int q = meter.quartersPerMeasure() > 0 ? meter.quartersPerMeasure() : 4;
    measureAt += (static_cast<double>(m.tick) - lastTick) / (q * tl.ticksPerQuarter);
    lastTick = static_cast<double>(m.tick);
    if (!meters.empty() && m.meter == meter) continue;
    meter = m.meter;
    if (!meters.empty()) meters += ", ";
    meters += Printf("%s from measure %.0f", meter.text().c_str(), std::floor(measureAt));
  }
  if (meters.empty()) meters = "none (4/4)";
  const Meter first = tl.meters.empty() ? Meter{4, 2} : tl.meters.front().meter;
  const int q = first.playable() ? first.quartersPerMeasure() : 4;
  const double measures =
      std::floor(static_cast<double>(tl.lastTick) / (q * tl.ticksPerQuarter)) + 1;
  const double seconds = tl.Ms(tl.lastTick) / 1000.0;
  const long whole = static_cast<long>(seconds);
  lines.push_back("tempo " + Tempos(tl) + "; meter " + meters);
  lines.push_back(Printf("%.0f measure%s of %s, %ld:%02ld long", measures, measures == 1 ? "" : "s",
                         first.text().c_str(), whole / 60, whole % 60));

  // Channels: programs and notes; channel 10's markers by measure.
  std::map<int, std::set<int>> programs;
  std::map<int, long> notes;
  std::vector<std::pair<uint64_t, int>> drumKeys;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events) {
      if (!e.isChannel()) continue;
      if (e.kind() == 0xC) programs[e.channel()].insert(e.data1);
      if (e.kind() == 0x9 && e.data2 > 0) ++notes[e.channel()];
      if (e.kind() == 0x9 && e.channel() == 10)
        drumKeys.push_back({e.tick + tl.trackStart[i], e.data1});
      if (e.kind() == 0xC || e.kind() == 0x9) notes.try_emplace(e.channel(), 0);
    }
  std::string channels;
  for (const auto& [ch, n] : notes) {
    if (n == 0) continue;  // set-up only
    if (!channels.empty()) channels += "; ";
    channels += Printf("%d: %ld notes", ch, n);
    if (!programs[ch].empty()) {
      channels += ", program";
      for (int p : programs[ch]) channels += Printf(" %d", p);
    }
  }
  lines.push_back("channels " + (channels.empty() ? std::string("none") : channels));

  const bool markers =
      !drumKeys.empty() && std::all_of(drumKeys.begin(), drumKeys.end(), [](const auto& d) {
        return d.second >= kFirstMarkerKey && d.second <= kLastMarkerKey;
      });
  if (markers) {
    std::stable_sort(drumKeys.begin(), drumKeys.end());
    std::string plan;
    int passes = 0;
    for (const auto& [tick, key] : drumKeys) {
      if (key == kKeyPass || key == kKeyPreStart) {
        ++passes;
        continue;
      }
      if (!plan.empty()) plan += ",";
      plan +=
          Printf("%.0f:%s", std::floor(static_cast<double>(tick) / (q * tl.ticksPerQuarter)) + 1,
                 std::string(SectionName(key)).c_str());
    }
    lines.push_back(Printf("markers: %zu (%d pass or pre-start); sections %s", drumKeys.size(),
                           passes, plan.empty() ? "none" : plan.c_str()));
  } else if (!drumKeys.empty()) {
    lines.push_back(Printf("markers: none; channel 10 holds %zu drum notes", drumKeys.size()));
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
