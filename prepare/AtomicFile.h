#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prep {

// Writes `bytes` to a new temporary file in the folder of `target` and
// returns its path in `tempPath`. 0, or 1 with the reason in `error`.
int WriteTemporary(const std::string& target, const std::vector<uint8_t>& bytes,
                   std::string& tempPath, std::string& error);

// Puts the temporary file in the target's place in one step. 0, or 1 with the
// reason in `error` (the temporary file is then removed).
int ReplaceWith(const std::string& tempPath, const std::string& target, std::string& error);

}  // namespace prep
