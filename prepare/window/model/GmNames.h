#pragma once

#include <string_view>

namespace prepwin {

// The General MIDI name of program `program` (0 to 127, as the program
// change's data byte); "" outside that range.
std::string_view GmProgramName(int program);

}  // namespace prepwin
