// Whole performances on fakes: a song built here is loaded and queued by the
// real commands, counted in and "played" by walking the schedule in time
// order, firing each non-zero tag as the control would; what the device
// received is checked in order.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "examples/SmfWriter.h"
#include "quenta/MidiBytes.h"
#include "tests/transport/DialogFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- A format-1 song, built from bytes -------------------------------------

using TrackEvent = smf::TimedEvent;

Bytes Track(std::vector<TrackEvent> events) {
  return smf::TrackChunk(std::move(events));
}

constexpr uint32_t kDivision = 96;
constexpr uint32_t kMeasure = 4 * kDivision;  // 4/4
constexpr int32_t kMeasureMs = 2000;          // 120 bpm

// Markers, one per measure from measure 1: main 1 (the first, so the intro
// rule applies), fill, main 2, fill, chosen ending, stop.
const std::vector<uint8_t> kMarkerKeys{57, 61, 58, 61, 54, 51};

Bytes Song() {
  Bytes song = smf::HeaderChunk(1, 3, kDivision);
  const Bytes conductor = Track(
      {{0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}, {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}});
  const Bytes melody = Track({{0, {0xC0, 0x05}},
                              {0, {0x90, 60, 100}},
                              {kDivision, {0x80, 60, 64}},
                              {kMeasure, {0xB0, 10, 90}},
                              {kMeasure, {0x90, 64, 90}},
                              {kMeasure + kDivision, {0x80, 64, 64}}});
  std::vector<TrackEvent> drums;
  for (std::size_t i = 0; i < kMarkerKeys.size(); ++i) {
    const auto at = static_cast<uint32_t>((i + 1) * kMeasure);
    drums.push_back({at, {0x99, kMarkerKeys[i], 100}});
    drums.push_back({at + 10, {0x89, kMarkerKeys[i], 0}});
  }
  const Bytes drumTrack = Track(drums);
  for (const Bytes* t : {&conductor, &melody, &drumTrack})
    song.insert(song.end(), t->begin(), t->end());
  return song;
}

// --- What the device received -----------------------------------------------

struct Received {
  int32_t timeMs;
  Bytes bytes;
  bool operator==(const Received&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Received& r) {
  os << r.timeMs << ":";
  for (uint8_t b : r.bytes) os << ' ' << std::hex << int(b) << std::dec;
  return os;
}

// Bytes a staged message puts on the wire, as the devices encode them. Status 0
// (a tag carrier) and 255 (a tempo line) send nothing.
Bytes Wire(const RecordingQuenta::Msg& m) {
  uint8_t out[3];
  const std::size_t n = midibytes::EncodeShort(m.status, m.data1, m.data2, out);
  return Bytes(out, out + n);
}

Bytes YmOn(uint8_t ss) {
  return {0xF0, 0x43, 0x7E, 0x00, ss, 0x7F, 0xF7};
}
Bytes YmOff(uint8_t ss) {
  return {0xF0, 0x43, 0x7E, 0x00, ss, 0x00, 0xF7};
}

struct Performance : TransportDialog {
  std::filesystem::path songFile;
  std::vector<Received> device;      // everything, in the order it went out
  std::vector<int32_t> markerTimes;  // when each marker tag played
  std::vector<RecordingQuenta::Msg> played;

  void SetUp() override {
    TransportDialog::SetUp();
    songFile =
        std::filesystem::temp_directory_path() /
        ("volbren_perf_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mid");
    const Bytes smf = Song();
    std::ofstream(songFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
    dlg.context().songPath = songFile.string();
  }
  void TearDown() override { std::filesystem::remove(songFile); }

  void Click(int id) {
    win.userClickRadio(id);
    dlg.OnCommand(id);
  }

  void LoadAndQueue(int brandId) {
    Click(brandId);
    dlg.OnCommand(ids::kLoad);
    ASSERT_TRUE(win.isEnabled(ids::kQueue)) << win.text(ids::kStatus);
    ASSERT_GE(win.listCount(ids::kDevices), 1);
    win.listSetCurSel(ids::kDevices, 0);
    dlg.OnCommand(ids::kQueue);
    ASSERT_EQ(win.text(ids::kStatus), "Ready");
    for (const auto& m : ctl.sent) device.push_back({-1, Wire(m)});  // set-up, sent at once
  }

  void CountIn() {
    dlg.OnCommand(ids::kStart);
    for (int tick = 0; tick < 6; ++tick) dlg.OnTimer(ids::kTimerCountIn);
    ASSERT_TRUE(ctl.playing);
  }

  // Plays the schedule in time order; a tag fires as its message goes out,
  // and the section-control messages it causes go out at that moment.
  void Play() {
    played = ctl.queued;
    std::stable_sort(played.begin(), played.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    for (const auto& m : played) {
      if (Bytes w = Wire(m); !w.empty()) device.push_back({m.timeMs, w});
      if (m.tag == 0) continue;
      const std::size_t before = longOut.sent.size();
      ctl.FireTag(m.tag);
      for (std::size_t i = before; i < longOut.sent.size(); ++i)
        device.push_back({m.timeMs, longOut.sent[i]});
      if (int c = m.tag % 1000; c > 0 && c < 500) markerTimes.push_back(m.timeMs);
    }
    const std::size_t stopFrom = ctl.sent.size();
    ctl.FirePlayEnd();
    for (std::size_t i = stopFrom; i < ctl.sent.size(); ++i)
      device.push_back({played.back().timeMs, Wire(ctl.sent[i])});
  }

  std::vector<Received> Matching(auto pred) const {
    std::vector<Received> out;
    std::copy_if(device.begin(), device.end(), std::back_inserter(out),
                 [&](const Received& r) { return pred(r.bytes); });
    return out;
  }
  std::vector<Received> SysEx() const {
    return Matching([](const Bytes& b) { return b[0] == 0xF0; });
  }
  std::vector<Received> DrumProgramChanges() const {
    return Matching([](const Bytes& b) { return b[0] == 0xC9; });
  }

  // Checks shared by every brand: the file's own messages, the clock, start,
  // the markers a measure apart, the closing stop and the stopped dialog.
  void CheckCommonPath() {
    for (const Received& r :
         {Received{0, {0xC0, 0x05}}, Received{0, {0x90, 60, 100}},
          Received{kMeasureMs, {0xB0, 10, 90}}, Received{kMeasureMs, {0x90, 64, 90}}}) {
      EXPECT_NE(std::find(device.begin(), device.end(), r), device.end()) << r;
    }
    const auto clocks = Matching([](const Bytes& b) { return b == Bytes{0xF8}; });
    ASSERT_GT(clocks.size(), 24u * 4u * 7u) << "clock runs past the last line";
    EXPECT_EQ(clocks.front().timeMs, 0);
    EXPECT_NEAR(clocks[24].timeMs, 500, 1) << "24 clocks per quarter at 120 bpm";

    const auto starts = Matching([](const Bytes& b) { return b == Bytes{0xFA}; });
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_FALSE(markerTimes.empty());
    EXPECT_LT(starts[0].timeMs, markerTimes[0]) << "start before the first main measure";

    ASSERT_EQ(markerTimes.size(), kMarkerKeys.size());
    for (std::size_t i = 0; i < markerTimes.size(); ++i)
      EXPECT_NEAR(markerTimes[i], static_cast<int32_t>(i + 1) * kMeasureMs, 1) << i;
    EXPECT_EQ(win.text(ids::kCount), "006");

    // The schedule closes with MIDI stop, then Stop sends stop and All Notes
    // Off on every channel, channel 1 first.
    constexpr std::size_t kChannels = 16;
    ASSERT_GE(device.size(), kChannels + 2);
    const std::size_t stop = device.size() - kChannels - 1;
    EXPECT_EQ(device[stop - 1].bytes, Bytes{0xFC});
    EXPECT_EQ(device[stop].bytes, Bytes{0xFC});
    for (std::size_t ch = 0; ch < kChannels; ++ch)
      EXPECT_EQ(device[stop + 1 + ch].bytes, (Bytes{static_cast<uint8_t>(0xB0 + ch), 123, 0}))
          << ch;
    EXPECT_EQ(ButtonsOf(win), kStopped);
    EXPECT_EQ(win.text(ids::kStatus), ".x.");
    EXPECT_FALSE(ctl.open_);
  }
};

TEST_F(Performance, YamahaSwitchesSectionsAsTheirMarkersPlay) {
  LoadAndQueue(ids::kYamaha);
  EXPECT_EQ(state.transport.OutDevHandle, ctl.handle);
  CountIn();
  Play();
  CheckCommonPath();

  // Each section goes on at its marker and off at the next tag, the old
  // one's switch-off before the new one's switch-on.
  const std::vector<int32_t>& t = markerTimes;
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(SysEx(), (std::vector<Received>{{t[0], YmOn(0)},   // intro 1 (intro rule)
                                            {t[1], YmOff(0)},  // fill of main A
                                            {t[1], YmOn(16)},
                                            {t[2], YmOff(16)},  // main B
                                            {t[2], YmOn(9)},
                                            {t[3], YmOff(9)},  // fill of main B
                                            {t[3], YmOn(17)},
                                            {t[4], YmOff(17)},  // ending 1
                                            {t[4], YmOn(32)},
                                            {t[5], YmOff(32)}}));  // stop marker
  for (int32_t h : longOut.handles) EXPECT_EQ(h, ctl.handle);
  EXPECT_EQ(longOut.prepares, longOut.unprepares);
  EXPECT_EQ(DrumProgramChanges(), (std::vector<Received>{{t[0], {0xC9, 0}},
                                                         {t[1], {0xC9, 0}},
                                                         {t[2], {0xC9, 1}},
                                                         {t[3], {0xC9, 1}},
                                                         {t[4], {0xC9, 92}}}));
}

TEST_F(Performance, RolandGetsSectionsAsProgramChangesOnChannel10) {
  LoadAndQueue(ids::kRoland);
  CountIn();
  Play();
  CheckCommonPath();
  EXPECT_TRUE(SysEx().empty());
  EXPECT_EQ(longOut.prepares, 0);
  const std::vector<int32_t>& t = markerTimes;
  EXPECT_EQ(DrumProgramChanges(), (std::vector<Received>{{t[0], {0xC9, 66}},  // intro 1
                                                         {t[1], {0xC9, 88}},  // fill, main 1
                                                         {t[2], {0xC9, 1}},
                                                         {t[3], {0xC9, 96}},  // fill, main 2
                                                         {t[4], {0xC9, 74}}}));
  // The bank set-up went out before anything played.
  ASSERT_GE(device.size(), 8u);
  EXPECT_EQ(device[0], (Received{-1, {0xB4, 0, 0}}));
  EXPECT_EQ(device[7], (Received{-1, {0xB8, 32, 4}}));
}

TEST_F(Performance, KorgGetsSectionsAsProgramChangesAndCanPlayAgain) {
  LoadAndQueue(ids::kKorg);
  CountIn();
  Play();
  CheckCommonPath();
  EXPECT_TRUE(SysEx().empty());
  const std::vector<int32_t>& t = markerTimes;
  EXPECT_EQ(DrumProgramChanges(), (std::vector<Received>{{t[0], {0xC9, 80}},  // intro 1
                                                         {t[2], {0xC9, 84}},
                                                         {t[4], {0xC9, 92}}}));
  // Without "Korg Fill" the fills go out as the drum notes themselves.
  const auto fills = Matching([](const Bytes& b) { return b == Bytes{0x99, 61, 100}; });
  EXPECT_EQ(fills, (std::vector<Received>{{t[1], {0x99, 61, 100}}, {t[3], {0x99, 61, 100}}}));

  // And again: Queue, Start, play to the end.
  device.clear();
  markerTimes.clear();
  ctl.sent.clear();
  dlg.OnCommand(ids::kQueue);
  ASSERT_EQ(win.text(ids::kStatus), "Ready");
  CountIn();
  Play();
  CheckCommonPath();
}

}  // namespace
