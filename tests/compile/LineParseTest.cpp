/*
 * Tests three compile helpers on their own: the parser that splits an event line into tick, kind,
 * two values and channel; the table that turns a line kind and channel into a MIDI status; and the
 * tempo tag, which places a tempo against the song's first tempo. Each test walks a table of cases
 * and names the failing input.
 */
#include <gtest/gtest.h>

#include "compile/EventLineParser.h"
#include "compile/StatusTable.h"
#include "compile/TempoTag.h"

namespace {

// The cases show the widths: a tick of up to six characters, sign included, values of up to three
// digits, leading spaces and signs read, and the channel's closing semicolon and anything after it
// optional. A value of 130 parses, so the parser does not check the MIDI range.
TEST(EventLineParser, ReadsTheFieldsWithTheirWidths) {
  struct Case {
    const char* line;
    bool ok;
    EventLineFields f;
  };
  const Case cases[] = {
      {"000480:3:060;100;01;", true, {480, 3, 60, 100, 1}},
      {"000480:3:060;100;1", true, {480, 3, 60, 100, 1}},
      {" 00480:+3: 60;-01;10", true, {480, 3, 60, -1, 10}},
      {"-00010:4:060;000;16;x", true, {-10, 4, 60, 0, 16}},
      {"999999:12:1;2;3", true, {999999, 12, 1, 2, 3}},
      {"000000:5:130;000;01;", true, {0, 5, 130, 0, 1}},
      {"1000000:3:060;100;01;", false, {}},  // 7-digit tick
      {"000480:3:1234;100;01;", false, {}},  // value wider than 3
      {"000480:3:060;100;", false, {}},      // no channel
      {"000480 :3:060;100;01;", false, {}},  // literal must follow at once
      {"000480:3:060:100;01;", false, {}},
      {"000480:3:-;100;01;", false, {}},  // a sign without digits
      {"abcdef:3:060;100;01;", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    EventLineFields f;
    EXPECT_EQ(ParseEventLine(c.line, f), c.ok) << c.line;
    // A failed parse's fields are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(f.tick, c.f.tick) << c.line;
    EXPECT_EQ(f.kind, c.f.kind) << c.line;
    EXPECT_EQ(f.value1, c.f.value1) << c.line;
    EXPECT_EQ(f.value2, c.f.value2) << c.line;
    EXPECT_EQ(f.channel, c.f.channel) << c.line;
  }
}

TEST(StatusTable, BaseOfTheKindPlusChannel) {
  struct Case {
    int kind, channel;
    int status;
  };
  // The status is the kind's base plus the channel less one: kind 3 on channel 10 is 0x90 + 9 =
  // 0x99. Kind 5 gives 0xFF on any channel, as channel 7 shows.
  for (const Case& c : {Case{0, 1, 0xB0}, Case{1, 16, 0xCF}, Case{2, 3, 0xE2}, Case{3, 10, 0x99},
                        Case{4, 10, 0x89}, Case{4, 1, 0x80}, Case{5, 7, 0xFF}}) {
    ASSERT_TRUE(StatusForLine(c.kind, c.channel).has_value());
    EXPECT_EQ(*StatusForLine(c.kind, c.channel), c.status) << c.kind << "/" << c.channel;
  }
  EXPECT_FALSE(StatusForLine(6, 1).has_value());
  EXPECT_FALSE(StatusForLine(-1, 1).has_value());
}

TEST(TempoTag, PercentOfTheFirstTempoClamped) {
  struct Case {
    int bpm, first, tag;
  };
  // The tag is 700 plus the percent rise, or less twice the percent fall, truncated and clamped to
  // 600..800. For example, 110 against 120 falls 8.33%, and 700 - 16 = 684; 130 rises 8.33%,
  // giving 708; a first tempo of 0 gives 800.
  const Case cases[] = {
      {130, 120, 708},
      {110, 120, 684},
      {90, 120, 650},
      {60, 120, 600},
      {50, 120, 600},
      {240, 120, 800},
      {300, 120, 800},
      {99, 100, 698},
      {101, 100, 701},
      {120, 120, 700},
      // Huge rises clamp at +100 rather than wrapping through 16 bits.
      {999, 3, 800},
      {5, 0, 800},
      {0, 1, 600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TempoTagFor(c.bpm, static_cast<int16_t>(c.first)), c.tag) << c.bpm << "/" << c.first;
}

}  // namespace
