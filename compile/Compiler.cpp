/*
 * Sets up and runs one compile. BeginCompile fixes the time base and resets the marker state.
 * CompileSchedule then queues the event lines and, only when they all succeed, the clock train,
 * the closing events and the keyboard set-up, turning a failing result into its status text.
 */
#include "compile/Compiler.h"

#include "compile/ClockAndClosing.h"
#include "compile/CompilerState.h"
#include "compile/CompilerTexts.h"
#include "compile/KeyboardSetUp.h"
#include "compile/LineLoop.h"
#include "compile/TimeBase.h"
#include "import/Format.h"
#include "import/SongFacts.h"

namespace {
std::string TextFor(CompileResult r) {
  switch (r) {
    case CompileResult::BadItem:
      return compiler_text::kBadItem;
    case CompileResult::BadKind:
      return compiler_text::kBadKind;
    case CompileResult::TooManyMarkers:
      return compiler_text::kTooManyMarkers;
    case CompileResult::BadDrumData:
      return Format(compiler_text::kBadDrumDataFormat, 1);
    case CompileResult::Ok:
      break;
  }
  return {};
}
}  // namespace

void BeginCompile(SongFacts& song, CompilerState& cs) {
  ComputeTimeBase(song, cs);
  song.MsPerTick = cs.MsPerTick;

  // Fresh marker state; the time base computed above stays.
  const CompilerState fresh;
  // LastTime is reset too, while NoteOffLead, MeasureTicks and SoNoteDen keep their computed
  // values.
  cs.LastTime = 0;
  cs.MsTagCount = fresh.MsTagCount;
  cs.Started = fresh.Started;
  cs.PreStartCount = fresh.PreStartCount;
  cs.MainNo = fresh.MainNo;
  cs.FillToggle = fresh.FillToggle;
  cs.YmMainSection = fresh.YmMainSection;
  cs.MainPc = fresh.MainPc;
  cs.StartPos.clear();
}

Result CompileSchedule(const CompileJob& job) {
  const CompileResult r = CompileEventLines(job);
  // On failure the clock train and the set-up are not queued.
  if (r != CompileResult::Ok) return Result::Fail(TextFor(r));
  QueueClockAndClosing(job.ctl, job.state);
  SendKeyboardSetUp(job.ctl, job.settings);
  return Result::Ok();
}
