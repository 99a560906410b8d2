/*
 * Reads a song file, sets the bar grid a structure plan counts on, suggests the plan and can write
 * it out as a sections file. PlanGrid picks the grid, SuggestFile reads the song and runs PlanGrid
 * then SuggestPlan, and WriteSectionsFile takes the Suggestion that SuggestFile filled. On
 * request, SuggestFile also returns lines for the reader.
 */
#include "prepare/structure/SuggestFile.h"

#include <filesystem>
#include <system_error>

#include "prepare/AtomicFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"

namespace prep {

BarGrid PlanGrid(const MidiSong& song, const PlanGridAsk& ask, BarLines* music) {
  BarGrid grid = FindBarGrid(song, ask.pickupBeats);
  // Under pickup auto, the bar lines found in the music replace the grid from pickupBeats
  // entirely.
  if (ask.pickupAuto) {
    const BarLines found = FindBarLines(song);
    if (music) *music = found;
    grid = GridFromMusic(song, found);
  }
  // An asked meter replaces the grid only when the song's meter was assumed or the asked meter's
  // whole measures do not fill the grid. Otherwise the plan keeps the song's measures.
  if (ask.meter && (grid.meterAssumed || !FilledBy(grid, *ask.meter)))
    grid = UniformGrid(*ask.meter, grid.ticksPerQuarter, grid.firstBar);
  return grid;
}

int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                double pickupBeats) {
  PlanGridAsk ask;
  ask.pickupBeats = pickupBeats;
  return SuggestFile(input, suggestion, error, ask);
}

int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                const PlanGridAsk& ask, std::vector<std::string>* notes) {
  MidiSong song;
  if (ReadInputSong(input, song, error) != 0) return 1;
  BarLines music;
  const BarGrid grid = PlanGrid(song, ask, &music);
  suggestion = SuggestPlan(song, grid);
  if (suggestion.sections.empty()) {
    // A plan with no sections counts as a failure, with the suggestion's note as the reason.
    error = input + ": " + suggestion.note + ": nothing to suggest";
    return 1;
  }
  if (!notes) return 0;
  notes->clear();
  if (ask.pickupAuto) notes->push_back("--pickup auto: " + BarLinesLine(music));
  // Where a plan in the song's measures lands on the written ones.
  Meter written = ask.meter ? *ask.meter : grid.meter;
  // With no meter asked, a song whose meter is not playable or that changes meter is written in
  // the first WrittenFits meter that fills its grid.
  if (!ask.meter && !grid.meterAssumed && (!grid.meter.playable() || !grid.changes.empty()))
    for (const WrittenFit& f : WrittenFits(grid.meter))
      if (FilledBy(grid, f.meter)) {
        written = f.meter;
        break;
      }
  if ((written != grid.meter || !grid.changes.empty()) && FilledBy(grid, written)) {
    const BarGrid out = UniformGrid(written, grid.ticksPerQuarter, grid.firstBar);
    std::string text;
    for (const PlanEntry& p : suggestion.Plan())
      text += (text.empty() ? "" : ",") +
              std::to_string(out.MeasureOf(grid.MeasureStart(p.measure))) + ":" + p.name;
    notes->push_back("the plan counts in measures of " + grid.meter.text() +
                     "; a prepare writes it in measures of " + written.text() + " as " + text);
  }
  return 0;
}

int WriteSectionsFile(const Suggestion& suggestion, const std::string& input,
                      const std::string& output, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Checking exists first means an output that does not exist yet skips the comparison.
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
