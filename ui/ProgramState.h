#pragma once

#include "compile/CompilerState.h"
#include "compile/PerformanceSettings.h"
#include "import/EventList.h"
#include "import/SongFacts.h"
#include "transport/TransportState.h"

// The program-wide state, one instance each, owned together so that every
// test can start from fresh state.
struct ProgramState {
  PerformanceSettings settings;
  SongFacts song;
  EventList events;
  CompilerState compiler;
  TransportState transport;
  SectionControl section;
};
