#pragma once

#include <cstdint>
#include <vector>

class ListSource;

namespace prep {

// What the preview reads from a loaded song's event lines 0 to count - 1, as
// the compiler parses them.

// The key of each drum marker (a note on of channel 10), in the order the
// compiler counts them: the key of marker k at [k - 1].
std::vector<int> MarkerKeys(const ListSource& lines, int32_t count);

// The tick of the last line that parses, 0 for none.
int32_t LastTick(const ListSource& lines, int32_t count);

}  // namespace prep
