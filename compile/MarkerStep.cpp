/*
 * Handles one drum marker. It counts the marker and tracks whether the performance has started,
 * then has TranslateMarker build the message. On the starting marker it puts the chosen intro in
 * its place, then queues the message with a tag that holds the count and any Yamaha section.
 */
#include "compile/MarkerStep.h"

#include "compile/Compiler.h"
#include "compile/CompilerState.h"
#include "compile/MarkerTable.h"
#include "transport/PlayTag.h"

namespace {
bool IsPreStartKey(int32_t key) {
  return key == 54 || key == 56;
}
}  // namespace

CompileResult MarkerStep(const CompileJob& job, int32_t key, int32_t velocity, int32_t timeMs) {
  CompilerState& cs = job.state;
  const PerformanceSettings& settings = job.settings;

  // A rejected key is neither counted nor queued.
  if (key < kFirstMarkerKey || key > kLastMarkerKey) return CompileResult::BadDrumData;
  ++cs.MsTagCount;
  if (!cs.Started) {
    // Keys 54 and 56 before the start move PreStartCount up to the current count; the first other
    // key starts the performance.
    if (IsPreStartKey(key))
      cs.PreStartCount = cs.MsTagCount;
    else
      cs.Started = true;
  }
  // The count is raised before this test, so the marker whose count reaches kMsTagMaxCn is
  // refused.
  if (cs.MsTagCount >= CompilerState::kMsTagMaxCn) return CompileResult::TooManyMarkers;

  // TranslateMarker runs even when the intro replaces its result, so a main key still sets the
  // main state.
  MarkerMessage m = TranslateMarker(key, velocity, settings, cs);

  // The marker that starts the performance brings in the chosen intro.
  if (cs.MsTagCount == cs.PreStartCount + 1 && settings.IntroOn) {
    // With two pre-start markers, PreStartCount is 2 and marker 3 brings in the intro.
    switch (settings.brand) {
      case Brand::Yamaha:
        m.section = settings.IntroSection;
        break;
      case Brand::Roland:
        m = {{kProgramChange10, settings.IntroPc, 0}, kSectionNone};
        break;
      case Brand::Korg:
        m = {{kProgramChange10, settings.IntroKorgPc, 0}, kSectionNone};
        break;
    }
  }

  const bool switchesSection = settings.brand == Brand::Yamaha && m.section != kSectionNone;
  QueueAt(job.ctl, m.msg, timeMs, playtag::Marker(cs.MsTagCount, switchesSection ? m.section : -1));
  return CompileResult::Ok;
}
