/*
 * Tests how Queue turns channel 10 marker notes into program changes, passed notes, stops and tags
 * for the Roland, Korg and Yamaha families. The fixture's song is 4/4 at 120 beats per minute, so
 * markers set one measure apart fall 2000 ms apart. Programs and Tags read back what the command
 * queued before the clock. The low three digits of a tag count the markers; on Yamaha, the section
 * plus one times 1000 is added.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/compile/CompileFixture.h"

namespace {

// Markers one measure (2000 ms) apart, from measure 0 on.
class MarkerTest : public CompileTest {
 protected:
  // A measure is 1920 ticks here (4 × 480), so the markers fall at 0, 2000, 4000 ms and so on.
  void Markers(std::initializer_list<int> keys) {
    long tick = 0;
    for (int key : keys) {
      Marker(tick, key);
      tick += 1920;
    }
  }
  std::vector<int> Programs() const {
    std::vector<int> out;
    // A non-program message is stored as its negated status, so a passed marker (0x99) reads as
    // -153 and cannot be mistaken for a program.
    for (const Msg& m : LineMsgs()) out.push_back(m.status == 0xC9 ? m.data1 : -m.status);
    return out;
  }
  std::vector<int32_t> Tags() const {
    std::vector<int32_t> out;
    for (const Msg& m : LineMsgs()) out.push_back(m.tag);
    return out;
  }
};

// Every key after a starting marker, for each family, with intro off.
TEST_F(MarkerTest, MarkerTableByFamily) {
  struct Case {
    int key;
    Msg roland, korg, yamaha;  // at 2000 ms, count 2
  };
  // Key 51 stops and keys 56 and 62 pass through on every family. The Yamaha tags carry sections:
  // key 52's 33002 is section 32, with 32 + 1 = 33 thousands, plus count 2.
  const Case cases[] = {
      {51, {0xFC, 0, 0, 2000, 2}, {0xFC, 0, 0, 2000, 2}, {0xFC, 0, 0, 2000, 2}},
      {52, {0xC9, 74, 0, 2000, 2}, {0xC9, 94, 0, 2000, 2}, {0xC9, 94, 0, 2000, 33002}},
      {53, {0xC9, 66, 0, 2000, 2}, {0xC9, 82, 0, 2000, 2}, {0xC9, 82, 0, 2000, 1002}},
      {54, {0xC9, 72, 0, 2000, 2}, {0xC9, 94, 0, 2000, 2}, {0xC9, 94, 0, 2000, 35002}},
      {55, {0xC9, 84, 0, 2000, 2}, {0xC9, 91, 0, 2000, 2}, {0xC9, 91, 0, 2000, 25002}},
      {56, {0x99, 56, 100, 2000, 2}, {0x99, 56, 100, 2000, 2}, {0x99, 56, 100, 2000, 2}},
      {57, {0xC9, 0, 0, 2000, 2}, {0xC9, 83, 0, 2000, 2}, {0xC9, 0, 0, 2000, 9002}},
      {58, {0xC9, 1, 0, 2000, 2}, {0xC9, 84, 0, 2000, 2}, {0xC9, 1, 0, 2000, 10002}},
      {59, {0xC9, 8, 0, 2000, 2}, {0xC9, 85, 0, 2000, 2}, {0xC9, 8, 0, 2000, 11002}},
      {60, {0xC9, 9, 0, 2000, 2}, {0xC9, 86, 0, 2000, 2}, {0xC9, 9, 0, 2000, 12002}},
      {62, {0x99, 62, 100, 2000, 2}, {0x99, 62, 100, 2000, 2}, {0x99, 62, 100, 2000, 2}},
  };
  // One state object serves all 33 brand-and-key cases, so the events, brand, intro and ending are
  // set again for each case.
  for (Brand brand : {Brand::Roland, Brand::Korg, Brand::Yamaha}) {
    for (const Case& c : cases) {
      state.events.clear();
      state.settings.brand = brand;
      state.settings.IntroOn = 0;
      SelectEnding(state.settings, 3);
      Markers({51, c.key});
      Queue();
      const Msg& want = brand == Brand::Roland ? c.roland
                        : brand == Brand::Korg ? c.korg
                                               : c.yamaha;
      // The leading 51 and the key under test give exactly two line messages.
      ASSERT_EQ(LineMsgs().size(), 2u);
      EXPECT_EQ(LineMsgs()[1], want) << "key " << c.key << " brand " << static_cast<int>(brand);
    }
  }
}

// The two 56 markers come before the start; they are counted as pre-start and passed through. The
// 57 that starts the song goes out as the Roland intro program 66, where the next test, with the
// intro off, gets main A's program 0.
TEST_F(MarkerTest, PreStartMarkersThenTheIntro) {
  state.settings.brand = Brand::Roland;
  Markers({56, 56, 57});
  Queue();
  EXPECT_EQ(state.compiler.PreStartCount, 2);
  EXPECT_EQ(
      LineMsgs(),
      (std::vector<Msg>{{0x99, 56, 100, 0, 1}, {0x99, 56, 100, 2000, 2}, {0xC9, 66, 0, 4000, 3}}));
}

TEST_F(MarkerTest, WithoutIntroTheStartingMarkerKeepsItsMessage) {
  state.settings.brand = Brand::Roland;
  state.settings.IntroOn = 0;
  Markers({56, 56, 57});
  Queue();
  EXPECT_EQ(LineMsgs().back(), (Msg{0xC9, 0, 0, 4000, 3}));
}

TEST_F(MarkerTest, IntroForKorgAndYamaha) {
  SelectIntro(state.settings, 3);  // Korg 82, Yamaha section 2
  state.settings.brand = Brand::Korg;
  Markers({57, 58});
  Queue();
  EXPECT_EQ(LineMsgs(), (std::vector<Msg>{{0xC9, 82, 0, 0, 1}, {0xC9, 84, 0, 2000, 2}}));

  // The same two markers are queued again. The Yamaha intro tag 3001 is section 2 (2 + 1 = 3
  // thousands) plus count 1.
  state.settings.brand = Brand::Yamaha;
  Queue();
  // Yamaha keeps the main's program and switches the intro section on.
  EXPECT_EQ(LineMsgs(), (std::vector<Msg>{{0xC9, 0, 0, 0, 3001}, {0xC9, 1, 0, 2000, 10002}}));
}

// A chosen ending (54) before the start produces a message of status 0 that carries only tag 1, so
// the program-change line at tick 0 is queued once. The 57 that follows is Korg's intro 80, at
// count 2.
TEST_F(MarkerTest, ChosenEndingBeforeTheStartOnlyCarriesItsTag) {
  state.settings.brand = Brand::Korg;
  Line(0, 1, 5, 0, 1);  // a message the carrier must not repeat
  Marker(0, 54);
  Marker(1920, 57);
  Queue();
  EXPECT_EQ(state.compiler.PreStartCount, 1);
  EXPECT_EQ(LineMsgs(),
            (std::vector<Msg>{{0xC0, 5, 0, 0, 0}, {0, 0, 0, 0, 1}, {0xC9, 80, 0, 2000, 2}}));
}

// Each Yamaha fill (61) keeps the current main's program and adds its own section: 17 after main A
// and 18 after main B. The ending takes program 92 and section 32 from the settings.
TEST_F(MarkerTest, YamahaSectionsInTheTags) {
  state.settings.brand = Brand::Yamaha;
  state.settings.EndingPc = 92;
  state.settings.EndingSection = 32;
  Markers({57, 61, 58, 61, 54});
  Queue();
  EXPECT_EQ(Programs(), (std::vector<int>{0, 0, 1, 1, 92}));
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1001, 17002, 10003, 18004, 33005}));
}

// The tags show that, with no main yet, the first fill gets section 24 and the next one section
// 16, main A's fill.
TEST_F(MarkerTest, YamahaFillBeforeAnyMainIsMainA) {
  state.settings.brand = Brand::Yamaha;
  state.settings.IntroOn = 0;
  Markers({61, 61, 60, 61});
  Queue();
  EXPECT_EQ(Programs(), (std::vector<int>{0, 0, 9, 9}));
  EXPECT_EQ(Tags(), (std::vector<int32_t>{25001, 17002, 12003, 20004}));
}

// The expected programs show consecutive fills alternating: 96 and 99 before any main, then 89 and
// 98 under main C. The tags stay plain counts.
TEST_F(MarkerTest, RolandFillsAlternateOnMainTwoAndThree) {
  state.settings.brand = Brand::Roland;
  state.settings.IntroOn = 0;
  Markers({61, 61, 61, 59, 61, 61});
  Queue();
  EXPECT_EQ(Programs(), (std::vector<int>{96, 99, 96, 8, 89, 98}));
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

// By the expected values, main A's two fills are both 88 and main D's both 97, and main B's fill
// is then 99.
TEST_F(MarkerTest, RolandMainChangesLeaveTheToggle) {
  state.settings.brand = Brand::Roland;
  state.settings.IntroOn = 0;
  Markers({61, 57, 61, 61, 60, 61, 61, 58, 61});
  Queue();
  EXPECT_EQ(Programs(), (std::vector<int>{96, 0, 88, 88, 9, 97, 97, 1, 99}));
}

// Without the Korg Fill check box, 61 passes through as a note. With it checked, the same events
// give program 88, and the fills under mains A, C and D become 87, 89 and 90.
TEST_F(MarkerTest, KorgFillFollowsTheCheckBox) {
  state.settings.brand = Brand::Korg;
  state.settings.IntroOn = 0;
  Markers({56, 61});
  Queue();
  EXPECT_EQ(LineMsgs().back(), (Msg{0x99, 61, 100, 2000, 2}));

  win.setCheck(ids::kKorgFill, true);
  Queue();
  EXPECT_EQ(LineMsgs().back(), (Msg{0xC9, 88, 0, 2000, 2}));

  state.events.clear();
  Markers({57, 61, 59, 61, 60, 61});
  Queue();
  EXPECT_EQ(Programs(), (std::vector<int>{83, 87, 85, 89, 86, 90}));
}

// A velocity-0 note on channel 10 still counts as a marker (main A, program 0). The kind-4 line on
// channel 10 is queued as a plain 0x89 with tag 0.
TEST_F(MarkerTest, VelocityZeroNoteOnIsAMarker) {
  state.settings.brand = Brand::Roland;
  state.settings.IntroOn = 0;
  Marker(0, 57, 0);
  Line(0, 4, 50, 0, 10);  // drum note offs are never markers
  Queue();
  EXPECT_EQ(Status(), "Ready");
  EXPECT_EQ(LineMsgs(), (std::vector<Msg>{{0xC9, 0, 0, 0, 1}, {0x89, 50, 0, 0, 0}}));
}

// All 18 intro markers are queued, but StartPos keeps only the indices 0..15.
TEST_F(MarkerTest, StartPositionsKeepTheFirstSixteenIntros) {
  state.settings.brand = Brand::Korg;
  for (int i = 0; i < 18; ++i) Marker(i * 1920L, 53);
  Queue();
  EXPECT_EQ(Status(), "Ready");
  EXPECT_EQ(LineMsgs().size(), 18u);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 16; ++i) expected.push_back(i);
  EXPECT_EQ(state.compiler.StartPos, expected);
}

// With 520 markers the command stops with error 03 after 499 messages. The last tag is main B's
// section 9, (9 + 1) × 1000 + 499 = 10499. No clock is queued.
TEST_F(MarkerTest, FiveHundredthMarkerEndsTheCommand) {
  state.settings.brand = Brand::Yamaha;
  for (int i = 0; i < 520; ++i) Marker(i * 10L, 58);
  Queue();
  EXPECT_EQ(Status(), "Error 03: MsTagCount >= MsTagMaxCn");
  EXPECT_EQ(ctl.queued.size(), 499u);
  EXPECT_EQ(ctl.queued.back().tag, 10499);
  EXPECT_TRUE(WithStatus(0xF8).empty());
}

}  // namespace
