#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prep {

// A time signature as the file writes it: numerator and the denominator's
// power of two.
struct Meter {
  int numerator = 4;
  int denominatorPower = 2;

  int denominator() const { return 1 << denominatorPower; }
  std::string text() const;  // "4/4"
  // Quarter notes per measure the player counts: 2, 3 or 4 for 2/4, 3/4,
  // 4/4 and 6/8, the meters Volbren writes; 0 for any other meter.
  int quartersPerMeasure() const;
  bool playable() const { return quartersPerMeasure() != 0; }
  // The true length of one measure in quarter notes: 6 for 6/4 and 12/8,
  // 2.5 for 5/8. A meter no file means (a numerator of 0, a denominator
  // finer than a 64th) counts as 4/4.
  double quarters() const;
  // Counted in dotted beats: 6/8, 9/8, 12/8.
  bool compound() const { return denominatorPower == 3 && numerator >= 6 && numerator % 3 == 0; }
  bool operator==(const Meter&) const = default;
};

// "2/4", "3/4", "4/4" or "6/8"; nothing for any other text.
std::optional<Meter> ParseMeter(std::string_view text);

// A meter Volbren writes, and how many of its measures make one measure of
// the song's meter.
struct WrittenFit {
  Meter meter;
  int per = 1;
};

// The written meters whose whole measures fill one measure of `m`, best
// first: 6/4 as two of 3/4 (or three of 2/4), 12/8 as two of 6/8, 4/4 as
// itself. None for 5/4 or 7/8.
std::vector<WrittenFit> WrittenFits(const Meter& m);

// "each measure of 6/4 as two of 3/4 (--meter 2/4 writes three)": how a
// meter is written for the keyboard; empty where nothing fits.
std::string WrittenAdvice(const Meter& m);

}  // namespace prep
