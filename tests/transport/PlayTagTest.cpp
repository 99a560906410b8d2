#include <gtest/gtest.h>

#include "transport/PlayTag.h"

namespace {

// What the compiler writes into a tag, the tag handler reads back, at the
// ends of each field's range.
TEST(PlayTag, DecodesWhatItEncodes) {
  struct Case {
    int32_t tag;
    playtag::Decoded want;
  };
  const Case cases[] = {
      {playtag::Marker(1, -1), {1, -1, false, 0}}, {playtag::Marker(499, -1), {499, -1, false, 0}},
      {playtag::Marker(2, 0), {2, 0, false, 0}},   {playtag::Marker(499, 30), {499, 30, false, 0}},
      {playtag::Tempo(0), {700, -1, true, 0}},     {playtag::Tempo(-100), {600, -1, true, -100}},
      {playtag::Tempo(100), {800, -1, true, 100}}, {0, {0, -1, false, 0}},
  };
  for (const Case& c : cases) {
    const playtag::Decoded d = playtag::Decode(c.tag);
    EXPECT_EQ(d.count, c.want.count) << c.tag;
    EXPECT_EQ(d.section, c.want.section) << c.tag;
    EXPECT_EQ(d.tempo, c.want.tempo) << c.tag;
    EXPECT_EQ(d.tempoPercent, c.want.tempoPercent) << c.tag;
  }
  // The numbers the schedule carries.
  EXPECT_EQ(playtag::Marker(2, 32), 33002);
  EXPECT_EQ(playtag::Tempo(-25), 675);
}

}  // namespace
