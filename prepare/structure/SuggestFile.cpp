#include "prepare/structure/SuggestFile.h"

#include <filesystem>
#include <system_error>

#include "prepare/AtomicFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"

namespace prep {

int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                double pickupBeats) {
  MidiSong song;
  if (ReadInputSong(input, song, error) != 0) return 1;
  suggestion = SuggestPlan(song, FindBarGrid(song, pickupBeats));
  if (suggestion.sections.empty()) {
    error = input + ": " + suggestion.note + ": nothing to suggest";
    return 1;
  }
  return 0;
}

int WriteSectionsFile(const Suggestion& suggestion, const std::string& input,
                      const std::string& output, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
    error = "the output " + output + " is the input; give another with -o";
    return 1;
  }
  const std::string text = SectionsFileText(suggestion, fs::path(input).filename().string());
  std::string temp;
  if (WriteTemporary(output, std::vector<uint8_t>(text.begin(), text.end()), temp, error) != 0)
    return 1;
  return ReplaceWith(temp, output, error);
}

}  // namespace prep
