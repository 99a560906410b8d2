/*
 * Turns the song's first tempo, division and measure length into the millisecond constants of
 * CompilerState, then uses them to convert ticks, clock numbers and measure numbers into times.
 * SongCanBeTimed must pass before ComputeTimeBase runs, and ComputeTimeBase must run before any
 * conversion reads cs.
 */
#include "compile/TimeBase.h"

#include <cmath>
#include <limits>

#include "compile/CompilerState.h"
#include "import/SongFacts.h"

namespace {
constexpr double kMeasuresAfterEnd = 14.0;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

// Truncates toward zero into the 64-bit range; NaN counts as 0.
int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.0e18;
  // The limit lies below the int64 maximum, so the cast that follows stays defined.
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}
}  // namespace

int32_t ClampToInt32(int64_t v) {
  if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
  if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
  return static_cast<int32_t>(v);
}

int32_t TruncToInt32(double v) {
  return ClampToInt32(TruncToInt64(v));
}

bool SongCanBeTimed(const SongFacts& song) {
  // A Division or SoNoteDen of 0 would later divide by zero in ComputeTimeBase and LineTimeMs.
  if (song.TempoUs <= 0 || song.Division == 0 || song.SoNoteDen == 0) return false;
  const uint64_t measureTicks = static_cast<uint64_t>(song.SoNoteDen) * song.Division;
  // The product is stored as the int32 MeasureTicks, so it must fit that range.
  return measureTicks <= static_cast<uint64_t>(kInt32Max);
}

void ComputeTimeBase(const SongFacts& song, CompilerState& cs) {
  const float tempoUs = static_cast<float>(song.TempoUs);
  cs.MsPerQuarter = tempoUs / 1000.0f;
  // At 24 MIDI clocks per quarter note, a tempo of 500000 us gives 500 ms per quarter and about
  // 20.83 ms per clock.
  cs.MsPerClock = tempoUs / 24000.0f;
  // The first quotient stays in double precision before the division by
  // the ticks per quarter note.
  const double msPerQuarter = static_cast<double>(tempoUs) / 1000.0;
  cs.MsPerTick = static_cast<float>(msPerQuarter / static_cast<double>(song.Division));
  // The note-off lead is one tick truncated, and at least 1 ms: 500 / 480 = 1.04 gives 1.
  cs.NoteOffLead = TruncToInt32(static_cast<double>(cs.MsPerTick));
  if (cs.NoteOffLead < 1) cs.NoteOffLead = 1;
  cs.SoNoteDen = static_cast<int32_t>(song.SoNoteDen);
  cs.MeasureTicks = static_cast<int32_t>(static_cast<uint64_t>(song.SoNoteDen) * song.Division);
}

int32_t LineTimeMs(const CompilerState& cs, int32_t tick) {
  // Whole measures are timed from MsPerQuarter and the rest from MsPerTick. With MeasureTicks
  // 1920, tick 4000 gives q 2 and r 160, so 4000 + 166 = 4166 ms.
  const int64_t q = tick / cs.MeasureTicks;
  const int64_t r = tick - q * cs.MeasureTicks;
  const int64_t whole =
      TruncToInt64(static_cast<double>(cs.SoNoteDen * q) * static_cast<double>(cs.MsPerQuarter));
  const int64_t part = TruncToInt64(static_cast<double>(r) * static_cast<double>(cs.MsPerTick));
  return ClampToInt32(whole + part);
}

int64_t ClockTimeMs(const CompilerState& cs, int64_t k) {
  // The product is rounded to single precision before it is truncated.
  const float t = static_cast<float>(static_cast<double>(k) * static_cast<double>(cs.MsPerClock));
  return TruncToInt64(static_cast<double>(t));
}

int64_t MeasureTimeMs(const CompilerState& cs, int64_t n) {
  const float t = static_cast<float>(static_cast<double>(cs.SoNoteDen) *
                                     static_cast<double>(cs.MsPerQuarter) * static_cast<double>(n));
  return TruncToInt64(static_cast<double>(t));
}

int32_t EndTimeMs(const CompilerState& cs, int32_t lastTime) {
  const float span = static_cast<float>(static_cast<double>(cs.SoNoteDen) *
                                        static_cast<double>(cs.MsPerQuarter) * kMeasuresAfterEnd);
  // Clamped, so a lastTime near the int32 maximum cannot wrap. At 4 quarters of 500 ms the span is
  // 28000 ms.
  return ClampToInt32(static_cast<int64_t>(lastTime) + TruncToInt64(static_cast<double>(span)));
}
