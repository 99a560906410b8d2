// Listen's engine through the real scheduling control, on the manual clock
// and a virtual device: what a preview from a measure sends first, what it
// leaves out, when the rest plays; Stop's silence; failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "prepare/listen/SongPreview.h"
#include "quenta/QuentaControlImpl.h"
#include "tests/listen/PreviewSong.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/ManualClock.h"
#include "tests/quenta/VirtualDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kMs = ManualClock::kMs;

// A message as the device got it, at its time after Play.
struct Sent {
  Bytes bytes;
  double ms;
};

class Preview : public ::testing::Test {
 protected:
  Preview() {
    const auto make = [this](std::unique_ptr<DialogWatch> watch) -> std::unique_ptr<QuentaControl> {
      std::vector<std::unique_ptr<MidiBackend>> backends;
      backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
      return std::make_unique<QuentaControlImpl>(std::move(watch), std::move(backends), clock);
    };
    preview = std::make_unique<prep::SongPreview>(make, dialog.Poster(), clock);
  }

  // Sets the song and plays it from `measure`; the test fails unless it plays.
  void PlayFrom(int measure, std::optional<PerformanceSettings> keyboard = std::nullopt,
                int leadIn = 0) {
    std::string error;
    ASSERT_EQ(preview->Devices(), std::vector<std::string>{"Virtual"});
    ASSERT_EQ(preview->SetSong(PreviewSongBytes(), leadIn, error), prep::preview::kOk) << error;
    start = clock->Now();
    ASSERT_EQ(preview->Play({measure, 0, keyboard}, error), prep::preview::kOk) << error;
  }
  // Moves the clock to `ms` after Play and runs the window's events.
  void PlayTo(int64_t ms) {
    clock->AdvanceTo(start + ms * kMs);
    dialog.RunAll();
  }
  std::vector<Sent> SentFrom(std::size_t first = 0) const {
    std::vector<Sent> out;
    const auto records = log->Records();
    for (std::size_t i = first; i < records.size(); ++i)
      out.push_back({records[i].bytes, static_cast<double>(records[i].dueNs - start) / kMs});
    return out;
  }
  // The bytes of every message sent, in order.
  std::vector<Bytes> BytesFrom(std::size_t first = 0) const {
    std::vector<Bytes> out;
    for (const Sent& s : SentFrom(first)) out.push_back(s.bytes);
    return out;
  }
  static std::vector<Bytes> Silence() {
    std::vector<Bytes> out{{0xFC}};
    for (uint8_t ch = 0; ch < 16; ++ch) out.push_back({static_cast<uint8_t>(0xB0 + ch), 123, 0});
    return out;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<VirtualLog> log = std::make_shared<VirtualLog>();
  DialogQueue dialog;
  std::unique_ptr<prep::SongPreview> preview;
  int64_t start = 0;
};

// The state in force at measure 3, in the order it goes out first.
const std::vector<Bytes> kStateAtMeasure3{
    {0xB0, 0, 1}, {0xC0, 7}, {0xB0, 10, 20}, {0xB0, 64, 127}, {0xE0, 0, 0x50}, {0xC1, 33},
};

TEST_F(Preview, SongAloneFromAMeasureSendsTheStateFirstThenPlaysAtOnceAtTheTempoInForce) {
  PlayFrom(3);
  PlayTo(20000);
  // Times at half speed (60 bpm from measure 2): the compiler's times from
  // measure 3 (4000 ms at the first tempo) doubled. Measure 3's notes at
  // once; the note held into measure 3 is not sounded and its note off not
  // sent; no marker, clock, start or stop of the song; then play ends with
  // the silence of Stop.
  std::vector<Sent> expected;
  for (const Bytes& b : kStateAtMeasure3) expected.push_back({b, 0});
  for (const Sent& s :
       std::vector<Sent>{{{0x91, 40, 100}, 0},      // channel 2, sorted before channel 1 by its key
                         {{0x90, 64, 100}, 0},      // note 62, held from measure 2, is left out
                         {{0x81, 40, 64}, 1996},    // note offs 1 ms early: (4999 - 1 - 4000) x 2
                         {{0x80, 64, 64}, 1996},    //
                         {{0x90, 67, 100}, 8000},   // measure 5: (8000 - 4000) x 2
                         {{0x80, 67, 64}, 10746}})  // (9374 - 1 - 4000) x 2
    expected.push_back(s);
  const std::vector<Sent> sent = SentFrom();
  ASSERT_EQ(sent.size(), expected.size() + Silence().size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sent[i].bytes, expected[i].bytes) << "message " << i;
    EXPECT_NEAR(sent[i].ms, expected[i].ms, 0.01) << "message " << i;
  }
  EXPECT_EQ(BytesFrom(expected.size()), Silence());
  const prep::PreviewStatus status = preview->Poll();
  EXPECT_TRUE(status.ended);
  EXPECT_FALSE(status.playing);
  EXPECT_EQ(log->Closes(), 1);
  EXPECT_FALSE(preview->Poll().ended) << "the end is reported once";
}

TEST_F(Preview, KeyboardFromAMeasureStartsTheStyleInTheSectionInForce) {
  PerformanceSettings yamaha;
  yamaha.brand = Brand::Yamaha;
  PlayFrom(3, yamaha);
  PlayTo(0);
  // The state, then the marker of measure 2 (main A, made the intro by the
  // intro rule: Yamaha intro section 0) with its tag, MIDI start; then
  // measure 3 with its pass marker, and the clock from measure 3's own.
  std::vector<Bytes> expected = kStateAtMeasure3;
  for (const Bytes& b : std::vector<Bytes>{{0xC9, 0},
                                           {0xFA},
                                           {0x91, 40, 100},
                                           {0x99, 62, 0},
                                           {0x90, 64, 100},
                                           {0xF8},
                                           // The section switched on when its tag played, and
                                           // off at the next tag (the pass marker), both at 0.
                                           {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7},
                                           {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x00, 0xF7}})
    expected.push_back(b);
  EXPECT_EQ(BytesFrom(), expected);
  for (const Sent& s : SentFrom()) EXPECT_EQ(s.ms, 0.0);

  // The fill of measure 4 at (6000 - 4000) x 2 ms, after the clock that
  // counted measure 3 (96 clocks at half speed).
  const std::size_t before = log->Count();
  PlayTo(4000);
  int clocks = 0;
  std::vector<Bytes> others;
  for (const Sent& s : SentFrom(before)) {
    if (s.bytes == Bytes{0xF8})
      ++clocks;
    else
      others.push_back(s.bytes);
  }
  EXPECT_EQ(clocks, 96);
  EXPECT_EQ(others, (std::vector<Bytes>{{0x81, 40, 64},
                                        {0x80, 64, 64},
                                        {0xC9, 0},  // fill on main 1: the main's program
                                        {0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7}}));
}

TEST_F(Preview, KeyboardBeforeTheFirstSectionStartsTheStyleWhereVolbrenDoes) {
  PerformanceSettings roland;
  roland.brand = Brand::Roland;
  PlayFrom(1, roland);
  PlayTo(0);
  // Roland's set-up goes out at once, as Queue sends it; no start yet.
  const std::vector<Bytes> setUp{{0xB4, 0, 0}, {0xB4, 32, 4}, {0xB6, 0, 1}, {0xB6, 32, 4},
                                 {0xB7, 0, 2}, {0xB7, 32, 4}, {0xB8, 0, 3}, {0xB8, 32, 4}};
  const std::vector<Bytes> first = BytesFrom();
  ASSERT_GE(first.size(), setUp.size());
  EXPECT_EQ(std::vector<Bytes>(first.begin(), first.begin() + 8), setUp);
  PlayTo(2000);
  int starts = 0;
  for (const Sent& s : SentFrom()) {
    if (s.bytes != Bytes{0xFA}) continue;
    ++starts;
    EXPECT_EQ(s.ms, 1999.0) << "1 ms before measure 2, the first section";
  }
  EXPECT_EQ(starts, 1);
}

TEST_F(Preview, StopSilencesEveryChannelAtOnceAndNothingPlaysAfter) {
  PlayFrom(3);
  PlayTo(500);
  preview->Stop();
  const std::size_t afterStop = log->Count();
  const std::vector<Bytes> all = BytesFrom();
  ASSERT_GE(all.size(), Silence().size());
  EXPECT_EQ(
      std::vector<Bytes>(all.end() - static_cast<std::ptrdiff_t>(Silence().size()), all.end()),
      Silence());
  EXPECT_EQ(log->Closes(), 1);
  PlayTo(20000);
  EXPECT_EQ(log->Count(), afterStop);
  const prep::PreviewStatus status = preview->Poll();
  EXPECT_FALSE(status.playing);
  EXPECT_FALSE(status.ended) << "stopped, not played to the end";
  preview->Stop();
  EXPECT_EQ(log->Count(), afterStop) << "a second Stop sends nothing";
}

TEST_F(Preview, PlayingElsewhereOrClosingTheWindowSilencesTheRunFirst) {
  struct Case {
    const char* what;
    void (*end)(std::unique_ptr<prep::SongPreview>&);
    std::size_t silenceFromEnd;  // messages after the silence
  };
  const Case cases[] = {
      // Then the state in force at measure 5 (the same six) and its note.
      {"Play from measure 5",
       [](std::unique_ptr<prep::SongPreview>& p) {
         std::string error;
         ASSERT_EQ(p->Play({5, 0, std::nullopt}, error), prep::preview::kOk) << error;
       },
       kStateAtMeasure3.size() + 1},
      {"the preview goes", [](std::unique_ptr<prep::SongPreview>& p) { p.reset(); }, 0},
  };
  for (const Case& c : cases) {
    PlayFrom(3);
    PlayTo(500);
    const std::size_t before = log->Count();
    const int closes = log->Closes();
    c.end(preview);
    PlayTo(500);
    const std::vector<Bytes> after = BytesFrom(before);
    ASSERT_EQ(after.size(), Silence().size() + c.silenceFromEnd) << c.what;
    EXPECT_EQ(std::vector<Bytes>(after.begin(),
                                 after.begin() + static_cast<std::ptrdiff_t>(Silence().size())),
              Silence())
        << c.what;
    EXPECT_EQ(log->Closes(), closes + 1) << c.what;
    if (!preview) break;
    preview->Stop();
  }
}

TEST_F(Preview, PlayheadFollowsTheTempoAndCountsMeasuresAsThePlanDoes) {
  // One lead-in measure: the file's measure 3 is the plan's measure 2.
  PlayFrom(2, std::nullopt, 1);
  prep::PreviewStatus s = preview->Poll();
  EXPECT_TRUE(s.playing);
  EXPECT_EQ(s.tick, 3840u);
  EXPECT_DOUBLE_EQ(s.measure, 2.0);
  // 1000 ms at half speed: one quarter note on.
  PlayTo(1000);
  s = preview->Poll();
  EXPECT_NEAR(s.tick, 3840 + 480, 1);
  EXPECT_NEAR(s.measure, 2.25, 0.001);
  EXPECT_EQ(preview->LastMeasure(), 4);
}

TEST_F(Preview, EachSongReplacesTheOneBefore) {
  std::string error;
  const Bytes shorter =
      prep::WriteFormat1({{prep::Out(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                           prep::Out(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})},
                          {prep::Out(1920, {0x90, 60, 100}), prep::Out(2400, {0x80, 60, 0})}},
                         480);
  struct Step {
    Bytes song;
    int leadIn;
    int lastMeasure;
  };
  for (const Step& step : std::vector<Step>{{PreviewSongBytes(), 0, 5},
                                            {PreviewSongBytes(), 1, 4},
                                            {shorter, 0, 2},
                                            {PreviewSongBytes(), 0, 5}}) {
    ASSERT_EQ(preview->SetSong(step.song, step.leadIn, error), prep::preview::kOk) << error;
    EXPECT_EQ(preview->LastMeasure(), step.lastMeasure);
  }
  // The song given last is the one that plays.
  ASSERT_EQ(preview->Devices().size(), 1u);
  ASSERT_EQ(preview->SetSong(shorter, 0, error), prep::preview::kOk);
  start = clock->Now();
  ASSERT_EQ(preview->Play({2, 0, std::nullopt}, error), prep::preview::kOk) << error;
  PlayTo(0);
  EXPECT_EQ(BytesFrom(), (std::vector<Bytes>{{0x90, 60, 100}}));
}

TEST_F(Preview, AFailingDeviceIsReportedOnceAndTheNextPlayWorks) {
  log->failAfter = 3;
  PlayFrom(3);
  PlayTo(2000);
  prep::PreviewStatus s = preview->Poll();
  EXPECT_EQ(s.error, prep::preview::kDeviceFailed);
  EXPECT_EQ(s.errorText, "Virtual device failed");
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(log->Closes(), 1);
  EXPECT_EQ(preview->Poll().error, prep::preview::kOk) << "reported once";

  log->failAfter = -1;
  std::string error;
  ASSERT_EQ(preview->Play({3, 0, std::nullopt}, error), prep::preview::kOk) << error;
  EXPECT_TRUE(preview->Poll().playing);
}

TEST_F(Preview, ADeviceThatDoesNotOpenIsReportedByPlay) {
  log->vanished = true;
  std::string error;
  ASSERT_EQ(preview->Devices().size(), 1u);
  ASSERT_EQ(preview->SetSong(PreviewSongBytes(), 0, error), prep::preview::kOk);
  EXPECT_EQ(preview->Play({3, 0, std::nullopt}, error), prep::preview::kDeviceFailed);
  EXPECT_EQ(error, "Cannot open Virtual: device is gone");
  dialog.RunAll();
  const prep::PreviewStatus s = preview->Poll();
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.error, prep::preview::kOk) << "the failure was returned by Play, not again";
  EXPECT_EQ(log->Count(), 0u);
}

TEST_F(Preview, RequestsThatCannotPlayAreRefusedBeforeAnythingIsSent) {
  // A song whose channel 10 holds a drum note, which Queue refuses.
  const std::vector<prep::OutEvent> drums{prep::Out(0, {0x99, 36, 100})};
  const Bytes badDrums = prep::WriteFormat1({{prep::Out(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                                              prep::Out(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})},
                                             drums},
                                            480);
  struct Case {
    const char* what;
    Bytes song;  // empty: no song set
    int measure, device;
    int code;
    std::string text;
  };
  const std::vector<Case> cases{
      {"no song", {}, 1, 0, prep::preview::kNoSong, "no song to play"},
      {"before the song", PreviewSongBytes(), 0, 0, prep::preview::kBadMeasure,
       "measure 0 is not in the song: it plays measures 1 to 5"},
      {"after the song", PreviewSongBytes(), 6, 0, prep::preview::kBadMeasure,
       "measure 6 is not in the song: it plays measures 1 to 5"},
      {"no such device", PreviewSongBytes(), 1, 1, prep::preview::kNoDevice,
       "no MIDI output in row 1: list the devices again"},
      {"Queue refuses", badDrums, 1, 0, prep::preview::kRefused, "BadDrData <1>"},
  };
  for (const Case& c : cases) {
    prep::SongPreview fresh(
        [this](std::unique_ptr<DialogWatch> watch) -> std::unique_ptr<QuentaControl> {
          std::vector<std::unique_ptr<MidiBackend>> backends;
          backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
          return std::make_unique<QuentaControlImpl>(std::move(watch), std::move(backends), clock);
        },
        nullptr, clock);
    fresh.Devices();
    std::string error;
    if (!c.song.empty()) {
      ASSERT_EQ(fresh.SetSong(c.song, 0, error), prep::preview::kOk) << c.what;
    }
    EXPECT_EQ(fresh.Play({c.measure, c.device, std::nullopt}, error), c.code) << c.what;
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_EQ(log->Opens(), 0) << c.what;
  }
  prep::SongPreview other(
      [this](std::unique_ptr<DialogWatch> watch) -> std::unique_ptr<QuentaControl> {
        return std::make_unique<QuentaControlImpl>(
            std::move(watch), std::vector<std::unique_ptr<MidiBackend>>{}, clock);
      },
      nullptr, clock);
  std::string error;
  EXPECT_EQ(other.SetSong(Bytes{'R', 'I', 'F', 'F'}, 0, error), prep::preview::kNoSong);
  EXPECT_EQ(error, "No MThd Found");
}

}  // namespace
