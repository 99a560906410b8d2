#pragma once

#include <string>

#include "prepare/structure/SuggestPlan.h"

namespace prep {

// Reads the song file `input` and suggests its plan on the song's own bar
// grid, measure 1 beginning `pickupBeats` beats of the meter in. Returns 0, or
// 1 with a one-line reason.
int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                double pickupBeats = 0);

// Writes the suggestion as a sections file to `output`, never over `input`.
// Returns 0, or 1 with a one-line reason.
int WriteSectionsFile(const Suggestion& suggestion, const std::string& input,
                      const std::string& output, std::string& error);

}  // namespace prep
