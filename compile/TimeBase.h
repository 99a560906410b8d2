#pragma once

#include <cstdint>

struct CompilerState;
struct SongFacts;

// The time base of one Queue command: every time is taken at the song's
// first tempo. Fractional values are single precision, products are formed
// in double precision and every conversion to an integer truncates toward
// zero (saturating at the 32-bit range, so a very long song cannot wrap).

// A song can be timed only with a positive tempo, division and measure.
bool SongCanBeTimed(const SongFacts& song);

// Fills the time base of `cs` from the song; the song must be timeable.
void ComputeTimeBase(const SongFacts& song, CompilerState& cs);

// Milliseconds from the start of the schedule for an event line's tick.
int32_t LineTimeMs(const CompilerState& cs, int32_t tick);

// Time of MIDI clock k; 64-bit so that the train's end test cannot wrap.
int64_t ClockTimeMs(const CompilerState& cs, int64_t k);

// Start of measure n, counted from 0.
int64_t MeasureTimeMs(const CompilerState& cs, int64_t n);

// Fourteen measures after the last line: where the clock train may end.
int32_t EndTimeMs(const CompilerState& cs, int32_t lastTime);

// Truncates toward zero into the 32-bit range.
int32_t TruncToInt32(double v);
int32_t ClampToInt32(int64_t v);
