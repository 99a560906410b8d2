// Feeds any bytes, as a song given to volbren-prepare, through the general
// reader, --info and the prepare (without a plan and with one), then reads
// each result back as "Load Output.mid" does. Traps when a prepared file does
// not load with the lines the prepare meant, or when preparing the prepared
// file again changes what Load reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "import/ReadSong.h"
#include "prepare/PrepareFile.h"
#include "prepare/PrepareSong.h"
#include "prepare/SmfParser.h"
#include "prepare/SongInfo.h"

namespace {

std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  SongFacts song;
  EventList list;
  if (ReadSong(bytes, song, list).result != kSongLoaded) __builtin_trap();
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.emplace_back(list.line(i));
  return out;
}

void PrepareAndCheck(const prep::MidiSong& song, prep::PrepareOptions options) {
  std::vector<uint8_t> out;
  prep::PrepareReport rep;
  std::string error;
  if (prep::PrepareSong(song, options, out, rep, error) != 0) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    if (!error.starts_with("the meter") && !error.starts_with("the song is")) return;
    options.meter = prep::Meter{3, 2};  // what a user does next
    if (prep::PrepareSong(song, options, out, rep, error) != 0) return;
  }
  if (prep::CheckReadBack(out, rep, error) != 0) __builtin_trap();
  if (rep.tracks > 11) __builtin_trap();
  // The prepared song prepares into itself.
  prep::MidiSong again;
  if (prep::ParseSmf(out, again, error) != 0) __builtin_trap();
  std::vector<uint8_t> out2;
  prep::PrepareReport rep2;
  if (prep::PrepareSong(again, {}, out2, rep2, error) != 0) __builtin_trap();
  if (Lines(out) != Lines(out2)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::vector<std::string> info;
  std::string error;
  prep::SongInfo(bytes, info, error);
  prep::MidiSong song;
  if (prep::ParseSmf(bytes, song, error) != 0) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  PrepareAndCheck(song, {});
  prep::PrepareOptions planned;
  planned.plan = {{1, 53, "intro"}, {2, 57, "A"}};
  PrepareAndCheck(song, planned);
  return 0;
}
