/*
 * Feeds tags to the dialog through the recording control's FireTag and checks how HandleTagPlayed
 * splits each one. Tempo codes set the control's tempo offset and the status text. Marker counts
 * fill the count field and may click. Section codes switch sections on and off through the
 * recording long-message output. YamahaPlaying readies the dialog with the section-switching
 * brand, a stored PrevSection and a .0. count, so a field left untouched can be seen. On and Off
 * build the expected 7-byte messages with the section in byte 4.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "tests/transport/DialogFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes On(uint8_t ss) {
  return {0xF0, 0x43, 0x7E, 0x00, ss, 0x7F, 0xF7};
}
Bytes Off(uint8_t ss) {
  return {0xF0, 0x43, 0x7E, 0x00, ss, 0x00, 0xF7};
}

// Records how many section-control messages had gone out when it clicked.
struct OrderClicker : LeftClicker {
  const RecordingLongOut* out = nullptr;
  std::vector<std::size_t> sentAtClick;
  // Reading out->sent at click time shows whether both switch messages had already gone out.
  void ClickLeft() override { sentAtClick.push_back(out->sent.size()); }
};

struct TagHandler : TransportDialog {
  void YamahaPlaying(int16_t prevSection) {
    UseYamaha();
    MakeReady();
    state.transport.PrevSection = prevSection;
    win.setText(ids::kCount, ".0.");
  }
};

struct TempoCase {
  int32_t tag;
  const char* status;
  int16_t tempoOfs;
};

TEST_F(TagHandler, TempoTagsSetTheOffsetAndShowIt) {
  SetClick(true);
  // Counts 500 to 999 are tempo codes and the offset is tag minus 700: 650 gives -50 and status
  // <-050>, three digits with a sign, except 700, which shows <Normal>.
  for (const TempoCase& c : {TempoCase{700, "<Normal>", 0}, TempoCase{650, "<-050>", -50},
                             TempoCase{800, "<+100>", 100}, TempoCase{720, "<+020>", 20},
                             TempoCase{699, "<-001>", -1}, TempoCase{600, "<-100>", -100}}) {
    // Setting 012 before each tag shows that a tempo tag never writes the count field.
    win.setText(ids::kCount, "012");
    ctl.FireTag(c.tag);
    EXPECT_EQ(win.text(ids::kStatus), c.status) << c.tag;
    ASSERT_FALSE(ctl.tempoOfs.empty());
    EXPECT_EQ(ctl.tempoOfs.back(), c.tempoOfs) << c.tag;
    EXPECT_EQ(win.text(ids::kCount), "012") << "a tempo tag leaves the count field";
  }
  EXPECT_EQ(clicker.clicks, 0) << "tempo tags never click";
}

TEST_F(TagHandler, MarkerTagsShowTheCountAndLeaveTempoAndStatus) {
  win.setText(ids::kStatus, "...");
  // The count is the tag modulo 1000, padded to three digits: 9005 shows 005, its 9 being the
  // section code.
  for (auto [tag, shown] : std::vector<std::pair<int32_t, std::string>>{
           {1, "001"}, {12, "012"}, {499, "499"}, {9005, "005"}}) {
    ctl.FireTag(tag);
    EXPECT_EQ(win.text(ids::kCount), shown);
  }
  EXPECT_EQ(win.text(ids::kStatus), "...");
  EXPECT_TRUE(ctl.tempoOfs.empty());
}

TEST_F(TagHandler, ClicksFromTheFifthMarkerWhenClickIsSet) {
  struct Case {
    bool clickOn;
    int32_t tag;
    int clicks;
  };
  // A click needs ClickOn and a count above 4: counts 4 and 1 stay silent, while 5 and 9005 click
  // once.
  for (const Case& c : {Case{true, 4, 0}, Case{true, 5, 1}, Case{true, 9005, 1}, Case{true, 1, 0},
                        Case{false, 5, 0}, Case{false, 9012, 0}}) {
    SetClick(c.clickOn);
    clicker.clicks = 0;
    ctl.FireTag(c.tag);
    EXPECT_EQ(clicker.clicks, c.clicks) << "click " << c.clickOn << " tag " << c.tag;
  }
}

TEST_F(TagHandler, YamahaSwitchesTheNewSectionOn) {
  YamahaPlaying(-1);
  // 9005 has section code 9, so section 8 goes on and PrevSection becomes 8; with -1 before,
  // nothing goes off first.
  ctl.FireTag(9005);
  EXPECT_EQ(win.text(ids::kCount), "005");
  EXPECT_EQ(longOut.sent, std::vector<Bytes>{On(8)});
  EXPECT_EQ(longOut.handles, std::vector<int32_t>{ctl.handle});
  EXPECT_EQ(state.transport.PrevSection, 8);
}

TEST_F(TagHandler, YamahaSwitchesTheOldSectionOffBeforeTheNewOneOnThenClicks) {
  OrderClicker order;
  order.out = &longOut;
  DialogContext& ctx = dlg.context();
  // A second dialog on the same window, control and state, but with OrderClicker, gets the events,
  // since its constructor makes it the control's sink.
  DialogContext withOrder{ctx.win, ctx.ctl, ctx.state, ctx.longOut, order};
  CVolbrenDlg ordered{withOrder};  // takes the control's events from here on
  YamahaPlaying(8);
  state.settings.ClickOn = 1;

  // 17012: count 12 clicks, and section code 17 switches 8 off, then 16 on; the click sees two
  // messages sent.
  ctl.FireTag(17012);
  EXPECT_EQ(longOut.sent, (std::vector<Bytes>{Off(8), On(16)}));
  EXPECT_EQ(state.transport.PrevSection, 16);
  EXPECT_EQ(order.sentAtClick, std::vector<std::size_t>{2}) << "the click follows the switches";
}

TEST_F(TagHandler, YamahaTempoTagSwitchesTheSectionOffWithoutCountOrClick) {
  YamahaPlaying(8);
  SetClick(true);
  // 720 is a tempo code with no section part, so the held section 8 still goes off, but the count
  // field and the click are left alone.
  ctl.FireTag(720);
  EXPECT_EQ(win.text(ids::kStatus), "<+020>");
  EXPECT_EQ(longOut.sent, std::vector<Bytes>{Off(8)});
  EXPECT_EQ(state.transport.PrevSection, -1);
  EXPECT_EQ(win.text(ids::kCount), ".0.");
  EXPECT_EQ(clicker.clicks, 0);
}

TEST_F(TagHandler, FirstMarkerForgetsTheSectionWithoutSwitchingItOff) {
  YamahaPlaying(8);
  // Count 1 resets PrevSection to -1 before the switch step, so section 8 never gets an Off
  // message.
  ctl.FireTag(1);
  EXPECT_TRUE(longOut.sent.empty());
  EXPECT_EQ(win.text(ids::kCount), "001");
  EXPECT_EQ(state.transport.PrevSection, -1);

  state.transport.PrevSection = 8;
  ctl.FireTag(1001);  // first marker that carries section 0
  // PrevSection was forced back to 8, yet only On(0) goes out, because the first-marker reset
  // comes before the switch step.
  EXPECT_EQ(longOut.sent, std::vector<Bytes>{On(0)});
  EXPECT_EQ(state.transport.PrevSection, 0);
}

TEST_F(TagHandler, SectionsAreTrackedWhenNothingCanBeSent) {
  struct Case {
    const char* what;
    Brand brand;
    bool device;
  };
  // With no handle or another brand, 17012 still records section 16 and tag 13 clears it, while
  // nothing is prepared or sent.
  for (const Case& c : {Case{"Yamaha without a device handle", Brand::Yamaha, false},
                        Case{"Roland", Brand::Roland, true}, Case{"Korg", Brand::Korg, true}}) {
    state.settings.brand = c.brand;
    // A handle of 0 means no long-message device is open.
    state.transport.OutDevHandle = c.device ? ctl.handle : 0;
    state.transport.PrevSection = 8;
    longOut.sent.clear();

    ctl.FireTag(17012);
    EXPECT_EQ(state.transport.PrevSection, 16) << c.what;
    ctl.FireTag(13);
    EXPECT_EQ(state.transport.PrevSection, -1) << c.what;
    EXPECT_TRUE(longOut.sent.empty()) << c.what;
    EXPECT_EQ(longOut.prepares, 0) << c.what;
  }
}

// The tag is split by truncating division, so a negative tag keeps a
// negative count and section code, and the section code is held in 16 bits.
TEST_F(TagHandler, DecodesSignedTagsByTruncatingDivision) {
  struct Case {
    int32_t tag;
    const char* countField;  // ".0." when the field is left alone
    std::vector<int16_t> tempoOfs;
    std::vector<Bytes> sent;
    int16_t prevAfter;
    int clicks;
  };
  YamahaPlaying(-1);
  SetClick(true);
  // -5 gives count -5, shown -05, and code 0. -9005 gives count -5 and code -9, so no section.
  // -1301 gives count -301, and -301/500 is 0, so it is no tempo code. 1500 has tempo count 500,
  // giving -200, and code 1 turns section 0 on. 65537 as int16_t is 1. 32768 wraps to -32768, so
  // there is no section, yet count 5 clicks.
  for (const Case& c : {Case{-5, "-05", {}, {}, -1, 0}, Case{-9005, "-05", {}, {}, -1, 0},
                        Case{-1301, "-301", {}, {}, -1, 0},  // not tempo code 699
                        Case{1500, ".0.", {-200}, {On(0)}, 0, 0},
                        Case{65537005, "005", {}, {On(0)}, 0, 1},  // section code 1
                        Case{32768005, "005", {}, {}, -1, 1}}) {   // section code -32768
    // Each case starts with no held section, a .0. count and empty logs.
    state.transport.PrevSection = -1;
    win.setText(ids::kCount, ".0.");
    longOut.sent.clear();
    ctl.tempoOfs.clear();
    clicker.clicks = 0;

    ctl.FireTag(c.tag);
    EXPECT_EQ(win.text(ids::kCount), c.countField) << c.tag;
    EXPECT_EQ(ctl.tempoOfs, c.tempoOfs) << c.tag;
    EXPECT_EQ(longOut.sent, c.sent) << c.tag;
    EXPECT_EQ(state.transport.PrevSection, c.prevAfter) << c.tag;
    EXPECT_EQ(clicker.clicks, c.clicks) << c.tag;
  }
}

// A run of a Yamaha song as the control plays it: every section is held from
// its marker to the next tag of any kind.
TEST_F(TagHandler, YamahaRunHoldsEachSectionUntilTheNextTag) {
  YamahaPlaying(-1);
  // 1001 turns 0 on, 2 turns it off, 9003 turns 8 on, tempo 710 turns it off, 10004 turns 9 on,
  // and 33005 turns 9 off and 32 on, which stays held.
  for (int32_t tag : {1001, 2, 9003, 710, 10004, 33005}) ctl.FireTag(tag);
  EXPECT_EQ(longOut.sent,
            (std::vector<Bytes>{On(0), Off(0), On(8), Off(8), On(9), Off(9), On(32)}));
  EXPECT_EQ(state.transport.PrevSection, 32);
  // Every header that was prepared was unprepared again.
  EXPECT_EQ(longOut.prepares, longOut.unprepares);
}

}  // namespace
