/*
 * Builds a Qt window from a dialog template and answers the program's requests by control id. The
 * constructor creates one widget per ControlDef through makeControl, places it with the dialog
 * units of the chosen font and records it in byId_; the control calls look the widget up by id and
 * leave it alone when the id is unknown or the widget is of another kind. Clicks and cancels all
 * go through command, which ends the dialog when the command handler returns true. Sorted list
 * boxes are model views whose lines come from a ListSource the program gives or from OwnedLines
 * filled here; other lists are plain QListWidgets.
 */
#include "platform/qt/QtDialogWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "platform/qt/AppIcon.h"
#include "platform/qt/AutoRadioButton.h"
#include "platform/qt/DialogWidget.h"
#include "platform/qt/EditLimitValidator.h"
#include "platform/qt/ListSourceModel.h"
#include "platform/qt/SchedulerArea.h"
#include "platform/qt/UniformListView.h"
#include "ui/ControlIds.h"

namespace {
// Q takes the string_view's explicit length, so its text needs no terminating zero; S returns the
// QString's text as UTF-8.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
  return s.toUtf8().toStdString();
}

// A 1-pixel sunken edge around the brand radios.
constexpr const char* kStaticEdge =
    "QRadioButton { border: 1px solid; border-color: palette(mid) palette(light) "
    "palette(light) palette(mid); padding-left: 1px; padding-right: 1px; }";
}  // namespace

// Lines added one by one to a sorted list that shows no source of the
// program's: kept in ascending order, repeated lines kept.
class QtDialogWindow::OwnedLines : public ListSource {
 public:
  int count() const override { return static_cast<int>(lines_.size()); }
  std::string_view line(int index) const override { return lines_[static_cast<size_t>(index)]; }
  int insert(const std::string& line) {
    // upper_bound places a new line after any equal ones, so the returned row is where it now
    // shows; inserting "b" into a, b, c puts it at index 2.
    const auto at = std::upper_bound(lines_.begin(), lines_.end(), line) - lines_.begin();
    lines_.insert(lines_.begin() + at, line);
    return static_cast<int>(at);
  }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

QFont QtDialogWindow::DialogFont(const DialogDef& def) {
  // The template's 8-point face is a bitmap font of 8 x 15 pixel cells at
  // 96 dpi. DejaVu Sans Mono at two points more has that cell; elsewhere
  // the system's fixed-pitch font stands in.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({QStringLiteral("DejaVu Sans Mono"), font.family()});
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(def.fontPoints + 2);
  return font;
}

QtDialogWindow::QtDialogWindow(const DialogDef& def) : dialog_(std::make_unique<DialogWidget>()) {
  dialog_->setWindowTitle(Q(def.caption));
  dialog_->setWindowIcon(VolbrenIcon());
  const QFont font = DialogFont(def);
  dialog_->setFont(font);
  // units_ must be set here, before any control is placed: the fixed window size below and every
  // pixelRect come from it.
  units_ = BaseUnitsOf(font);
  dialog_->setFixedSize(DialogRectToPixels(units_, 0, 0, def.width, def.height).size());
  dialog_->setSizeGripEnabled(false);
  // The template places the dialog at 0, 0 and does not ask for centring.
  dialog_->move(0, 0);
  // Escape, the close box and Alt+F4 all arrive as the kCancel command, so the command handler
  // alone decides whether a cancel ends the dialog.
  dialog_->setCancelHandler([this] { command(ids::kCancel); });

  timer_ = new QTimer(dialog_.get());
  // One QTimer serves startTimer; its timeout reports the id of the latest start, and does nothing
  // while no timer handler is set.
  QObject::connect(timer_, &QTimer::timeout, dialog_.get(), [this] {
    if (onTimer_) onTimer_(timerId_);
  });

  QWidget* previous = nullptr;
  for (const ControlDef& c : def.controls) {
    QWidget* w = makeControl(c);
    w->setGeometry(pixelRect(c));
    w->setAccessibleName(Q(c.accessibleName));
    w->setObjectName(Q(c.accessibleName));
    w->setEnabled(!c.disabled());
    w->setHidden(!c.visible());
    // Only the template's tab stops take the focus from the keyboard.
    if (w->focusPolicy() != Qt::NoFocus)
      w->setFocusPolicy(c.tabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    // previous is the last focusable control, so the tab order follows the template's order and
    // skips labels and other NoFocus widgets.
    if (previous && w->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, w);
    if (w->focusPolicy() != Qt::NoFocus) previous = w;
    widgets_.push_back(w);
    // Several controls may carry the kStatic id; only the first of them is recorded, so lookups by
    // that id reach it alone.
    if (c.id != ids::kStatic || !byId_.count(c.id)) byId_.emplace(c.id, w);
  }
}

QtDialogWindow::~QtDialogWindow() = default;

QRect QtDialogWindow::pixelRect(const ControlDef& c) const {
  return DialogRectToPixels(units_, c.x, c.y, c.w, c.h);
}

QWidget* QtDialogWindow::makeControl(const ControlDef& c) {
  QWidget* parent = dialog_.get();
  const QString caption = Q(c.caption);
  const int id = c.id;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      // No button is the dialog's default, so Enter never clicks a button
      // elsewhere in the dialog ("Quit" above all); the dialog clicks the
      // focused button on Enter itself.
      auto* b = new QPushButton(caption, parent);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, parent, [this, id] { command(id); });
      return b;
    }
    case ControlKind::RadioButton: {
      auto* b = new AutoRadioButton(caption, parent);
      // kBsLeftText puts the caption to the left of the box by mirroring the widget's layout.
      if (c.style & style::kBsLeftText) b->setLayoutDirection(Qt::RightToLeft);
      if (c.exStyle & style::kExStaticEdge) b->setStyleSheet(kStaticEdge);
      QObject::connect(b, &QAbstractButton::clicked, parent, [this, id] { command(id); });
      return b;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(caption, parent);
      if (c.style & style::kBsLeftText) b->setLayoutDirection(Qt::RightToLeft);
      QObject::connect(b, &QAbstractButton::clicked, parent, [this, id] { command(id); });
      return b;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(caption, parent);
      if (c.style & style::kEsCenter) e->setAlignment(Qt::AlignCenter);
      e->setReadOnly((c.style & style::kEsReadOnly) != 0);
      // The disabled fields show what the program reports (the status field
      // above all): their text stays dark enough to read on stage.
      QPalette pal = e->palette();
      pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
      e->setPalette(pal);
      // The validator starts with no length limit and is kept by id so that setLimitText can reach
      // it later.
      auto* v = new EditLimitValidator(e, (c.style & style::kEsNumber) != 0);
      e->setValidator(v);
      validators_[id] = v;
      return e;
    }
    case ControlKind::ListBox: {
      // Only sorted list boxes become model views and enter models_; the list calls tell the two
      // kinds apart by that map and by casting to QListWidget.
      if (c.style & style::kLbsSort) {
        // The program's own lines, possibly a million: a view that reads
        // only the rows on screen.
        auto* view = new UniformListView(parent);
        auto* model = new ListSourceModel(view);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        models_[id] = model;
        return view;
      }
      auto* list = new QListWidget(parent);
      list->setUniformItemSizes(true);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return list;
    }
    case ControlKind::Static: {
      auto* l = new QLabel(caption, parent);
      l->setAlignment(((c.style & style::kSsRight) ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignTop);
      return l;
    }
    case ControlKind::Scheduler:
      return new SchedulerArea(parent);
  }
  // A kind the switch does not handle yields a plain empty widget, so the constructor always has a
  // widget to place.
  return new QWidget(parent);
}

int QtDialogWindow::exec() {
  return dialog_->exec();
}

void QtDialogWindow::command(int id) {
  // Buttons, radios, check boxes and cancels all funnel here; a true return from the handler ends
  // exec through quit().
  if (onCommand_ && onCommand_(id)) dialog_->quit();
}

QWidget* QtDialogWindow::control(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void QtDialogWindow::setText(int id, const std::string& text) {
  QWidget* w = control(id);
  // The casts decide by widget type, line edit first; a list or an unknown id takes no text.
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(Q(text));
    e->setCursorPosition(0);  // show the start of a text longer than the field
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(Q(text));
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(Q(text));
  }
}

std::string QtDialogWindow::text(int id) const {
  QWidget* w = control(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
  // A widget with no text of its own, or an unknown id, reads as an empty string.
  return {};
}

void QtDialogWindow::setLimitText(int id, int chars) {
  auto it = validators_.find(id);
  // Ids that have no edit validator are ignored; a limit of 0 removes the limit.
  if (it != validators_.end()) it->second->setLimit(chars);
}

void QtDialogWindow::enable(int id, bool on) {
  if (QWidget* w = control(id)) w->setEnabled(on);
}

bool QtDialogWindow::isEnabled(int id) const {
  QWidget* w = control(id);
  return w && w->isEnabled();
}

void QtDialogWindow::setFocus(int id) {
  if (QWidget* w = control(id)) w->setFocus(Qt::OtherFocusReason);
}

void QtDialogWindow::setCheck(int id, bool checked) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(id))) b->setChecked(checked);
}

bool QtDialogWindow::isChecked(int id) const {
  auto* b = qobject_cast<QAbstractButton*>(control(id));
  return b && b->isChecked();
}

void QtDialogWindow::listReset(int id) {
  if (auto* list = qobject_cast<QListWidget*>(control(id))) {
    list->clear();
  } else if (auto it = ownedLines_.find(id); it != ownedLines_.end()) {
    it->second->clear();
    models_[id]->refresh();
  }
}

// Returns the new line's row: the last row for a plain list, the sorted position for an owned
// list, or -1 when the id has no list.
int QtDialogWindow::listAddString(int id, const std::string& line) {
  if (auto* list = qobject_cast<QListWidget*>(control(id))) {
    list->addItem(Q(line));
    return list->count() - 1;
  }
  auto m = models_.find(id);
  if (m == models_.end()) return -1;
  // A sorted list given lines one by one keeps them itself.
  auto& owned = ownedLines_[id];
  if (!owned) owned = std::make_unique<OwnedLines>();
  // On the first line, or after listSetSource showed another source, the model switches back to
  // the owned lines.
  if (m->second->source() != owned.get()) m->second->setSource(owned.get());
  const int at = owned->insert(line);
  // While redraw is off, the reset waits for setRedraw(id, true), which refreshes the model once
  // for a whole batch of lines.
  if (control(id)->updatesEnabled()) m->second->refresh();
  return at;
}

int QtDialogWindow::listCount(int id) const {
  if (auto* list = qobject_cast<QListWidget*>(control(id))) return list->count();
  auto m = models_.find(id);
  // A model list counts its source directly, not the model's stored rows, so lines added while
  // redraw is off are counted too.
  if (m == models_.end() || !m->second->source()) return 0;
  return m->second->source()->count();
}

std::string QtDialogWindow::listText(int id, int index) const {
  // The range check via listCount comes first, so models_.at below is reached only for a model
  // list that has a source.
  if (index < 0 || index >= listCount(id)) return {};
  if (auto* list = qobject_cast<QListWidget*>(control(id))) return S(list->item(index)->text());
  return std::string(models_.at(id)->source()->line(index));
}

int QtDialogWindow::listCurSel(int id) const {
  auto* view = qobject_cast<QAbstractItemView*>(control(id));
  if (!view || !view->selectionModel()) return -1;
  // Both kinds of list answer through QAbstractItemView; with single selection the first selected
  // row is the selection, and -1 means none or no such list.
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void QtDialogWindow::listSetCurSel(int id, int index) {
  auto* view = qobject_cast<QAbstractItemView*>(control(id));
  if (!view || !view->model()) return;
  const QModelIndex at = view->model()->index(index, 0);
  // An index out of range, for example -1, gives an invalid model index and clears the selection;
  // otherwise the row becomes current and is scrolled into view.
  if (!at.isValid()) {
    view->clearSelection();
    return;
  }
  view->setCurrentIndex(at);
  view->scrollTo(at);
}

void QtDialogWindow::listSetSource(int id, const ListSource* source) {
  auto m = models_.find(id);
  // Only model lists take a source; the model keeps just the pointer, so the source must stay
  // alive while the model shows it.
  if (m != models_.end()) m->second->setSource(source);
}

void QtDialogWindow::setRedraw(int id, bool on) {
  QWidget* w = control(id);
  if (!w) return;
  if (on) {
    // The list reads its lines again, as they may all have changed.
    if (auto m = models_.find(id); m != models_.end()) m->second->refresh();
  }
  w->setUpdatesEnabled(on);
}

void QtDialogWindow::startTimer(int timerId, int periodMs) {
  // One timer serves every id: a new start replaces the id and period of the previous one.
  timerId_ = timerId;
  timer_->start(periodMs);
}

void QtDialogWindow::killTimer(int timerId) {
  // The timer stops only when the id matches the latest start, so killing an id that a later start
  // replaced does nothing.
  if (timerId == timerId_) timer_->stop();
}
