#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/DialogWindow.h"

// The sorted event list: lines in ascending text order, repeated lines kept.
// Lines are appended as they are read and put in order lazily, on the first
// read after a change, so a load of many lines costs one sort.
//
// A line of the regular 20-character layout ("TTTTTT:K:AAA;BBB;CC;", digits
// in every field) is held as its 20 bytes, nothing more. Its text order is the
// order of the numbers in its fields, so such lines are sorted by a radix sort
// of a packed key. Any other line (a tick beyond six digits, a negative tick,
// text of another shape) is kept whole on the side and sorted by its text.
class EventList : public ListSource {
 public:
  static constexpr std::size_t kMaxLine = 30;
  static constexpr std::size_t kLineLen = 20;

  void clear();
  void add(std::string_view line);  // longer lines are cut at kMaxLine
  int count() const override;
  std::string_view line(int index) const override;

  // Bytes held for the lines (capacity included), for the benchmarks.
  std::size_t memoryBytes() const;

 private:
  struct Rec {
    char text[kLineLen];  // a regular line; or '\0' then the index of an other line
  };
  static bool isRegular(std::string_view line);
  std::string_view view(const Rec& r) const;
  void sortIfNeeded() const;
  void radixSort() const;
  void textSort() const;

  mutable std::vector<Rec> lines_;
  std::vector<std::string> others_;  // lines outside the regular layout
  mutable bool sorted_ = true;
};
