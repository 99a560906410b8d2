/*
 * Runs the Load command against a real file, Output.mid, in a temporary folder and checks what the
 * dialog shows: the status line, time signature, tempo, division, milliseconds per tick, the event
 * list, the device list and the enabled buttons. The fixture writes bytes with write and runs the
 * command with load; Song, Cat, Header and Track build the file. The tests also pin down what
 * survives between loads. That covers facts kept from an earlier file, the earlier event list when
 * a file is refused, and the device selection while the device count stays the same.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fakes/FakeDialogWindow.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "tests/import/SmfBytes.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ControlIds.h"

namespace {

namespace fs = std::filesystem;

// kNotes gives the two note lines seen in the first test, at ticks 0 and 480.
const Bytes kSig44{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
const Bytes kSig34{0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08};
const Bytes kTempo120{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
const Bytes kNotes{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40};

// The dialog as the user sees it after start-up, with "Output.mid" in a
// folder of its own.
struct LoadTest : ::testing::Test {
  // The random seed and the test name keep each test's folder apart, and TearDown removes the
  // folder along with whatever the test left in it.
  fs::path dir =
      fs::temp_directory_path() /
      ("volbren-load-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  // The dialog reads the file at this path, so every load sees whatever write last put there.
  CVolbrenDlg dlg{DialogContext{win, ctl, state, longOut, clicker, (dir / "Output.mid").string()}};

  void SetUp() override {
    fs::create_directories(dir);
    dlg.OnInitDialog();
    // The devices are set after OnInitDialog, and the opened dialog shows an empty device list, so
    // the list is filled only when a load asks the controller for it.
    ctl.devices = {"Port A", "Port B", "Port C"};
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const Bytes& bytes) {
    // trunc replaces the whole file, so a shorter song leaves none of the earlier bytes behind.
    std::ofstream f(dir / "Output.mid", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  void load() { dlg.OnCommand(ids::kLoad); }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (int i = 0; i < state.events.count(); ++i) out.emplace_back(state.events.line(i));
    return out;
  }
  std::vector<std::string> devices() const {
    std::vector<std::string> out;
    for (int i = 0; i < win.listCount(ids::kDevices); ++i)
      out.push_back(win.listText(ids::kDevices, i));
    return out;
  }
};

TEST_F(LoadTest, LoadsASongShowsItsFactsAndTheDevices) {
  write(Song({Cat({kSig44, kTempo120}), kNotes}));
  load();
  // The three items are the note on, the tempo line and the note off; a measure length of 1920 is
  // four beats of 480 ticks.
  EXPECT_EQ(win.text(ids::kStatus), "3 items loaded, SoNoteDen=4(0), MesuLen=1920");
  EXPECT_EQ(win.text(ids::kTimeSig), "4/4");
  EXPECT_EQ(win.text(ids::kTempo), "120");
  EXPECT_EQ(win.text(ids::kDivision), "480");
  // 500,000 us per beat divided by 1000 and then by 480 ticks gives 1.041667 ms per tick, the same
  // quotient the float check below repeats.
  EXPECT_EQ(win.text(ids::kMsPerTick), "1.041667");
  EXPECT_EQ(events(), (std::vector<std::string>{"000000:3:060;064;01;", "000000:5:120;000;00;",
                                                "000480:4:060;064;01;"}));
  EXPECT_EQ(state.song.ItemCount, 3);
  EXPECT_FLOAT_EQ(state.song.MsPerTick, 500'000.0f / 1000.0f / 480.0f);

  // The first load selects line 0 and device 0.
  EXPECT_EQ(devices(), (std::vector<std::string>{"Port A", "Port B", "Port C"}));
  EXPECT_EQ(win.listCurSel(ids::kDevices), 0);
  EXPECT_EQ(ctl.GetDevIndex(), 0);
  for (int id : {ids::kQueue, ids::kLoad, ids::kEvents}) EXPECT_TRUE(win.isEnabled(id)) << id;
  EXPECT_TRUE(win.redraw(ids::kEvents));
  EXPECT_EQ(win.listCount(ids::kEvents), 3);
}

TEST_F(LoadTest, FirstLoadWithoutTimeSignatureOrTempoShowsZeros) {
  write(Song({kNotes}));
  load();
  // With no tempo event there are only two lines; the denominator, measure length and milliseconds
  // per tick all stay zero.
  EXPECT_EQ(win.text(ids::kStatus), "2 items loaded, SoNoteDen=0(0), MesuLen=0");
  EXPECT_EQ(win.text(ids::kTimeSig), "");
  EXPECT_EQ(win.text(ids::kTempo), "000");
  EXPECT_EQ(win.text(ids::kMsPerTick), "0.000000");
}

TEST_F(LoadTest, ThreeFourShowsItsFlagAndLaterLoadsKeepTheFacts) {
  write(Song({Cat({kSig34, kTempo120}), kNotes}, 96));
  load();
  // The (1) after the denominator is Sig34On; 288 is three beats of 96 ticks, and the division is
  // shown padded to three digits.
  EXPECT_EQ(win.text(ids::kStatus), "3 items loaded, SoNoteDen=3(1), MesuLen=288");
  EXPECT_EQ(win.text(ids::kDivision), "096");
  // A file without time signature or tempo keeps the earlier ones, except
  // Sig34On and TempoBpm, which every load resets.
  write(Song({kNotes}, 480));
  load();
  // Sig34On drops to 0 and the tempo field to 000, but the 3/4 signature, the measure length and
  // TempoUs from the first file stay. Milliseconds per tick use the kept 500,000 us with the new
  // division of 480.
  EXPECT_EQ(win.text(ids::kStatus), "2 items loaded, SoNoteDen=3(0), MesuLen=288");
  EXPECT_EQ(win.text(ids::kTimeSig), "3/4");
  EXPECT_EQ(win.text(ids::kTempo), "000");
  EXPECT_EQ(state.song.TempoUs, 500'000);
  EXPECT_EQ(win.text(ids::kMsPerTick), "1.041667");
}

// Milliseconds per tick are worked out in double precision and kept as a
// float: 400,019 us at 96 ticks shows 4.166864, where the double shows
// 4.166865.
TEST_F(LoadTest, MillisecondsPerTickAreShownAsTheStoredFloat) {
  write(Song({{0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x93}}, 96));
  load();
  EXPECT_EQ(state.song.TempoUs, 400'019);
  EXPECT_EQ(win.text(ids::kMsPerTick), "4.166864");
}

TEST_F(LoadTest, DivisionZeroShowsZeroMillisecondsPerTick) {
  write(Song({Cat({kSig44, kTempo120}), kNotes}, 0));
  load();
  // A division of 0 yields a measure length of 0 and zero milliseconds per tick instead of a
  // quotient by zero.
  EXPECT_EQ(win.text(ids::kStatus), "3 items loaded, SoNoteDen=4(0), MesuLen=0");
  EXPECT_EQ(win.text(ids::kDivision), "000");
  EXPECT_EQ(win.text(ids::kMsPerTick), "0.000000");
  EXPECT_EQ(state.song.MsPerTick, 0.0f);
}

TEST_F(LoadTest, FastTempoIsHeldAtTheLargest16BitValue) {
  // The tempo field shows 32767, the largest signed 16-bit value, while the event line shows 250.
  write(Song({{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}}));
  load();
  EXPECT_EQ(win.text(ids::kTempo), "32767");
  EXPECT_EQ(events(), (std::vector<std::string>{"000000:5:250;000;00;"}));
}

// Failures before the list is cleared change nothing but the status field.
TEST_F(LoadTest, RefusedFilesLeaveTheEarlierSong) {
  write(Song({Cat({kSig44, kTempo120}), kNotes}));
  load();
  const std::vector<std::string> before = events();
  const std::vector<std::string> fields{win.text(ids::kTimeSig), win.text(ids::kTempo),
                                        win.text(ids::kMsPerTick), win.text(ids::kDivision)};

  struct Case {
    const char* what;
    Bytes bytes;
    const char* status;
  };
  Bytes format0 = Song({kNotes}, 96);
  // In a standard MIDI file, byte 9 is the low byte of the header's format word, so this turns the
  // file into format 0.
  format0[9] = 0;
  const Case cases[] = {
      {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "No MThd Found"},
      {"empty file", {}, "No MThd Found"},
      {"format 0", format0, "Unsupported input MIDI file <Ft=0>"},
      {"format 2", Cat({Header(2, 1, 96), Track(kEot)}), "Unsupported input MIDI file <Ft=2>"},
  };
  for (const Case& c : cases) {
    write(c.bytes);
    load();
    EXPECT_EQ(win.text(ids::kStatus), c.status) << c.what;
    EXPECT_EQ(events(), before) << c.what;
    EXPECT_EQ((std::vector<std::string>{win.text(ids::kTimeSig), win.text(ids::kTempo),
                                        win.text(ids::kMsPerTick), win.text(ids::kDivision)}),
              fields)
        << c.what;
    // For every refused file, ItemCount and the enabled buttons stay those of the first load.
    EXPECT_EQ(state.song.ItemCount, 3) << c.what;
    for (int id : {ids::kQueue, ids::kLoad, ids::kEvents}) EXPECT_TRUE(win.isEnabled(id)) << c.what;
  }
  // The refused header has replaced SmfFormat and Division all the same.
  EXPECT_EQ(state.song.SmfFormat, 2u);
  EXPECT_EQ(state.song.Division, 96u);

  fs::remove(dir / "Output.mid");
  load();
  EXPECT_EQ(win.text(ids::kStatus), "<Output.mid> not found");
  EXPECT_EQ(events(), before);
  // A folder at the file's path fails to open just as a missing file does, and gives the same
  // status.
  fs::create_directory(dir / "Output.mid");  // a folder cannot be read as a file
  load();
  EXPECT_EQ(win.text(ids::kStatus), "<Output.mid> not found");
}

TEST_F(LoadTest, FailureWhileReadingKeepsWhatWasReadAndTheDialogUsable) {
  write(Song({Cat({kSig44, kTempo120}), kNotes}));
  load();
  ctl.calls.clear();
  // Second track uses running status after one note.
  write(Cat({Header(1, 2, 96), Track(Cat({kSig44, kEot})),
             Track({0x00, 0x90, 0x3E, 0x40, 0x10, 0x40, 0x40})}));
  // The event list is cleared and refilled up to the error, so only the second track's first note
  // remains. The division is already updated, while the tempo field keeps the first load's value.
  load();
  EXPECT_EQ(win.text(ids::kStatus), "Error: Found an invalid event");
  EXPECT_EQ(events(), (std::vector<std::string>{"000000:3:062;064;01;"}));
  EXPECT_EQ(win.text(ids::kDivision), "096");
  EXPECT_EQ(win.text(ids::kTempo), "120");  // not reached
  EXPECT_EQ(state.song.ItemCount, 3);       // of the last successful load
  for (int id : {ids::kQueue, ids::kLoad, ids::kEvents}) EXPECT_TRUE(win.isEnabled(id)) << id;
  EXPECT_TRUE(win.redraw(ids::kEvents));
  EXPECT_TRUE(ctl.calls.empty());  // the device list is not refreshed
  EXPECT_EQ(devices().size(), 3u);
}

TEST_F(LoadTest, FailedFirstLoadLeavesQueueDisabled) {
  write(Song({{0x00, 0xFF, 0x58, 0x04, 0x05, 0x02, 0x18, 0x08}}));
  load();
  // The status names the failing event, with placeholders in the angle brackets; no load has yet
  // succeeded, so Queue stays disabled.
  EXPECT_EQ(win.text(ids::kStatus), "FF_event() Error <1>,<?/?>");
  EXPECT_FALSE(win.isEnabled(ids::kQueue));
  EXPECT_TRUE(win.isEnabled(ids::kLoad));
}

TEST_F(LoadTest, DeviceSelectionIsKeptWhileTheDeviceCountStays) {
  write(Song({kNotes}));
  load();
  win.listSetCurSel(ids::kDevices, 2);  // the user picks "Port C"
  ctl.SetDevIndex(2);
  load();
  // With the same device count, both the list selection and the controller's device index survive
  // a reload, even when no row is selected.
  EXPECT_EQ(win.listCurSel(ids::kDevices), 2);
  EXPECT_EQ(ctl.GetDevIndex(), 2);

  win.listSetCurSel(ids::kDevices, -1);  // no line selected
  ctl.SetDevIndex(1);
  load();
  EXPECT_EQ(win.listCurSel(ids::kDevices), -1);
  EXPECT_EQ(ctl.GetDevIndex(), 1);

  win.listSetCurSel(ids::kDevices, 2);
  ctl.SetDevIndex(2);
  ctl.devices.push_back("Port D");  // a keyboard plugged in
  load();
  EXPECT_EQ(devices().size(), 4u);
  // A changed device count resets the list selection and the device index to the first row.
  EXPECT_EQ(win.listCurSel(ids::kDevices), 0);
  EXPECT_EQ(ctl.GetDevIndex(), 0);
}

TEST_F(LoadTest, NoDeviceLeavesLoadEnabledAndQueueAsItWas) {
  write(Song({kNotes}));
  ctl.devices.clear();
  load();
  EXPECT_EQ(win.text(ids::kStatus), "2 items loaded, SoNoteDen=0(0), MesuLen=0");
  EXPECT_EQ(win.listCount(ids::kDevices), 0);
  EXPECT_TRUE(win.isEnabled(ids::kLoad));
  // A first load with no device leaves Queue disabled. Once a load finds a device, Queue is
  // enabled, and a later load with no device does not disable it again.
  EXPECT_FALSE(win.isEnabled(ids::kQueue));

  ctl.devices = {"Port A"};
  load();
  EXPECT_TRUE(win.isEnabled(ids::kQueue));
  ctl.devices.clear();
  load();
  EXPECT_EQ(win.listCount(ids::kDevices), 0);
  EXPECT_TRUE(win.isEnabled(ids::kQueue));
  EXPECT_TRUE(win.isEnabled(ids::kLoad));
}

}  // namespace
