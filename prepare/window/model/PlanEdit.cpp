/*
 * Holds the section plan as a current State with undo and redo stacks of whole States. Each edit
 * copies the plan, changes the copy and hands it to Commit. Commit does nothing when the result is
 * the Same as now; otherwise it pushes the old state onto undo and clears redo. Reset starts again
 * with no history. Undo and Redo move whole States between the stacks, so a grid change comes back
 * together with its bar lines and the plan numbered on them.
 */
#include "prepare/window/model/PlanEdit.h"

#include <algorithm>
#include <utility>

namespace prepwin {
namespace {

void Sort(std::vector<LaneEntry>& plan) {
  // The sort is stable, so entries at equal measures keep the order they were given in.
  std::stable_sort(plan.begin(), plan.end(),
                   [](const LaneEntry& a, const LaneEntry& b) { return a.measure < b.measure; });
}

std::string NameOf(int key) {
  return std::string(prep::SectionName(key));
}

}  // namespace

void PlanEdit::Reset(std::vector<LaneEntry> plan, int measures, GridChoice grid,
                     prep::BarGrid bars) {
  Sort(plan);
  now_ = State{std::move(plan), measures, std::move(grid), std::move(bars)};
  undo_.clear();
  redo_.clear();
}

bool PlanEdit::ChangeGrid(GridChoice grid, prep::BarGrid bars, std::vector<LaneEntry> plan,
                          int measures) {
  Sort(plan);
  return Commit(State{std::move(plan), measures, std::move(grid), std::move(bars)});
}

bool PlanEdit::Commit(State next) {
  // Same leaves out the bar lines, which follow from the grid choice; an edit that changes nothing
  // adds no undo step and keeps redo.
  if (next.Same(now_)) return false;
  undo_.push_back(std::move(now_));
  now_ = std::move(next);
  redo_.clear();
  return true;
}

bool PlanEdit::CommitPlan(std::vector<LaneEntry> plan) {
  State next = now_;
  next.plan = std::move(plan);
  return Commit(std::move(next));
}

int PlanEdit::BlockAt(int measure) const {
  int found = -1;
  // Stops at the first block that starts after `measure`, so the last block passed holds it. With
  // blocks at 1 and 5, measure 4 gives 0 and measure 5 gives 1; with the first block at 3, measure
  // 2 gives -1.
  for (std::size_t i = 0; i < now_.plan.size() && now_.plan[i].measure <= measure; ++i)
    found = static_cast<int>(i);
  return found;
}

int PlanEdit::BlockEnd(int index) const {
  const auto next = static_cast<std::size_t>(index) + 1;
  // The last block runs to the song's end: with blocks at 1 and 5 in 16 measures, they end at 4
  // and 16.
  return next < now_.plan.size() ? now_.plan[next].measure - 1 : now_.measures;
}

int PlanEdit::StartAt(int measure) const {
  for (std::size_t i = 0; i < now_.plan.size(); ++i)
    if (now_.plan[i].measure == measure) return static_cast<int>(i);
  return -1;
}

bool PlanEdit::SetSection(int measure, int key) {
  if (measure < 1 || measure > now_.measures || prep::SectionName(key) == "pass") return false;
  std::vector<LaneEntry> plan = now_.plan;
  const int at = StartAt(measure);
  if (at >= 0) {
    LaneEntry& e = plan[static_cast<std::size_t>(at)];
    if (e.key == key) return false;
    // The old section's name is recorded before the key is overwritten.
    e.edit = "changed by hand from " + NameOf(e.key);
    e.key = key;
  } else {
    plan.push_back({measure, key, "", "set by hand"});
    Sort(plan);
  }
  return CommitPlan(std::move(plan));
}

bool PlanEdit::Remove(int measure) {
  const int at = StartAt(measure);
  if (at < 0) return false;
  std::vector<LaneEntry> plan = now_.plan;
  plan.erase(plan.begin() + at);
  return CommitPlan(std::move(plan));
}

int PlanEdit::MoveTarget(int from, int to) const {
  const int at = StartAt(from);
  if (at < 0) return from;
  const auto i = static_cast<std::size_t>(at);
  // The start may go no further back than the measure after the previous block, nor further on
  // than the measure before the next one. With blocks at 1, 5 and 9 in 16 measures, block 5 may go
  // from 2 to 8, so Move(5, 12) puts it at 8.
  const int low = i > 0 ? now_.plan[i - 1].measure + 1 : 1;
  const int high = i + 1 < now_.plan.size() ? now_.plan[i + 1].measure - 1 : now_.measures;
  if (low > high) return from;
  return std::clamp(to, low, high);
}

bool PlanEdit::Move(int from, int to) {
  const int target = MoveTarget(from, to);
  if (target == from) return false;
  std::vector<LaneEntry> plan = now_.plan;
  // StartAt(from) is found here because MoveTarget returns `from` whenever no block starts there.
  LaneEntry& e = plan[static_cast<std::size_t>(StartAt(from))];
  e.measure = target;
  e.edit = "moved by hand from measure " + std::to_string(from);
  return CommitPlan(std::move(plan));
}

bool PlanEdit::Replace(std::vector<LaneEntry> plan) {
  Sort(plan);
  return CommitPlan(std::move(plan));
}

std::string PlanEdit::Text() const {
  std::string out;
  for (const LaneEntry& e : now_.plan) {
    if (!out.empty()) out += ',';
    out += std::to_string(e.measure) + ":" + NameOf(e.key);
  }
  return out;
}

int PlanEdit::SetText(std::string_view text, std::string& error) {
  std::vector<LaneEntry> plan;
  // Text of only blanks skips parsing and commits an empty plan, which clears it.
  if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    std::vector<prep::PlanEntry> parsed;
    if (prep::ParsePlan(text, parsed, error) != 0) return 1;
    for (const prep::PlanEntry& p : parsed) {
      // A block typed as it stands keeps its reason and history.
      const int at = StartAt(p.measure);
      // A block is kept as it stands only when both its measure and its key match; a new key at
      // the same measure counts as typed.
      if (at >= 0 && now_.plan[static_cast<std::size_t>(at)].key == p.key)
        plan.push_back(now_.plan[static_cast<std::size_t>(at)]);
      else
        plan.push_back({p.measure, p.key, "", "typed in the plan text"});
    }
  }
  // Returns 0 even when the typed plan equals the current one and Commit adds no step.
  CommitPlan(std::move(plan));
  return 0;
}

std::vector<prep::PlanEntry> PlanEdit::Plan() const {
  std::vector<prep::PlanEntry> plan;
  for (const LaneEntry& e : now_.plan) plan.push_back({e.measure, e.key, NameOf(e.key)});
  return plan;
}

bool PlanEdit::Undo() {
  if (undo_.empty()) return false;
  // The current state goes onto redo before the last undo state takes its place.
  redo_.push_back(std::move(now_));
  now_ = std::move(undo_.back());
  undo_.pop_back();
  return true;
}

bool PlanEdit::Redo() {
  if (redo_.empty()) return false;
  undo_.push_back(std::move(now_));
  now_ = std::move(redo_.back());
  redo_.pop_back();
  return true;
}

}  // namespace prepwin
