#include "compile/LineLoop.h"

#include "compile/Compiler.h"
#include "compile/CompilerState.h"
#include "compile/EventLineParser.h"
#include "compile/MarkerStep.h"
#include "compile/StatusTable.h"
#include "compile/TempoTag.h"
#include "compile/TimeBase.h"
#include "import/ListSource.h"
#include "import/SongFacts.h"
#include "transport/StagedMessage.h"

namespace {
constexpr int32_t kNoTag = 0;

CompileResult CompileLine(const CompileJob& job, std::string_view text) {
  CompilerState& cs = job.state;
  EventLineFields f;
  if (!ParseEventLine(text, f)) return CompileResult::BadItem;
  const std::optional<int16_t> status = StatusForLine(f.kind, f.channel);
  if (!status) return CompileResult::BadKind;

  int32_t time = LineTimeMs(cs, f.tick);
  cs.LastTime = time;
  const StagedMsg msg{*status, static_cast<int16_t>(f.value1), static_cast<int16_t>(f.value2)};

  switch (*status) {
    case kStatusTempo:
      // A tempo change acts only through its tag while playing; the line's
      // own message follows at the same time.
      if (time > 0) QueueAt(job.ctl, {0, 0, 0}, time, TempoTagFor(f.value1, job.song.TempoBpm));
      break;
    case kStatusMarker:
      return MarkerStep(job, f.value1, f.value2, time);
    case kStatusDrumOff:
      QueueAt(job.ctl, msg, time, kNoTag);
      return CompileResult::Ok;
    default:
      break;
  }
  // Note offs go out a little early, so that a note off and a note on of the
  // same key at the same tick do not cut the new note.
  if (f.kind == kKindNoteOff && time > cs.NoteOffLead) time -= cs.NoteOffLead;
  QueueAt(job.ctl, msg, time, kNoTag);
  return CompileResult::Ok;
}
}  // namespace

CompileResult CompileEventLines(const CompileJob& job) {
  const int32_t items = job.song.ItemCount;
  const int32_t available = job.lines.count();
  for (int32_t i = 0; i < items; ++i) {
    // A load that failed part-way can leave fewer lines than ItemCount.
    if (i >= available) return CompileResult::BadItem;
    const CompileResult r = CompileLine(job, job.lines.line(i));
    if (r != CompileResult::Ok) return r;
  }
  return CompileResult::Ok;
}
