#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/DialogWindow.h"

// The sorted event list: lines in ascending text order, repeated lines kept.
// Lines are appended as they are read and put in order lazily, on the first
// read after a change, so a load of many lines costs one sort.
class EventList : public ListSource {
 public:
  static constexpr std::size_t kMaxLine = 30;

  void clear();
  void add(std::string_view line);  // longer lines are cut at kMaxLine
  int count() const override;
  std::string_view line(int index) const override;

 private:
  struct Line {
    uint8_t len;
    char text[kMaxLine + 1];
    std::string_view view() const { return {text, len}; }
  };
  void sortIfNeeded() const;

  mutable std::vector<Line> lines_;
  mutable bool sorted_ = true;
};
