#pragma once

#include "import/Result.h"

class CQuentactrl1;
class ListSource;
struct CompilerState;
struct PerformanceSettings;
struct SongFacts;

// What one Queue compiles: the event lines, with the song's facts and the
// performer's settings, into the control's schedule. The compiler state
// carries the time base and the marker state from step to step.
struct CompileJob {
  const ListSource& lines;
  const SongFacts& song;
  const PerformanceSettings& settings;
  CompilerState& state;
  CQuentactrl1& ctl;
};

// Before the device opens: the time base at the song's first tempo (also
// written back as the song's milliseconds per tick) and fresh marker state.
// The song must be timeable (SongCanBeTimed).
void BeginCompile(SongFacts& song, CompilerState& cs);

// The lines 0 to ItemCount - 1 with their markers, then the clock train and
// the closing events, then the keyboard's set-up. On failure, what was queued
// before the bad line stays and the text is the status line's.
Result CompileSchedule(const CompileJob& job);
