/*
 * Keeps each dialog control's state in a map keyed by control id, seeded from the main dialog
 * template. Setters reach a control through ctl, which creates a default entry for an id never
 * seen. Getters go through find and return a neutral value for an unknown id: empty text, false,
 * zero or -1, except redraw, which reads as on. A list either holds its own lines or reads from a
 * ListSource; a set source takes precedence over the stored lines.
 */
#include "tests/fakes/FakeDialogWindow.h"

#include "ui/DialogTemplate.h"

FakeDialogWindow::FakeDialogWindow() {
  for (const ControlDef& c : MainDialogTemplate().controls) {
    // Template controls with a negative id get no entry.
    if (c.id < 0) continue;
    Control& k = controls_[c.id];
    k.text = std::string(c.caption);
    k.enabled = !c.disabled();
  }
}

const FakeDialogWindow::Control* FakeDialogWindow::find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string FakeDialogWindow::text(int id) const {
  const Control* c = find(id);
  return c ? c->text : std::string();
}
bool FakeDialogWindow::isEnabled(int id) const {
  const Control* c = find(id);
  return c && c->enabled;
}
bool FakeDialogWindow::isChecked(int id) const {
  const Control* c = find(id);
  return c && c->checked;
}
bool FakeDialogWindow::redraw(int id) const {
  const Control* c = find(id);
  return !c || c->redraw;
}
int FakeDialogWindow::limit(int id) const {
  const Control* c = find(id);
  return c ? c->limit : 0;
}

void FakeDialogWindow::listReset(int id) {
  ctl(id).lines.clear();
  ctl(id).curSel = -1;
}
int FakeDialogWindow::listAddString(int id, const std::string& line) {
  ctl(id).lines.push_back(line);
  // The index is the position among the stored lines, even when a source is set.
  return static_cast<int>(ctl(id).lines.size()) - 1;
}
int FakeDialogWindow::listCount(int id) const {
  const Control* c = find(id);
  if (!c) return 0;
  return c->source ? c->source->count() : static_cast<int>(c->lines.size());
}
std::string FakeDialogWindow::listText(int id, int index) const {
  const Control* c = find(id);
  // The bound comes from listCount, so with a source set it is the source's count.
  if (!c || index < 0 || index >= listCount(id)) return {};
  if (c->source) return std::string(c->source->line(index));
  return c->lines[static_cast<std::size_t>(index)];
}
int FakeDialogWindow::listCurSel(int id) const {
  const Control* c = find(id);
  return c ? c->curSel : -1;
}

void FakeDialogWindow::startTimer(int /*timerId*/, int periodMs) {
  timerRunning = true;
  timerPeriodMs = periodMs;
  ++timerStarts;
}
void FakeDialogWindow::killTimer(int /*timerId*/) {
  timerRunning = false;
}

void FakeDialogWindow::typeText(int id, const std::string& typed) {
  Control& c = ctl(id);
  std::string t = typed;
  // A limit of 0 or less leaves the text unbounded; with a limit of 5, typing "abcdefg" stores
  // "abcde".
  if (c.limit > 0 && static_cast<int>(t.size()) > c.limit)
    t.resize(static_cast<std::size_t>(c.limit));
  c.text = t;
}
