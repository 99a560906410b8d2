// Feeds any bytes, as the content of "Output.mid", through the reader exactly
// as the Load command drives it, then reads every line back. Traps when the
// list is out of order, a line is malformed or a failure has no known text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "import/EventList.h"
#include "import/ReadSong.h"
#include "import/SmfReader.h"
#include "import/SongFacts.h"

namespace {
bool KnownMessage(const std::string& m) {
  return m == "No Track Found" || m == "GetDtTimeM() Error" ||
         m == "Error: Found an invalid event" || m.starts_with("F0F7_event() Error <") ||
         m.starts_with("FF_event() Error <");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SongFacts song;
  EventList list;
  const SongRead read = ReadSong(std::span<const uint8_t>(data, size), song, list);
  if (read.result == kSongBadTracks && !KnownMessage(read.status)) __builtin_trap();
  if (read.tracksBegun > SmfReader::TrkMaxCn + 1) __builtin_trap();
  if (read.result == kSongLoaded && song.ItemCount != list.count()) __builtin_trap();
  std::string_view prev;
  for (int i = 0; i < list.count(); ++i) {
    const std::string_view line = list.line(i);
    if (line.size() < 20 || line.size() > EventList::kMaxLine || line.back() != ';')
      __builtin_trap();
    if (line < prev) __builtin_trap();
    prev = line;
  }
  return 0;
}
