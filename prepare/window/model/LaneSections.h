#pragma once

#include <span>
#include <string_view>

namespace prepwin {

// The sections the plan lane offers, in the order of its menu, each with the
// key that sets it at the timeline's cursor.
struct LaneSection {
  int key;                 // marker key
  char letter;             // the key on the keyboard (upper case)
  std::string_view label;  // as the menu shows it
};

std::span<const LaneSection> LaneSections();
// The section a key of the keyboard sets (any case), or nullptr.
const LaneSection* SectionOfLetter(char letter);
// The section of marker key `key`, or nullptr.
const LaneSection* SectionOfKey(int key);

}  // namespace prepwin
