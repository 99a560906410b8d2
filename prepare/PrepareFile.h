#pragma once

#include <string>
#include <vector>

#include "prepare/PrepareSong.h"

namespace prep {

// Prepares the song file `input` into `output`: reads and checks it, writes
// the result to a temporary file beside `output`, reads that back through the
// program's own Load path, and only then puts it in place. Never writes over
// the input. Returns 0 with the report's lines, or 1 with a one-line reason.
int PrepareFile(const std::string& input, const std::string& output, const PrepareOptions& options,
                std::vector<std::string>& report, std::string& error);

// The check after writing: the bytes load as "Load Output.mid" loads them,
// with the lines and the meter the prepare meant. 0, or 1 with the reason.
// `status`, when given, receives the status text Load shows.
int CheckReadBack(const std::vector<uint8_t>& bytes, const PrepareReport& rep, std::string& error,
                  std::string* status = nullptr);

}  // namespace prep
