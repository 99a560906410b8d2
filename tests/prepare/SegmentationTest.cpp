// The phrase rules the suggestion adds to the evidence: where a phrase ends
// (a held last note, or one struck on the downbeat with the next phrase led
// into) and where the eight-measure phrase grid places a start.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prepare/structure/Segmentation.h"

namespace {

using prep::MeasureFeatures;

// 4 beats of 4 slots. The tune's slots start a beat before the bar line:
// slots 0-3 lead into the measure, 4-7 are its first beat.
constexpr int kSlots = 16, kBeats = 4;

MeasureFeatures Tune(std::vector<int> slots, float time) {
  MeasureFeatures m;
  for (int s : slots) m.melody.push_back(static_cast<uint16_t>(s * 128 + 60));
  m.melodyTime = time;
  return m;
}

TEST(Segmentation, TuneHoldsWhereThePhraseBeforeIsPlayedOut) {
  const MeasureFeatures pickup = Tune({2}, 0.8f), noPickup = Tune({6}, 0.8f);
  struct Case {
    const char* what;
    MeasureFeatures m;
    const MeasureFeatures* next;
    bool holds;
  } cases[] = {
      {"a note held over the bar line", Tune({1}, 0.8f), nullptr, true},
      {"a held note that stops early", Tune({1}, 0.3f), nullptr, false},
      {"struck on the downbeat, next phrase led into", Tune({5}, 0.6f), &pickup, true},
      {"struck on the downbeat, no measure after it", Tune({5}, 0.6f), nullptr, false},
      {"struck on the downbeat, the next starts on its beat", Tune({5}, 0.6f), &noPickup, false},
      {"struck on the downbeat and short", Tune({5}, 0.2f), &pickup, false},
      {"a tune still moving on the second beat", Tune({5, 9}, 0.9f), &pickup, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prep::TuneHolds(c.m, c.next, kSlots, kBeats), c.holds) << c.what;
}

TEST(Segmentation, PhraseGridFillsEveryEighthMeasureAwayFromChosenStarts) {
  struct Case {
    std::vector<int> chosen;
    int begin, end;
    std::vector<int> grid;
  } cases[] = {
      {{}, 0, 32, {8, 16, 24}},
      {{9}, 0, 32, {16, 24}},  // a start a measure off stands for the grid's
      {{14, 26}, 0, 32, {8}},  // two off too
      {{}, 4, 13, {}},         // too short for a phrase to begin in it
      {{}, 0, 18, {8, 16}},    // a start two measures before the end
      {{}, 0, 17, {8}},        // but not one
  };
  for (const Case& c : cases)
    EXPECT_EQ(prep::PhraseGrid(c.chosen, c.begin, c.end), c.grid) << c.begin << ".." << c.end;
}

}  // namespace
