/*
 * Runs one prepare from file to file and verifies the result through Load's own reader.
 * PrepareFile refuses an output that is the input, reads the song and converts it with
 * PrepareSong. It writes the bytes to a temporary file, reads them back from disk and compares
 * them byte for byte, then has CheckReadBack load them as Load does. Only after both checks pass
 * is the temporary file moved over the output; after a failed check it is removed.
 */
#include "prepare/PrepareFile.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "import/ReadSong.h"
#include "import/SongFile.h"
#include "prepare/AtomicFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SmfParser.h"

namespace prep {

int CheckReadBack(const std::vector<uint8_t>& bytes, const PrepareReport& rep, std::string& error,
                  std::string* status) {
  SongFacts song;
  EventList events;
  const SongRead read = ReadSong(bytes, song, events);
  const std::string bug = "internal error, please report it: the prepared file ";
  if (status) *status = read.status;
  if (read.result != kSongLoaded) {
    error = bug + "does not load: " + read.status;
    return 1;
  }
  // expectedLines is the count PrepareSong summed: one per tempo, one per marker, and the Load
  // lines of each kept channel message.
  if (song.ItemCount != rep.expectedLines) {
    error = bug + "loads " + std::to_string(song.ItemCount) + " items, not " +
            std::to_string(rep.expectedLines);
    return 1;
  }
  // The loaded SoNoteDen must equal the quarters the written meter counts (3 for both 3/4 and
  // 6/8), and the division must be unchanged.
  if (static_cast<int>(song.SoNoteDen) != rep.meter.quartersPerMeasure() ||
      song.Division != rep.division) {
    error = bug + "loads with another meter or division: " + read.status;
    return 1;
  }
  return 0;
}

int PrepareFile(const std::string& input, const std::string& output, const PrepareOptions& options,
                std::vector<std::string>& report, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // exists() is tested first, so an output not yet on disk is never compared with the input.
  if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
    error = "the output " + output + " is the input; give another with -o";
    return 1;
  }
  MidiSong song;
  if (ReadInputSong(input, song, error) != 0) return 1;
  std::vector<uint8_t> out;
  PrepareReport rep;
  if (PrepareSong(song, options, out, rep, error) != 0) {
    error = input + ": " + error;
    return 1;
  }
  std::string temp;
  if (WriteTemporary(output, out, temp, error) != 0) return 1;
  // Read what is on disk, not what was meant to be written.
  std::vector<uint8_t> written;
  // Comparing with `out` catches a short or altered write before the bytes are even loaded.
  if (!ReadSongFile(temp, written) || written != out) {
    error = "cannot read back " + temp;
    ::unlink(temp.c_str());
    return 1;
  }
  std::string status;
  if (CheckReadBack(written, rep, error, &status) != 0) {
    ::unlink(temp.c_str());
    return 1;
  }
  // The report is only filled once the output is in place, so on any failure `report` is left as
  // it was passed.
  if (ReplaceWith(temp, output, error) != 0) return 1;
  report = song.notes.warnings;
  for (std::string& w : report) w = "note: " + w;
  for (const std::string& line : rep.Lines()) report.push_back(line);
  report.push_back("wrote " + output + "; Load Output.mid shows: " + status);
  return 0;
}

}  // namespace prep
