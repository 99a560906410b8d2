/*
 * A fixed table of the plan lane's sections in menu order, with two lookups that scan it and
 * return a pointer into the table, or nullptr when nothing matches.
 */
#include "prepare/window/model/LaneSections.h"

#include <cctype>

namespace prepwin {
namespace {

constexpr LaneSection kSections[] = {
    {53, 'I', "Intro"},  {57, 'A', "Main A"}, {58, 'B', "Main B"},
    {59, 'C', "Main C"}, {60, 'D', "Main D"}, {61, 'F', "Fill"},
    {55, 'R', "Break"},  {54, 'E', "Ending"}, {52, 'X', "Ending (fixed codes)"},
    {51, 'S', "Stop"},
};

}  // namespace

std::span<const LaneSection> LaneSections() {
  return kSections;
}

const LaneSection* SectionOfLetter(char letter) {
  // The cast to unsigned char comes first because std::toupper is undefined for negative char
  // values.
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const LaneSection& s : kSections)
    if (s.letter == up) return &s;
  return nullptr;
}

const LaneSection* SectionOfKey(int key) {
  for (const LaneSection& s : kSections)
    if (s.key == key) return &s;
  return nullptr;
}

}  // namespace prepwin
