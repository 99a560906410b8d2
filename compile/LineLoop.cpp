#include "compile/LineLoop.h"

#include "compile/CompilerState.h"
#include "compile/EventLineParser.h"
#include "compile/MarkerStep.h"
#include "compile/StatusTable.h"
#include "compile/TempoTag.h"
#include "compile/TimeBase.h"
#include "transport/StagedMessage.h"
#include "ui/DialogContext.h"

namespace {
constexpr int32_t kNoTag = 0;

CompileResult CompileLine(DialogContext& ctx, std::string_view text) {
  CompilerState& cs = ctx.state.compiler;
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
      if (time > 0)
        QueueAt(ctx.ctl, {0, 0, 0}, time, TempoTagFor(f.value1, ctx.state.song.TempoBpm));
      break;
    case kStatusMarker:
      return MarkerStep(ctx, f.value1, f.value2, time);
    case kStatusDrumOff:
      QueueAt(ctx.ctl, msg, time, kNoTag);
      return CompileResult::Ok;
    default:
      break;
  }
  // Note offs go out a little early, so that a note off and a note on of the
  // same key at the same tick do not cut the new note.
  if (f.kind == kKindNoteOff && time > cs.NoteOffLead) time -= cs.NoteOffLead;
  QueueAt(ctx.ctl, msg, time, kNoTag);
  return CompileResult::Ok;
}
}  // namespace

CompileResult CompileEventLines(DialogContext& ctx) {
  const int32_t items = ctx.state.song.ItemCount;
  const int32_t available = ctx.state.events.count();
  for (int32_t i = 0; i < items; ++i) {
    // A load that failed part-way can leave fewer lines than ItemCount.
    if (i >= available) return CompileResult::BadItem;
    const CompileResult r = CompileLine(ctx, ctx.state.events.line(i));
    if (r != CompileResult::Ok) return r;
  }
  return CompileResult::Ok;
}
