#pragma once

#include <string>
#include <vector>

#include "prepare/structure/SuggestPlan.h"

namespace prep {

// "1:intro,5:A,13:fill,14:B": what --sections takes.
std::string SectionsText(const Suggestion& s);

// The plan as a person reads it: one row a section with its measures and the
// reason, under a heading, and the note on what was found.
std::vector<std::string> SuggestionTable(const Suggestion& s);

// The plan as a --sections-file: one entry a line, the reason as a comment.
std::string SectionsFileText(const Suggestion& s, const std::string& songName);

}  // namespace prep
