#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/Meter.h"
#include "prepare/MidiSong.h"
#include "prepare/structure/BarLines.h"
#include "prepare/structure/SuggestPlan.h"

namespace prep {

// The bar grid a plan counts on, as the command line asks for it.
struct PlanGridAsk {
  double pickupBeats = 0;      // --pickup N: measure 1 this many beats of the song's meter in
  bool pickupAuto = false;     // --pickup auto: measure 1 and the meter where the music puts them
  std::optional<Meter> meter;  // --meter
};

// The grid a plan counts on: the song's own meters from measure 1 as asked
// (or as the music puts it, where that is sure). With a meter whose whole
// measures fill the song's, the plan still counts in the song's measures
// and a prepare moves it; with any other, measures count in that meter.
// `music` receives the bar-line finding when `ask.pickupAuto`.
BarGrid PlanGrid(const MidiSong& song, const PlanGridAsk& ask, BarLines* music = nullptr);

// Reads the song file `input` and suggests its plan on the song's own bar
// grid, measure 1 beginning `pickupBeats` beats of the meter in. Returns 0, or
// 1 with a one-line reason.
int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                double pickupBeats = 0);

// The same on the grid `ask` names. `notes` receives lines for the person
// reading: the bar lines the music gave, and where a plan counted in the
// song's measures lands on the written ones.
int SuggestFile(const std::string& input, Suggestion& suggestion, std::string& error,
                const PlanGridAsk& ask, std::vector<std::string>* notes = nullptr);

// Writes the suggestion as a sections file to `output`, never over `input`.
// Returns 0, or 1 with a one-line reason.
int WriteSectionsFile(const Suggestion& suggestion, const std::string& input,
                      const std::string& output, std::string& error);

}  // namespace prep
