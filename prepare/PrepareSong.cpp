/*
 * Converts a read MIDI song into a format 1 file that Load accepts, and records each choice and
 * each drop in a PrepareReport. PrepareSong builds the timeline, judges channel 10, decides where
 * drums go, and lays out the music tracks. It then places the song's bar grid and the written
 * meter, pads the lead-in to whole measures, and chooses a division that keeps every tick within
 * six digits. It writes a conductor track of meter and tempos, a marker track when there is a
 * plan, and the music tracks. expectedLines is summed along the way for the read-back check, and
 * PrepareReport::Lines turns the report into text.
 */
#include "prepare/PrepareSong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import/Format.h"
#include "import/LoadAccepts.h"
#include "prepare/BarGrid.h"
#include "prepare/ChannelTen.h"
#include "prepare/Format1Writer.h"
#include "prepare/PlanMarkers.h"
#include "prepare/SongScan.h"
#include "prepare/SongTimeline.h"
#include "prepare/TrackLayout.h"

namespace prep {
namespace {

// Below this many ticks per quarter note a rescaled song would move its notes
// audibly; such a song is refused as too long.
constexpr uint32_t kMinDivision = 24;
// The division written for a time-code song, at 120 beats per minute.
constexpr uint32_t kTimeCodeDivision = 960;

// Song ticks to output ticks, rounded to the nearest.
struct TickScale {
  // For a time-code song, ticks are scaled by a factor rather than by a ratio of divisions.
  bool timeCode = false;
  uint64_t num = 1, den = 1;  // ticks per quarter note: output, input
  double perTick = 1;         // time code: output ticks per input tick

  uint64_t operator()(uint64_t tick) const {
    if (timeCode) return static_cast<uint64_t>(std::llround(static_cast<double>(tick) * perTick));
    if (num == den) return tick;
    // The result rounds half up: input 480, output 96 turns tick 1003 into (96288 + 240) / 480 =
    // 201, where the exact value is 200.6.
    return (tick * num + den / 2) / den;
  }
};

TickScale ScaleFor(const MidiSong& song, const SongTimeline& tl, uint32_t division) {
  TickScale s;
  if (song.smpte()) {
    s.timeCode = true;
    // A time-code song is scaled from the timeline's ticks per quarter onto the chosen output
    // division.
    s.perTick = division / tl.ticksPerQuarter;
  } else {
    s.num = division;
    s.den = song.division;
  }
  return s;
}

// The event lines Load makes of a channel message.
int LinesOf(uint8_t status, uint8_t data1) {
  // Note-off, note-on, program change and pitch bend each make one line; a controller makes one
  // only if Load keeps it; poly and channel pressure make none.
  switch (status >> 4) {
    case 0x8:
    case 0x9:
    case 0xC:
    case 0xE:
      return 1;
    case 0xB:
      return load_accepts::KeepsController(data1) ? 1 : 0;
    default:
      return 0;
  }
}

OutEvent ChannelEvent(uint32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
  OutEvent e;
  e.tick = tick;
  e.bytes[0] = status;
  e.bytes[1] = d1;
  e.bytes[2] = d2;
  // Program change and channel pressure carry one data byte; the other channel messages carry two.
  e.size = (status >> 4) == 0xC || (status >> 4) == 0xD ? 2 : 3;
  return e;
}

OutEvent TempoEvent(uint32_t tick, uint32_t us) {
  // The tempo is written as three big-endian bytes of microseconds per quarter note.
  return Out(tick, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                    static_cast<uint8_t>(us)});
}

// The meter the keyboard counts: the one asked for, or the song's own where
// Volbren writes it, or a written meter whose whole measures fill every
// measure of the song (6/4 as 3/4, 12/8 and 6/8 as 6/8). `translate`: the
// plan counts in the song's measures and moves onto the written ones.
int WrittenMeter(const BarGrid& song, const PrepareOptions& options, PrepareReport& rep,
                 bool& translate, std::string& error) {
  rep.songMeter = song.meter;
  translate = false;
  if (options.meter) {
    rep.meter = *options.meter;
    // A song without a time signature has nothing to translate from, so the plan counts in the
    // asked meter as it stands.
    if (song.meterAssumed) return 0;
    // The plan moves onto the asked meter only when its measures fill the song's; otherwise the
    // asked meter replaces the song's, and the report says so.
    translate = FilledBy(song, rep.meter);
    rep.meterReplaced = !translate;
    return 0;
  }
  if (song.meterAssumed) {
    rep.meter = Meter{4, 2};
    rep.meterAssumed = true;
    return 0;
  }
  // WrittenFits lists the best fit first, so the first fit that FilledBy accepts for the song's
  // grid wins.
  for (const WrittenFit& f : WrittenFits(song.meter))
    if (FilledBy(song, f.meter)) {
      rep.meter = f.meter;
      translate = true;
      return 0;
    }
  // With no fit, a meter change gets its own message naming the first change, because no single
  // written meter can hold both meters.
  if (!song.changes.empty()) {
    const BarGrid::Change& c = song.changes.front();
    error = Format(
        "the meter changes from %s to %s at measure %lld; no meter Volbren writes (2/4, 3/4, "
        "4/4, 6/8) fits both: choose one with --meter, and the song's bar lines will not all hold",
        song.meter.text().c_str(), c.meter.text().c_str(), c.measure);
    return 1;
  }
  error = "the song is in " + song.meter.text() +
          ": no meter Volbren writes (2/4, 3/4, 4/4, 6/8) fills its measures; --meter N/D writes "
          "it in another meter, without the song's bar lines";
  return 1;
}

// Where channel 10's drums go: nowhere, the channel asked for, or the first
// free one; never silently into a channel that plays notes.
int DrumsChannel(const NoteScan& scan, const PrepareOptions& options, int& channel,
                 std::string& error) {
  // A drumsTo of 0 leaves the drums dropped; keptChannels below leaves channel 10 out in that
  // case.
  channel = options.drumsTo;
  if (options.drumsToFree) {
    // Best a channel with no messages at all; else one with set-up only.
    for (int c = 1; c <= 16 && channel == 0; ++c)
      if (c != 10 && scan.messages[c - 1] == 0) channel = c;
    for (int c = 1; c <= 16 && channel == 0; ++c)
      if (c != 10 && scan.channel[c - 1].notes == 0) channel = c;
    if (channel == 0) {
      error = "--drums-to free: every channel plays notes; give --drums-to N --force";
      return 1;
    }
    return 0;
  }
  // 0 passes this check and returns at the next line, leaving the drums dropped.
  if (channel < 0 || channel > 16 || channel == 10) {
    error = Format("--drums-to %d: choose a channel from 1 to 16 other than 10", channel);
    return 1;
  }
  // With --force, a channel that already plays notes is accepted and the drums are added to it.
  if (channel == 0 || options.force) return 0;
  const long notes = scan.channel[channel - 1].notes;
  if (notes == 0) return 0;
  std::string program;
  // The channel's programs are listed in the error to help choose another channel.
  for (int p : scan.programs[channel - 1])
    program += (program.empty() ? ", program " : " ") + std::to_string(p);
  error = Format(
      "--drums-to %d: channel %d already plays %ld note%s%s; give --force to add the "
      "drums to them, or --drums-to free",
      channel, channel, notes, notes == 1 ? "" : "s", program.c_str());
  return 1;
}

// The output division: the input's, or smaller when the song's last tick
// would not fit six digits.
int ChooseDivision(const MidiSong& song, const SongTimeline& tl, PrepareReport& rep,
                   std::string& error) {
  // Even the smallest allowed division, kMinDivision, cannot fit a song longer than kMaxLineTick /
  // kMinDivision quarter notes, so such a song is refused before any search.
  const double quarters = static_cast<double>(tl.lastTick) / tl.ticksPerQuarter;
  if (quarters > static_cast<double>(kMaxLineTick) / kMinDivision) {
    error =
        Format("the song is too long: %.0f quarter notes do not fit the event lines' 999,999 ticks",
               quarters);
    return 1;
  }
  uint32_t division = song.smpte() ? kTimeCodeDivision : song.division;
  uint64_t last = ScaleFor(song, tl, division)(tl.lastTick);
  while (last > kMaxLineTick) {
    // The division shrinks in proportion to the overflow, and by at least one each pass so the
    // loop ends. Rounding in the scale can need a further pass: a last tick 1.2 times too big at
    // division 480 retries at about 400.
    const auto smaller =
        static_cast<uint32_t>(std::min<uint64_t>(division - 1, division * kMaxLineTick / last));
    if (smaller < kMinDivision) {
      error = Format(
          "the song is too long: %.0f quarter notes do not fit the event lines' 999,999 ticks",
          static_cast<double>(tl.lastTick) / tl.ticksPerQuarter);
      return 1;
    }
    division = smaller;
    last = ScaleFor(song, tl, division)(tl.lastTick);
  }
  rep.division = division;
  // A time-code song always gets a new division, so it is reported through timeCode, never as
  // rescaled.
  rep.rescaled = !song.smpte() && division != song.division;
  return 0;
}

}  // namespace

int PrepareSong(const MidiSong& song, const PrepareOptions& options, std::vector<uint8_t>& out,
                PrepareReport& rep, std::string& error) {
  // The report and `out` are reset first, so nothing from an earlier call survives a failure.
  rep = PrepareReport{};
  out.clear();
  SongTimeline tl = BuildTimeline(song);
  rep.timeCode = song.smpte();
  rep.zeroTempos = tl.zeroTempos;
  rep.timeCodeTempos = tl.timeCodeTempos;
  const NoteScan scan = ScanNotes(song, tl);
  const uint64_t firstOn = scan.Span(kAllChannels).firstOn;
  // Markers are judged against the bars the keyboard will count.
  const uint64_t judgeTicks = options.meter ? MeasureTicksOf(*options.meter, tl.ticksPerQuarter)
                                            : MeterGrid(tl, firstOn).measureTicks;
  const ChannelTen ten = JudgeChannelTen(song, tl, judgeTicks);
  if (ten.kind == ChannelTen::kMarkers)
    rep.channelTen = "channel 10 holds markers (" + ten.why + ")";
  else if (ten.kind == ChannelTen::kDrums)
    rep.channelTen = "channel 10 holds drums (" + ten.why + ")";
  if (options.keepMarkers && !options.plan.empty()) {
    error = "give --sections or --keep-markers, not both";
    return 1;
  }
  // The performer may know better than the looks, as long as Load takes
  // every note there as a marker.
  if (options.keepMarkers && !ten.markerKeysOnly) {
    error = ten.kind == ChannelTen::kEmpty ? "--keep-markers: channel 10 holds no markers"
                                           : "--keep-markers: " + rep.channelTen;
    return 1;
  }
  ChannelFilter filter;
  // With ownMarkers, dropped channel-10 events are counted as old markers rather than drums.
  filter.ownMarkers = ten.kind == ChannelTen::kMarkers || options.keepMarkers;
  // Without a new plan, a song that has one keeps it.
  filter.keepChannelTen = rep.keptMarkers =
      options.keepMarkers || (ten.kind == ChannelTen::kMarkers && options.plan.empty());
  // When channel 10 holds markers, no drums channel is chosen.
  if (ten.kind != ChannelTen::kMarkers && DrumsChannel(scan, options, filter.drumsTo, error) != 0)
    return 1;
  rep.drumsTo = filter.drumsTo;
  // The notes that sound: markers do not, drums only where they are moved.
  const ChannelSet keptChannels =
      static_cast<ChannelSet>(filter.drumsTo != 0 ? kAllChannels : kAllChannels & ~kChannelTen);
  const NoteSpan span = scan.Span(keptChannels);
  if (!span.any()) {
    error = ten.kind == ChannelTen::kDrums
                ? Format(
                      "nothing is left to play once channel 10's %ld drum notes are dropped: "
                      "keep them with --drums-to N",
                      ten.notes)
                : std::string("the song has no notes");
    return 1;
  }
  // The music may use Load's track limit less the conductor track, and less the marker track when
  // a plan is given.
  const std::size_t limit = load_accepts::kMaxTracks - 1 - (options.plan.empty() ? 0 : 1);
  const Layout layout = PlanLayout(song, tl, filter, limit);
  // From here the song ends with its last message kept: meters, tempos and
  // ticks after it do not count.
  tl.lastTick = layout.lastTick;

  // The song's own bar lines, measure 1 `pickupBeats` beats of its meter
  // after tick 0, and the written ones the keyboard counts from there.
  BarGrid songGrid = MeterGrid(tl, firstOn);
  // If a beat is 480 ticks, --pickup 1.5 puts measure 1 at tick 720. A pickup that is negative, or
  // that does not land on a whole tick, is refused.
  const double pickupTicks = options.pickupBeats * songGrid.beatTicks();
  const auto firstBar = static_cast<uint64_t>(std::llround(std::max(0.0, pickupTicks)));
  if (pickupTicks < 0 || std::fabs(pickupTicks - static_cast<double>(firstBar)) > 1e-6) {
    error = Format("--pickup %g: the song's beats do not divide so finely", options.pickupBeats);
    return 1;
  }
  songGrid.PlaceFirstBar(firstBar);
  bool translate = false;
  if (WrittenMeter(songGrid, options, rep, translate, error) != 0) return 1;
  // The written grid has one meter throughout, with measure 1 at the same tick as the song's grid.
  const BarGrid grid = UniformGrid(rep.meter, tl.ticksPerQuarter, firstBar);

  // The keyboard counts measures from the start of the file, so whole
  // lead-in measures are written before measure 1, their missing beats as
  // silence.
  const auto leadIn = static_cast<int>((grid.firstBar + grid.measureTicks - 1) / grid.measureTicks);
  const uint64_t pad = static_cast<uint64_t>(leadIn) * grid.measureTicks - grid.firstBar;
  rep.pickupBeats = options.pickupBeats;
  rep.leadInMeasures = leadIn;
  rep.silenceBeats = static_cast<double>(pad) / grid.beatTicks();
  // The song needs enough measures for both its last note-on and the end of its last note.
  const long long measures =
      std::max(grid.MeasureOf(span.lastOn), grid.MeasuresUntil(span.lastEnd));
  if (measures < 1) {
    error = Format("--pickup %g: the song's last note comes before measure 1", options.pickupBeats);
    return 1;
  }
  // Plan entries are checked against measures of the song's own grid when they are translated.
  const long long songMeasures =
      translate ? std::max(songGrid.MeasureOf(span.lastOn), songGrid.MeasuresUntil(span.lastEnd))
                : measures;
  // Measure counts are capped so they fit an int.
  rep.songMeasures = static_cast<int>(std::min<long long>(songMeasures, 1'000'000));
  // A translation is only reported when the written meter differs from the song's, or when the
  // song changes meter.
  rep.translated = translate && (rep.meter != rep.songMeter || !songGrid.changes.empty());
  rep.measures = static_cast<int>(std::min<long long>(measures, 1'000'000));

  // The padding is added so the division also makes room for the lead-in silence, then removed,
  // because `scale` adds it to each tick.
  tl.lastTick += pad;
  if (ChooseDivision(song, tl, rep, error) != 0) return 1;
  tl.lastTick -= pad;
  const TickScale songScale = ScaleFor(song, tl, rep.division);
  // pad is in input ticks, so it is added before scaling.
  const auto scale = [&songScale, pad](uint64_t tick) { return songScale(tick + pad); };

  // The conductor: the meter, then the tempo map, 120 bpm until the first.
  std::vector<OutEvent> conductor;
  const Meter m = rep.meter;
  conductor.push_back(Out(0, {0xFF, 0x58, 0x04, static_cast<uint8_t>(m.numerator),
                              static_cast<uint8_t>(m.denominatorPower), 24, 8}));
  std::vector<TempoAt> outTempos;
  // Without a tempo at tick 0, the default tempo (120 bpm) holds until the song's first tempo.
  if (tl.tempo.tempos().empty() || tl.tempo.tempos().front().tick > 0)
    outTempos.push_back({0, kDefaultTempo});
  for (const TempoAt& t : tl.tempo.tempos()) {
    // Tempos after the last kept message are counted and dropped, but one at tick 0 is always
    // kept.
    if (t.tick > tl.lastTick && t.tick > 0) {
      ++rep.afterMusic;
      continue;
    }
    // A tempo at tick 0 stays at output tick 0, ahead of the padding, so the lead-in plays at the
    // song's first tempo.
    const uint64_t tick = t.tick == 0 ? 0 : scale(t.tick);
    // When two tempos round to the same output tick, only the later one is written.
    if (!outTempos.empty() && outTempos.back().tick == tick)
      outTempos.back() = {tick, t.usPerQuarter};
    else
      outTempos.push_back({tick, t.usPerQuarter});
  }
  for (const TempoAt& t : outTempos)
    conductor.push_back(TempoEvent(static_cast<uint32_t>(t.tick), t.usPerQuarter));
  // Each written tempo is one line in Load.
  rep.expectedLines += static_cast<int>(outTempos.size());
  const TempoMap outMap(outTempos, rep.division);
  // The time shift is only measured when ticks are actually rescaled.
  const bool checkShift = rep.rescaled || rep.timeCode;
  // padMs is when song tick 0 sounds in the output; it is subtracted so the shift compares times
  // from the song's start.
  const double padMs = outMap.Ms(scale(0));

  // The channel messages, track by track, into the music tracks. A track's
  // messages of one music track form a run in time order; runs are merged
  // stably, so that at equal ticks the earlier track's come first.
  std::vector<std::vector<OutEvent>> music(layout.sizes.size());
  for (std::size_t k = 0; k < music.size(); ++k) music[k].reserve(layout.sizes[k]);
  std::vector<std::size_t> runStart(music.size());
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const uint64_t start = tl.trackStart[i];
    // This records where the current input track's run begins in each music track, for the merge
    // below.
    for (std::size_t k = 0; k < music.size(); ++k) runStart[k] = music[k].size();
    for (const MidiEvent& e : song.tracks[i].events) {
      // Tempo and time-signature events reach the output only through the conductor track; other
      // meta events are counted as dropped.
      if (e.status == 0xFF) {
        if (e.data1 != 0x51 && e.data1 != 0x58) ++rep.otherMeta;
        continue;
      }
      if (e.status == 0xF0 || e.status == 0xF7) {
        ++rep.systemExclusive;
        continue;
      }
      // A negative status means the event is dropped. Otherwise this is the status to write, which
      // differs from e.status when drums move to drumsTo.
      const int kept = filter.Status(e);
      if (kept < 0) {
        const bool note = e.kind() == 0x9 && e.data2 > 0;  // a note-off is another message
        // Poly pressure is counted first, whatever its channel.
        if (e.kind() == 0xA)
          ++rep.polyPressure;
        else if (filter.ownMarkers)
          ++rep.oldMarkers;
        else
          ++(note ? rep.drumNotes : rep.drumOthers);
        continue;
      }
      const auto status = static_cast<uint8_t>(kept);
      if (status != e.status) ++rep.drumsMoved;
      const uint64_t src = e.tick + start;
      const uint64_t tick = scale(src);
      // The shift compares the song time of the source tick with the output time of its scaled
      // tick.
      if (checkShift)
        rep.maxShiftMs =
            std::max(rep.maxShiftMs, std::fabs(tl.Ms(src) - (outMap.Ms(tick) - padMs)));
      music[layout.GroupOf(i, status)].push_back(
          ChannelEvent(static_cast<uint32_t>(tick), status, e.data1, e.data2));
      rep.expectedLines += LinesOf(status, e.data1);
    }
    for (std::size_t k = 0; k < music.size(); ++k) {
      auto& dst = music[k];
      const std::size_t mid = runStart[k];
      // Runs are merged only where they overlap in time. inplace_merge is stable, so at equal
      // ticks the earlier track's events stay first; for example, a run ending at tick 900
      // followed by one starting at tick 100 is merged.
      if (mid > 0 && mid < dst.size() && dst[mid - 1].tick > dst[mid].tick)
        std::inplace_merge(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(mid), dst.end(),
                           [](const OutEvent& a, const OutEvent& b) { return a.tick < b.tick; });
    }
  }

  // The plan counts in the song's measures; on the written grid each entry
  // stands where its measure begins. Markers end at measure 499 of the file.
  const int lastMarked = kMaxMarkers - leadIn;
  for (const PlanEntry& p : options.plan) {
    if (p.measure > rep.songMeasures) {
      error = Format("plan entry \"%d:%s\": the song ends in measure %d", p.measure, p.name.c_str(),
                     rep.songMeasures);
      return 1;
    }
    PlanEntry w = p;
    // Each entry moves to the written measure where its song measure begins: for 6/4 written as
    // 3/4, song measure 3 begins twelve quarters after measure 1, where written measure 5 begins.
    if (translate) w.measure = static_cast<int>(grid.MeasureOf(songGrid.MeasureStart(p.measure)));
    // Entries past the last markable measure are left out, but kept in cutEntries for the report.
    if (w.measure > lastMarked)
      rep.cutEntries.push_back(p);
    else
      rep.writtenPlan.push_back(w);
  }
  // When every entry is cut, no marker would start the style, so the prepare is refused.
  if (!options.plan.empty() && rep.writtenPlan.empty()) {
    const PlanEntry& p = options.plan.front();
    error = Format(
        "plan entry \"%d:%s\": Volbren's markers reach measure %d only; the plan begins after it",
        p.measure, p.name.c_str(), lastMarked);
    return 1;
  }
  rep.plan = options.plan;
  rep.lastMarked = lastMarked;
  bool mainSection = false;
  // A main section is any entry whose key lies between the keys of A and D.
  for (const PlanEntry& p : rep.writtenPlan)
    mainSection = mainSection || (p.key >= SectionKey("A") && p.key <= SectionKey("D"));
  if (!rep.writtenPlan.empty() && !mainSection)
    rep.warnings.push_back(
        "warning: the plan has no main section (A, B, C or D) for the keyboard's style to play; "
        "add one, for example " +
        std::to_string(rep.writtenPlan.front().measure) + ":A");

  // This is one measure in output ticks: 6/8 at division 96 gives 3 * 96 = 288.
  const uint64_t measureTicks = static_cast<uint64_t>(m.quartersPerMeasure()) * rep.division;
  std::vector<OutEvent> markers;
  if (!rep.writtenPlan.empty()) {
    std::vector<PlanEntry> shifted = rep.writtenPlan;
    // The markers count file measures from tick 0, so each entry moves past the lead-in.
    for (PlanEntry& p : shifted) p.measure += leadIn;
    markers = PlanMarkers(shifted, rep.measures + leadIn, static_cast<uint32_t>(measureTicks),
                          rep.division);
    rep.firstSectionMeasure = rep.writtenPlan.front().measure;
    // PlanMarkers writes one marker per file measure, up to kMaxMarkers.
    rep.markers = std::min(rep.measures + leadIn, kMaxMarkers);
    rep.expectedLines += static_cast<int>(markers.size());
  }

  // The track order is conductor, then markers if any, then music; rep.tracks counts all of them.
  rep.mergedByChannel = layout.byChannel;
  rep.musicTracks = static_cast<int>(music.size());

  std::vector<std::vector<OutEvent>> tracks;
  tracks.reserve(2 + music.size());
  tracks.push_back(std::move(conductor));
  if (!markers.empty()) tracks.push_back(std::move(markers));
  for (auto& t : music) tracks.push_back(std::move(t));
  rep.tracks = static_cast<int>(tracks.size());
  out = WriteFormat1(tracks, static_cast<uint16_t>(rep.division));
  return 0;
}

// Builds the report text: the meter and division line, the lead-in, channel 10, the tracks, the
// plan and its cuts, warnings, markers, drops, and moved drums.
std::vector<std::string> PrepareReport::Lines() const {
  std::vector<std::string> lines;
  std::string line =
      Format("%d measure%s of %s", measures, measures == 1 ? "" : "s", meter.text().c_str());
  // A translated song is described first in its own meter, then in the written one.
  if (translated)
    line = Format("%d measure%s of %s, written as ", songMeasures, songMeasures == 1 ? "" : "s",
                  songMeter.text().c_str()) +
           line + " for the keyboard";
  if (meterReplaced)
    line += " (--meter: the song's " + songMeter.text() + " measures do not fill measures of " +
            meter.text() + ", so the plan counts in " + meter.text() + ")";
  if (meterAssumed) line += " (the song has no time signature: 4/4 assumed)";
  line += Format(", Division %u", division);
  if (rescaled) line += " (rescaled so that every tick fits six digits)";
  if (timeCode) line += " (the song counts time-code frames: written at 120 bpm)";
  if (rescaled || timeCode) line += Format("; times move at most %.2f ms", maxShiftMs);
  lines.push_back(line);
  // The lead-in line only appears when measures are written before measure 1.
  if (leadInMeasures > 0) {
    line = Format("measure 1 begins %g beat%s after the start (--pickup); ", pickupBeats,
                  pickupBeats == 1 ? "" : "s");
    line += Format("the lead-in before it is written as %s measure%s",
                   leadInMeasures == 1 ? "one" : "whole", leadInMeasures == 1 ? "" : "s");
    if (silenceBeats > 0)
      line += Format(", with %g beat%s of silence put before the song", silenceBeats,
                     silenceBeats == 1 ? "" : "s");
    line += Format("; the count field shows the measure number plus %d", leadInMeasures);
    lines.push_back(line);
  }
  if (!channelTen.empty()) lines.push_back(channelTen);
  line = Format("%d tracks: conductor, ", tracks);
  if (markers > 0) line += "markers, ";
  line += Format("%d of music", musicTracks);
  if (mergedByChannel) line += " (one per channel)";
  lines.push_back(line);
  const auto planText = [](const std::vector<PlanEntry>& entries) {
    std::string t;
    for (const PlanEntry& p : entries)
      t += (t.empty() ? "" : ",") + std::to_string(p.measure) + ":" + p.name;
    return t;
  };
  // The plan is shown without as many trailing entries as were cut, next to its written form.
  if (translated && !writtenPlan.empty())
    lines.push_back(
        "the plan in measures of " + songMeter.text() + ", " +
        planText(std::vector<PlanEntry>(
            plan.begin(), plan.end() - static_cast<std::ptrdiff_t>(cutEntries.size()))) +
        ", is in the written measures of " + meter.text() + " " + planText(writtenPlan));
  // When no entries were cut but the song runs past the last marker, the keyboard keeps playing
  // the last section.
  if (!cutEntries.empty())
    lines.push_back(
        Format("the plan goes past measure %d, where Volbren's markers end: %zu entr%s "
               "from %d:%s on left out; the keyboard goes on from %d:%s to the end",
               lastMarked, cutEntries.size(), cutEntries.size() == 1 ? "y" : "ies",
               cutEntries.front().measure, cutEntries.front().name.c_str(),
               writtenPlan.back().measure, writtenPlan.back().name.c_str()));
  else if (!writtenPlan.empty() && measures > lastMarked)
    lines.push_back(
        Format("the song has %d measures and Volbren's markers end at measure %d: "
               "the keyboard goes on from %d:%s to the end",
               measures, lastMarked, writtenPlan.back().measure, writtenPlan.back().name.c_str()));
  for (const std::string& w : warnings) lines.push_back(w);
  if (markers > 0)
    lines.push_back(Format("%d markers; the keyboard's MIDI start falls just before measure %d",
                           markers, firstSectionMeasure));
  else if (keptMarkers)
    lines.push_back("the song's own markers kept");
  else
    lines.push_back("no section plan: the keyboard's style will not start (give --sections)");
  std::string dropped;
  // Counts of zero are skipped; the rest are joined with commas into a single "dropped" line.
  const auto add = [&dropped](long n, const char* what) {
    if (n == 0) return;
    if (!dropped.empty()) dropped += ", ";
    dropped += Format("%ld %s", n, what);
  };
  add(drumNotes, "drum notes on channel 10 (the style plays the drums; --drums-to N keeps them)");
  add(drumOthers, "other channel-10 messages");
  add(oldMarkers, "old markers (replaced by the plan)");
  add(polyPressure, "poly pressure messages");
  add(systemExclusive, "system-exclusive messages");
  add(otherMeta, "text and other meta events");
  add(afterMusic, "tempo changes after the last note");
  add(zeroTempos, "tempo events of 0");
  add(timeCodeTempos, "tempo events (the song counts time-code frames)");
  if (!dropped.empty()) lines.push_back("dropped: " + dropped);
  // drumsMoved counts every message whose status the filter changed, that is every channel-10
  // message moved to drumsTo.
  if (drumsMoved > 0)
    lines.push_back(Format("%ld channel-10 messages moved to channel %d", drumsMoved, drumsTo));
  return lines;
}

}  // namespace prep
