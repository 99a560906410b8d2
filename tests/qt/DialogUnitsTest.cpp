/*
 * Checks MulDiv's rounding and how a dialog rectangle turns into pixels. The width and x use a
 * quarter of the cell width, while the height and y use an eighth of the cell height.
 */
#include <gtest/gtest.h>

#include "platform/qt/DialogUnits.h"

namespace {

// For example, 137 * 15 / 8 is 256.875, which gives 257, and -3.5 rounds away from zero to -4. A
// zero divisor gives -1.
TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {243, 8, 4, 486},
      {137, 15, 8, 257},                 // 256.875
      {3, 7, 4, 5},                      // 5.25
      {2, 7, 4, 4},                      // 3.5
      {-2, 7, 4, -4},                    // -3.5
      {1, 15, 8, 2},                     // 1.875
      {100000, 100000, 100000, 100000},  // the product needs 64 bits
      {5, 3, -2, -8},                    // -7.5
  };
  for (const Case& k : cases)
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << '*' << k.b << '/' << k.c;
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(DialogRectToPixels, ConvertsEachCoordinateOnItsOwn) {
  // An 8 x 15 cell: the template's own face at 96 dpi.
  const BaseUnits cell{8, 15};
  EXPECT_EQ(DialogRectToPixels(cell, 0, 0, 243, 137), QRect(0, 0, 486, 257));
  // The "Fx" field: 102, 83, 10, 12 -> y 155.625 and height 22.5 round up.
  EXPECT_EQ(DialogRectToPixels(cell, 102, 83, 10, 12), QRect(204, 156, 20, 23));
  // With the narrow cell, 7 * 7 / 4 = 12.25 gives 12, 6 * 17 / 8 = 12.75 gives 13, and 229 * 7 / 4
  // = 400.75 gives 401.
  const BaseUnits narrow{7, 17};
  EXPECT_EQ(DialogRectToPixels(narrow, 7, 6, 229, 14), QRect(12, 13, 401, 30));
}

}  // namespace
