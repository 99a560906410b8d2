#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/BigBuffer.h"
#include "import/ListSource.h"

// The sorted event list: lines in ascending text order, repeated lines kept.
// Lines are collected as they are read and put in order lazily, on the first
// read after a change, so a load of many lines costs one sort.
//
// A line of the regular 20-character layout ("TTTTTT:K:AAA;BBB;CC;", digits
// in every field) is collected as a packed number of its fields: for such
// lines the text order is the order of these numbers, so they are sorted by a
// radix sort. Their text (20 bytes each) is written in blocks of lines on the
// first read of a line in the block: a list that shows a few lines of a
// million writes a few blocks. Any other line (a tick beyond six digits, a
// negative tick, text of another shape) is kept whole on the side and merged
// in by its text; then every block is written at once.
class EventList : public ListSource {
 public:
  static constexpr std::size_t kMaxLine = 30;
  static constexpr std::size_t kLineLen = 20;

  void clear();
  void add(std::string_view line);  // longer lines are cut at kMaxLine
  // Adds the line "%06ld:%d:%03d;%03d;%02d;" of these values without
  // formatting it first.
  void addEvent(int32_t tick, int kind, int v1, int v2, int channel);
  void reserve(std::size_t lines);  // a hint before many adds
  int count() const override;
  std::string_view line(int index) const override;

 private:
  void sortIfNeeded() const;

  using Keys = std::vector<uint64_t, bigbuffer::Allocator<uint64_t>>;
  static constexpr std::size_t kBlockLines = 1024;

  // Writes the text of block `b` if it is not written yet.
  void writeBlock(std::size_t b) const;
  // Drops the ordered text, so that more lines can come in.
  void dropText();

  // The lines: regular ones as keys, the others as text. Both are in order
  // once sorted_ is set.
  mutable Keys keys_;
  mutable std::vector<std::string> others_;
  // The regular lines' text, 20 bytes each, in the order of keys_; a block's
  // lines are valid once written_ says so. When there are others too,
  // `merged_` holds the views of all lines in order.
  mutable bigbuffer::Array<char> text_;
  mutable std::vector<bool> written_;
  mutable std::vector<std::string_view> merged_;
  mutable bool sorted_ = true;
};
