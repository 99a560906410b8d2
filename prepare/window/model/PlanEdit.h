#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/Meter.h"
#include "prepare/SectionPlan.h"

namespace prepwin {

// One block of the plan lane: from `measure` on, up to the next block's
// start, the keyboard plays the section of marker key `key`. `why` is the
// reason the song's analysis gave for it, `edit` what the performer last did
// to it; either may be empty.
struct LaneEntry {
  int measure = 0;
  int key = 0;
  std::string why;
  std::string edit;
  bool operator==(const LaneEntry&) const = default;
};

// Where measure 1 begins and the meter written, as the performer chose them;
// the song's own when left alone.
struct GridChoice {
  double pickupBeats = 0;
  std::optional<prep::Meter> meter;
  bool operator==(const GridChoice&) const = default;
};

// The section plan as the window edits it: blocks sorted by measure, no two
// at one measure, each within the song's measures. Every change that alters
// the plan is one step of undo. Plans are small (at most one block a
// measure), so each step keeps the whole plan before it. A change of the bar
// grid is a step too: undoing it restores the grid with the plan numbered on
// it.
class PlanEdit {
 public:
  // A new song: this plan on the bar lines `bars` that `grid` gives, of
  // `measures` measures; no history.
  void Reset(std::vector<LaneEntry> plan, int measures, GridChoice grid = {},
             prep::BarGrid bars = {});
  // Another grid choice, its bar lines and their `measures` measures, with
  // the plan translated onto them: one step.
  bool ChangeGrid(GridChoice grid, prep::BarGrid bars, std::vector<LaneEntry> plan, int measures);

  int measures() const { return now_.measures; }
  const GridChoice& grid() const { return now_.grid; }
  const prep::BarGrid& bars() const { return now_.bars; }
  const std::vector<LaneEntry>& entries() const { return now_.plan; }
  bool empty() const { return now_.plan.empty(); }

  // The block whose measures hold `measure`: an index into entries(), or -1
  // before the first block.
  int BlockAt(int measure) const;
  // The last measure of block `index`.
  int BlockEnd(int index) const;
  // The index of the block starting at `measure`, or -1.
  int StartAt(int measure) const;

  // Edits; each returns true when the plan changed.
  // Starts section `key` at `measure` (1 to measures()), or changes the
  // section of the block that starts there.
  bool SetSection(int measure, int key);
  // Removes the block starting at `measure`: the block before it goes on
  // over its measures.
  bool Remove(int measure);
  // Moves the start of the block at `from` towards `to`, no further than the
  // measure after the block before it or before the block after it.
  bool Move(int from, int to);
  // Where Move(from, to) would put the block's start; `from` if nowhere.
  int MoveTarget(int from, int to) const;
  // Replaces the whole plan (a new suggestion, for instance).
  bool Replace(std::vector<LaneEntry> plan);

  // The plan as a --sections string: "1:intro,5:A,13:fill".
  std::string Text() const;
  // Takes a --sections string typed by the performer. An empty text clears
  // the plan. Returns 0, or 1 with the reason in `error` (the plan then stays
  // as it was).
  int SetText(std::string_view text, std::string& error);

  // The plan as volbren-prepare takes it.
  std::vector<prep::PlanEntry> Plan() const;

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

 private:
  struct State {
    std::vector<LaneEntry> plan;
    int measures = 0;
    GridChoice grid;
    prep::BarGrid bars;  // follows from `grid`
    bool Same(const State& o) const {
      return plan == o.plan && measures == o.measures && grid == o.grid;
    }
  };
  bool Commit(State next);
  bool CommitPlan(std::vector<LaneEntry> plan);

  State now_;
  std::vector<State> undo_, redo_;
};

}  // namespace prepwin
