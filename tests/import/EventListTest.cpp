/*
 * Tests the fixed-width event text line and the list that keeps such lines sorted. FormatEventLine
 * is checked against a printf layout of zero-padded tick, kind, two three-digit values and a
 * two-digit channel, each field closed by a separator. EventList takes lines as text through add
 * or as values through addEvent, and must read back in plain text order with repeats kept, however
 * many adds come between reads. Views returned by line must stay valid while later reads go on,
 * indices outside the list give empty text, and clear empties it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "import/EventLine.h"
#include "import/EventList.h"

namespace {

// Copies every line in index order into owned strings, so comparisons do not depend on the views
// that line returns.
std::vector<std::string> Lines(const EventList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.emplace_back(list.line(i));
  return out;
}

// FormatEventLine returns the count of characters written, so the string is built from that many
// characters of the buffer; the widest tick, INT_MIN, makes a 25-character line, which fits in 32.
std::string Line(int32_t tick, int kind, int v1, int v2, int ch) {
  char text[32];
  return {text, FormatEventLine(text, tick, kind, v1, v2, ch)};
}

TEST(EventLine, WritesWhatTheFormatWrites) {
  struct Case {
    int32_t tick;
    int kind, v1, v2, ch;
  };
  // The cases include ticks past six digits (1,000,000 prints all seven digits and is not cut),
  // negative ticks (-1 becomes "-00001", padded after the sign), both int32 limits, values up to
  // 255 and channels 0 to 16.
  const Case cases[] = {{0, 5, 120, 0, 0},          {1920, 3, 60, 100, 10},   {0, 1, 5, 0, 1},
                        {999'999, 4, 127, 127, 16}, {1'000'000, 3, 60, 1, 1}, {-1, 0, 64, 127, 2},
                        {INT_MIN, 2, 255, 255, 16}, {INT_MAX, 3, 0, 0, 1}};
  for (const Case& c : cases) {
    char want[64];
    // The tick is widened to long so that %06ld prints it the same whatever type int32_t is.
    std::snprintf(want, sizeof want, "%06ld:%d:%03d;%03d;%02d;", static_cast<long>(c.tick), c.kind,
                  c.v1, c.v2, c.ch);
    EXPECT_EQ(Line(c.tick, c.kind, c.v1, c.v2, c.ch), want);
  }
  // Two literal lines pin the layout without relying on snprintf.
  EXPECT_EQ(Line(1920, 3, 60, 100, 10), "001920:3:060;100;10;");
  EXPECT_EQ(Line(0, 5, 120, 0, 0), "000000:5:120;000;00;");
}

// With fixed widths, text order equals order by tick, then kind, v1, v2 and channel: at tick 480,
// kind 0 comes before 1 and 3, and key 059 on channel 16 comes before key 060 on channel 1 because
// v1 is compared before the channel.
TEST(EventList, OrdersByTickKindValuesChannelAndKeepsRepeats) {
  EventList list;
  // In file order; the list must give text order.
  for (const char* l : {"000960:4:064;064;02;", "000960:3:064;090;02;", "000480:5:120;000;00;",
                        "000480:3:060;100;01;", "000480:3:060;100;01;", "000480:1:005;000;01;",
                        "000480:0:000;001;01;", "000480:3:060;000;01;", "000480:3:059;127;16;",
                        "000000:2:000;064;03;"}) {
    list.add(l);
  }
  // The exact repeat of "000480:3:060;100;01;" is counted twice: ten lines in, ten out.
  EXPECT_EQ(list.count(), 10);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             "000000:2:000;064;03;", "000480:0:000;001;01;", "000480:1:005;000;01;",
                             "000480:3:059;127;16;", "000480:3:060;000;01;", "000480:3:060;100;01;",
                             "000480:3:060;100;01;", "000480:5:120;000;00;", "000960:3:064;090;02;",
                             "000960:4:064;064;02;"}));
}

// Many random lines, some of them outside the regular layout, some repeated,
// added as text or as values: the list must equal the plain text sort.
TEST(EventList, MatchesTextSortOfRandomLines) {
  // A fixed seed makes every run add the same lines.
  std::mt19937 rng(7);
  for (bool withOthers : {false, true}) {
    EventList list;
    std::vector<std::string> want;
    for (int i = 0; i < 20'000; ++i) {
      auto tick = static_cast<int32_t>(rng() % 1'000'000);
      // In the second pass every 97th line gets a seven-digit or a negative tick, which breaks the
      // fixed width; text order then differs from numeric order, and the list must still follow
      // text order.
      if (withOthers && i % 97 == 0) {
        tick = (i % 2) ? 1'000'000 + static_cast<int32_t>(rng() % 5'000'000)
                       : -static_cast<int32_t>(rng() % 50);
      }
      const int kind = static_cast<int>(rng() % 6), v1 = static_cast<int>(rng() % 256),
                v2 = static_cast<int>(rng() % 256), ch = static_cast<int>(rng() % 17);
      // Every tenth line repeats an earlier one picked at random; of the rest, even lines go in as
      // text and odd ones as values, so add and addEvent must produce identical text.
      if (i % 10 == 0 && !want.empty()) {  // a repeat
        want.push_back(want[rng() % want.size()]);
        list.add(want.back());
      } else if (i % 2 == 0) {
        want.push_back(Line(tick, kind, v1, v2, ch));
        list.add(want.back());
      } else {
        want.push_back(Line(tick, kind, v1, v2, ch));
        list.addEvent(tick, kind, v1, v2, ch);
      }
    }
    if (withOthers) {
      // Text with no event layout at all is still kept and sorted with the rest.
      list.add("not a line");
      want.emplace_back("not a line");
    }
    // std::sort on std::string gives byte-wise text order, the order the list must match.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(list.count(), static_cast<int>(want.size()));
    // Read from the end first and out of order, every view held: each stays
    // valid and right while later reads write more of the text.
    std::vector<std::string_view> views(want.size());
    // Every third index is read first, from the end down, and its view kept; the next loop fills
    // the gaps upwards, and the earlier views must still hold the same text afterwards.
    for (int i = list.count() - 1; i >= 0; i -= 3)
      views[static_cast<std::size_t>(i)] = list.line(i);
    for (int i = 0; i < list.count(); ++i) {
      if (views[static_cast<std::size_t>(i)].empty())
        views[static_cast<std::size_t>(i)] = list.line(i);
    }
    EXPECT_TRUE(std::equal(views.begin(), views.end(), want.begin(), want.end()))
        << "withOthers=" << withOthers;
    EXPECT_EQ(Lines(list), want) << "withOthers=" << withOthers;
  }
}

// Reads between adds: a line added after a read must still take its sorted place.
TEST(EventList, SortsAgainAfterMoreLinesAndClears) {
  EventList list;
  list.add("000480:3:060;100;01;");
  EXPECT_EQ(list.line(0), "000480:3:060;100;01;");
  list.add("000000:3:060;100;01;");
  EXPECT_EQ(list.line(0), "000000:3:060;100;01;");
  EXPECT_EQ(list.line(1), "000480:3:060;100;01;");
  // An index equal to count, or a negative one, gives empty text rather than failing.
  EXPECT_EQ(list.line(2), "");
  EXPECT_EQ(list.line(-1), "");
  // As text, '-' sorts before '0', so the negative tick from addEvent comes first.
  list.add("1000000:3:060;100;01;");  // sorts before "2..." as text
  list.addEvent(-5, 4, 60, 0, 1);
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{"-00005:4:060;000;01;", "000000:3:060;100;01;",
                                      "000480:3:060;100;01;", "1000000:3:060;100;01;"}));
  // At the same tick, velocity 099 sorts before 100, so this line lands at index 2.
  list.addEvent(480, 3, 60, 99, 1);
  EXPECT_EQ(list.line(2), "000480:3:060;099;01;");
  EXPECT_EQ(list.count(), 5);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.line(0), "");
  // A 40-character line is kept cut to kMaxLine characters.
  list.add(std::string(40, '9'));  // cut at the longest line kept
  EXPECT_EQ(list.line(0), std::string(EventList::kMaxLine, '9'));
}

}  // namespace
