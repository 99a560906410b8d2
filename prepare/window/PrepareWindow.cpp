/*
 * Main window of the preparation tool: it opens a song, shows it on the timeline with its plan and
 * bar grid, checks the plan, plays it through the Listen panel and saves it. Every step that reads
 * the song file runs on jobs_, the single background thread, and its answer comes back on the
 * window's thread. An answer is dropped when generation_ has moved on since its job was given, so
 * a late answer never lands on a newer song. pendingJobs_ counts jobs not yet answered and, with
 * the check timer, makes busy(). Plan edits from the timeline, the text field, the suggestion,
 * undo and redo all meet in afterPlanChange, which schedules a delayed recheck.
 */
#include "prepare/window/PrepareWindow.h"

#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>

#include "prepare/Meter.h"
#include "prepare/window/ListenPanel.h"
#include "prepare/window/TimelineView.h"
#include "prepare/window/model/SongFolder.h"
#include "prepare/window/model/SongGrid.h"

namespace {

// How long the plan rests before it is checked against the song again.
constexpr int kCheckAfterMs = 300;
// The meters the player counts, as the meter control offers them.
constexpr const char* kMeters[] = {"2/4", "3/4", "4/4", "6/8"};

// Both converters go through UTF-8, in either direction.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string S(const QString& s) {
  return s.toStdString();
}

// The program "Open in Volbren" starts: beside this one (installed), in the
// build tree's app/ (built), or on the PATH.
QString VolbrenProgram() {
  const QString here = QCoreApplication::applicationDirPath();
  // Candidates are tried in order and the first executable one wins, resolved to its canonical
  // path.
  for (const QString& candidate : {here + "/volbren", here + "/../../app/volbren"})
    if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).canonicalFilePath();
  // A bare name, which QProcess then looks up on the PATH.
  return QStringLiteral("volbren");
}

}  // namespace

PrepareWindow::PrepareWindow(QWidget* parent) : QMainWindow(parent) {
  // Opening a song reads it whole on the jobs' thread and keeps only its
  // sketch. Fixed thresholds keep the allocator from raising them after the
  // first large block is freed: large blocks are mapped on their own and go
  // back to the system when freed, and a freed heap top is given back.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  setWindowTitle(tr("Volbren Prepare"));
  setAcceptDrops(true);
  buildActions();
  buildLayout();
  // Single-shot and restarted on every edit, so a check runs only once the plan has rested for
  // kCheckAfterMs.
  checkTimer_.setSingleShot(true);
  checkTimer_.setInterval(kCheckAfterMs);
  connect(&checkTimer_, &QTimer::timeout, this, &PrepareWindow::runCheck);
  setStatus(tr("Open a MIDI song to prepare it for the stage"));
  // With no song yet, every control that needs one starts disabled.
  updateActions();
}

PrepareWindow::~PrepareWindow() = default;

void PrepareWindow::buildActions() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  QMenu* view = menuBar()->addMenu(tr("&View"));
  QMenu* listen = menuBar()->addMenu(tr("&Listen"));
  // Makes an action on `menu` with its shortcut, connects it to a member function or lambda, and
  // returns it so the actions whose enabled state changes can be kept.
  const auto add = [this](QMenu* menu, const QString& text, QKeySequence key, auto slot) {
    QAction* a = menu->addAction(text);
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  openAction_ = add(file, tr("&Open Song\u2026"), QKeySequence::Open, &PrepareWindow::chooseOpen);
  openFolderAction_ = add(file, tr("Open Song &Folder\u2026"), QKeySequence(tr("Ctrl+Shift+O")),
                          &PrepareWindow::chooseOpenFolder);
  file->addSeparator();
  // save(false) asks before it replaces an Output.mid already in the folder.
  saveAction_ = add(file, tr("&Save"), QKeySequence::Save, [this] { save(false); });
  volbrenAction_ =
      add(file, tr("Open in &Volbren"), QKeySequence(tr("Ctrl+P")), &PrepareWindow::openInVolbren);
  file->addSeparator();
  add(file, tr("&Quit"), QKeySequence::Quit, &QWidget::close);

  undoAction_ = add(edit, tr("&Undo"), QKeySequence::Undo, [this] {
    // Undo and Redo report whether anything changed; only then is the window refreshed and a check
    // scheduled.
    if (plan_.Undo()) afterPlanChange();
  });
  redoAction_ = add(edit, tr("&Redo"), QKeySequence::Redo, [this] {
    if (plan_.Redo()) afterPlanChange();
  });
  edit->addSeparator();
  add(edit, tr("Edit the &Timeline"), QKeySequence(tr("Ctrl+T")),
      [this] { timeline_->setFocus(Qt::ShortcutFocusReason); });
  add(edit, tr("Edit the Plan &Text"), QKeySequence(tr("Ctrl+L")),
      [this] { planText_->setFocus(Qt::ShortcutFocusReason); });

  zoomInAction_ =
      add(view, tr("Zoom &In"), QKeySequence::ZoomIn, [this] { timeline_->zoomBy(1.25); });
  zoomOutAction_ =
      add(view, tr("Zoom &Out"), QKeySequence::ZoomOut, [this] { timeline_->zoomBy(0.8); });
  fitAction_ =
      add(view, tr("&Whole Song"), QKeySequence(tr("Ctrl+0")), [this] { timeline_->fitSong(); });

  listenAction_ = add(listen, tr("&Play from the Cursor"), QKeySequence(tr("Ctrl+Space")),
                      [this] { listenFrom(timeline_->cursorMeasure()); });
  // Escape stops Listen from anywhere in the window.
  stopAction_ = add(listen, tr("&Stop"), QKeySequence(Qt::Key_Escape), [this] { listen_->stop(); });

  QToolBar* bar = addToolBar(tr("Main"));
  bar->setObjectName(QStringLiteral("main"));
  bar->setAccessibleName(tr("Main tools"));
  for (QAction* a : {openAction_, openFolderAction_, saveAction_, volbrenAction_})
    bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {undoAction_, redoAction_}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {zoomOutAction_, zoomInAction_, fitAction_}) bar->addAction(a);
  // The button that shows the tools a narrow window has no room for.
  for (QToolButton* b : bar->findChildren<QToolButton*>())
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
      b->setAccessibleName(tr("More tools"));
}

void PrepareWindow::buildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);

  songLine_ = new QLabel(tr("No song is open"), central);
  songLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont big = songLine_->font();
  big.setBold(true);
  songLine_->setFont(big);
  column->addWidget(songLine_);

  message_ = new QLabel(central);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setTextFormat(Qt::PlainText);
  message_->hide();
  column->addWidget(message_);

  timeline_ = new TimelineView(central);
  timeline_->setMinimumHeight(220);
  // Stretch 1: the timeline takes all the height the other rows leave.
  column->addWidget(timeline_, 1);

  // The plan as text, and the grid it is numbered on.
  auto* planRow = new QGridLayout();
  auto* planLabel = new QLabel(tr("&Plan:"), central);
  planText_ = new QLineEdit(central);
  planText_->setAccessibleName(tr("Plan as a --sections list"));
  planText_->setPlaceholderText(tr("1:intro,5:A,13:fill,14:B,29:ending"));
  planText_->setEnabled(false);
  planLabel->setBuddy(planText_);
  suggest_ = new QPushButton(tr("Use the S&uggestion"), central);
  suggest_->setAccessibleName(tr("Use the suggestion"));
  planError_ = new QLabel(central);
  planError_->setObjectName(QStringLiteral("planError"));
  planError_->setWordWrap(true);
  planError_->hide();
  planRow->addWidget(planLabel, 0, 0);
  planRow->addWidget(planText_, 0, 1);
  planRow->addWidget(suggest_, 0, 2);
  // The plan's error shows below the text field and the suggestion button, spanning both columns.
  planRow->addWidget(planError_, 1, 1, 1, 2);

  auto* gridRow = new QHBoxLayout();
  auto* pickupLabel = new QLabel(tr("Pic&kup:"), central);
  pickup_ = new QDoubleSpinBox(central);
  pickup_->setAccessibleName(tr("Pickup in beats"));
  // Pickups from 0 to 64 beats, in half-beat steps.
  pickup_->setRange(0, 64);
  pickup_->setDecimals(1);
  pickup_->setSingleStep(0.5);
  pickup_->setSuffix(tr(" beats"));
  pickup_->setToolTip(
      tr("Measure 1 begins this many beats after the start; the beats before it "
         "are the lead-in"));
  pickupLabel->setBuddy(pickup_);
  auto* meterLabel = new QLabel(tr("&Meter:"), central);
  meter_ = new QComboBox(central);
  meter_->setAccessibleName(tr("Meter"));
  meter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  meterLabel->setBuddy(meter_);
  useFound_ = new QPushButton(tr("Use the Bar Lines &Found"), central);
  useFound_->setAccessibleName(tr("Use the bar lines found in the music"));
  useFound_->setEnabled(false);
  found_ = new QLabel(central);
  found_->setWordWrap(true);
  found_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  gridRow->addWidget(pickupLabel);
  gridRow->addWidget(pickup_);
  gridRow->addSpacing(12);
  gridRow->addWidget(meterLabel);
  gridRow->addWidget(meter_);
  gridRow->addWidget(useFound_);
  gridRow->addSpacing(12);
  gridRow->addWidget(found_, 1);

  column->addLayout(planRow);
  column->addLayout(gridRow);

  listen_ = new ListenPanel(central);
  column->addWidget(listen_);

  auto* saveRow = new QHBoxLayout();
  auto* folderLabel = new QLabel(tr("Save &to:"), central);
  folder_ = new QLineEdit(central);
  folder_->setAccessibleName(tr("Song folder to save into"));
  folderLabel->setBuddy(folder_);
  auto* choose = new QPushButton(tr("C&hoose\u2026"), central);
  choose->setAccessibleName(tr("Choose the song folder"));
  saveButton_ = new QPushButton(tr("&Save"), central);
  saveButton_->setAccessibleName(tr("Save"));
  volbrenButton_ = new QPushButton(tr("Open in &Volbren"), central);
  volbrenButton_->setAccessibleName(tr("Open in Volbren"));
  saveRow->addWidget(folderLabel);
  saveRow->addWidget(folder_, 1);
  saveRow->addWidget(choose);
  saveRow->addWidget(saveButton_);
  saveRow->addWidget(volbrenButton_);
  column->addLayout(saveRow);

  report_ = new QPlainTextEdit(central);
  report_->setAccessibleName(tr("What Save writes"));
  report_->setReadOnly(true);
  // The report shows about seven lines and scrolls for the rest.
  report_->setMaximumHeight(report_->fontMetrics().lineSpacing() * 7);
  report_->horizontalScrollBar()->setAccessibleName(tr("Scroll the report sideways"));
  report_->verticalScrollBar()->setAccessibleName(tr("Scroll the report"));
  column->addWidget(report_);

  setCentralWidget(central);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  connect(timeline_, &TimelineView::planEdited, this, &PrepareWindow::afterPlanChange);
  // Moving the cursor moves the measure Play starts from and shows it on the button.
  connect(timeline_, &TimelineView::cursorMoved, listen_, &ListenPanel::setStartMeasure);
  connect(timeline_, &TimelineView::playRequested, this, &PrepareWindow::listenFrom);
  connect(planText_, &QLineEdit::editingFinished, this, &PrepareWindow::planTextEdited);
  connect(suggest_, &QPushButton::clicked, this, [this] {
    // afterPlanChange runs only when Replace reports that the plan took the suggestion.
    if (song_ && plan_.Replace(song_->suggested)) afterPlanChange();
  });
  // Both grid controls feed gridEdited, which ignores changes made while updatingControls_ is set.
  connect(pickup_, &QDoubleSpinBox::valueChanged, this, &PrepareWindow::gridEdited);
  connect(meter_, &QComboBox::currentIndexChanged, this, &PrepareWindow::gridEdited);
  connect(useFound_, &QPushButton::clicked, this, [this] {
    if (!song_) return;
    // The guard stops the two setters from calling gridEdited one by one; it is called once at the
    // end, with both values in place. A found meter is looked up by its text among the items'
    // data; no meter picks item 0, the song's own.
    updatingControls_ = true;
    pickup_->setValue(song_->found.pickupBeats);
    meter_->setCurrentIndex(song_->found.meter ? meter_->findData(Q(song_->found.meter->text()))
                                               : 0);
    updatingControls_ = false;
    gridEdited();
  });
  connect(choose, &QPushButton::clicked, this, &PrepareWindow::chooseSaveFolder);
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(false); });
  connect(volbrenButton_, &QPushButton::clicked, this, &PrepareWindow::openInVolbren);
  connect(listen_, &ListenPanel::playRequested, this, &PrepareWindow::listenFrom);
  connect(listen_, &ListenPanel::said, this, &PrepareWindow::setStatus);
  // A measure position becomes a tick: the tick where measure 1 begins plus (measure − 1) whole
  // measures, never below 0. With measure 1 at tick 480 and 1920 ticks a measure, 3.5 gives 480 +
  // 2.5 × 1920 = 5280.
  connect(listen_, &ListenPanel::playheadMoved, this, [this](double measure) {
    if (measure < 0 || !song_) {
      timeline_->setPlayhead(-1);
      return;
    }
    const prep::BarGrid& g = timeline_->grid();
    timeline_->setPlayhead(std::max<int64_t>(
        0, static_cast<int64_t>(static_cast<double>(prepwin::BarTick(g, 1)) +
                                (measure - 1) * static_cast<double>(g.measureTicks))));
  });
}

void PrepareWindow::setListenEngine(std::unique_ptr<ListenEngine> engine) {
  listen_->setEngine(std::move(engine));
  // Play becomes usable only when a song is already open.
  listen_->setSongReady(song_ != nullptr);
}

QString PrepareWindow::message() const {
  return message_->isVisible() || !message_->text().isEmpty() ? message_->text() : QString();
}

QString PrepareWindow::statusText() const {
  return status_->text();
}

// True while any job is unanswered or a check is still waiting on its timer.
bool PrepareWindow::busy() const {
  return pendingJobs_ > 0 || checkTimer_.isActive();
}

void PrepareWindow::setStatus(const QString& text) {
  status_->setText(text);
}

void PrepareWindow::setSaveFolder(const QString& folder) {
  folder_->setText(folder);
}

QString PrepareWindow::saveFolder() const {
  return folder_->text();
}

void PrepareWindow::updateActions() {
  const bool open = song_ != nullptr;
  for (QAction* a : {saveAction_, zoomInAction_, zoomOutAction_, fitAction_, listenAction_})
    a->setEnabled(open);
  saveButton_->setEnabled(open);
  undoAction_->setEnabled(open && plan_.CanUndo());
  redoAction_->setEnabled(open && plan_.CanRedo());
  planText_->setEnabled(open);
  suggest_->setEnabled(open && song_ && !song_->suggested.empty());
  pickup_->setEnabled(open);
  meter_->setEnabled(open);
  // The bar lines found are offered only when they are sure and differ from the plan's grid;
  // `open` short-circuits before song_ is read.
  useFound_->setEnabled(open && song_->foundSure && plan_.grid() != song_->found);
  // Open in Volbren needs a folder saved since the song was opened, since install clears
  // lastSaved_.
  const bool saved = !lastSaved_.isEmpty();
  volbrenAction_->setEnabled(saved);
  volbrenButton_->setEnabled(saved);
}

void PrepareWindow::open(const QString& path) {
  // A new generation makes every answer to a job given before this open be dropped; those answers
  // still count pendingJobs_ down.
  const int gen = ++generation_;
  ++pendingJobs_;
  setStatus(tr("Opening %1\u2026").arg(QFileInfo(path).fileName()));
  const std::string file = S(path);
  // The job's result holds OpenSong's return code, the opened song and the error text.
  jobs_.Run<std::pair<int, std::pair<prepwin::OpenedSong, std::string>>>(
      this,
      [file] {
        std::pair<int, std::pair<prepwin::OpenedSong, std::string>> r;
        r.first = prepwin::OpenSong(file, r.second.first, r.second.second);
        return r;
      },
      [this, gen, path](std::pair<int, std::pair<prepwin::OpenedSong, std::string>>& r) {
        --pendingJobs_;
        // A later open has superseded this one.
        if (gen != generation_) return;
        if (r.first != 0) {
          // The song shown, if any, stays as it was.
          const QString reason = Q(r.second.second);
          message_->setText(reason);
          message_->show();
          setStatus(tr("Could not open %1").arg(QFileInfo(path).fileName()));
          emit openFailed(reason);
          return;
        }
        install(std::move(r.second.first));
      });
}

void PrepareWindow::install(prepwin::OpenedSong song) {
  // Whatever plays from the old song is stopped before the song is replaced.
  listen_->stop();
  song_ = std::make_unique<prepwin::OpenedSong>(std::move(song));
  // The plan model starts over from the song's own plan, measure count, grid and bar lines.
  plan_.Reset(song_->plan, song_->measures, song_->grid, song_->bars);
  // Nothing has been saved for this song yet, which disables Open in Volbren.
  lastSaved_.clear();
  timeline_->setSong(&song_->sketch, &plan_);
  showGrid();
  timeline_->fitSong();
  // Long songs open at a zoom that still shows each measure, from their start.
  if (timeline_->pixelsPerMeasure() < 12)
    timeline_->setPixelsPerMeasure(12, timeline_->timelineLeft());
  // The cursor starts at the plan's first entry, or at measure 1 when the plan is empty.
  timeline_->setCursorMeasure(song_->plan.empty() ? 1 : song_->plan.front().measure);

  const QFileInfo file(Q(song_->path));
  setWindowTitle(tr("%1 \u2013 Volbren Prepare").arg(file.fileName()));
  songLine_->setText(tr("%1: %2 measures; opened with %3")
                         .arg(file.fileName())
                         .arg(song_->measures)
                         .arg(Q(song_->planFrom)));
  // The folder the song came with, else a new one under the home folder.
  folder_->setText(song_->folder.empty() ? defaultSaveFolder() : Q(song_->folder));
  showInfo(song_->info);
  showCheck(song_->check);
  planText_->setText(Q(plan_.Text()));
  planError_->hide();
  listen_->setSongReady(true);
  setStatus(tr("Opened %1").arg(file.fileName()));
  updateActions();
  emit songOpened();
}

QString PrepareWindow::defaultSaveFolder() const {
  // A folder of its own for each song, under the home folder, where the
  // performer may write whatever folder the song came from.
  QString name = QFileInfo(Q(song_->path)).fileName();
  // Extensions are chopped in this order, so "tune.mid.gz" loses ".gz" and then ".mid", leaving
  // "tune".
  for (const char* ext : {".gz", ".mid", ".midi", ".kar", ".MID", ".MIDI", ".KAR"})
    if (name.endsWith(QLatin1String(ext))) name.chop(static_cast<int>(std::strlen(ext)));
  // A song already named Output takes its folder's name: ".../Waltz/Output.mid" gives "Waltz".
  if (name == QLatin1String("Output")) name = QFileInfo(Q(song_->path)).dir().dirName();
  return QDir::home().filePath(QStringLiteral("Volbren/") + name);
}

void PrepareWindow::showGrid() {
  if (!song_) return;
  // The guard keeps gridEdited from reacting while the controls are refilled.
  updatingControls_ = true;
  const prepwin::GridChoice& choice = plan_.grid();
  pickup_->setValue(choice.pickupBeats);
  meter_->clear();
  // The first item carries empty data, meaning the song's own meter; the others carry their text,
  // which gridEdited parses.
  meter_->addItem(tr("as the song: %1").arg(Q(song_->fileMeter.text())), QString());
  for (const char* m : kMeters) meter_->addItem(QString::fromLatin1(m), QString::fromLatin1(m));
  // The plan's meter is chosen by its text, or the first item when the plan keeps the song's
  // meter.
  meter_->setCurrentIndex(choice.meter ? meter_->findData(Q(choice.meter->text())) : 0);
  updatingControls_ = false;
  useFound_->setEnabled(song_->foundSure && choice != song_->found);
  timeline_->setGrid(plan_.bars());
}

void PrepareWindow::showInfo(const std::vector<std::string>& info) {
  // What the song's file and its music say about its bar lines: --info's
  // lines on the meter and the first note, and the bar lines the music has.
  QStringList lines;
  for (const std::string& l : info)
    if (l.rfind("tempo ", 0) == 0 || l.rfind("first note", 0) == 0) lines << Q(l);
  if (song_ && !song_->barLines.empty()) lines << Q(song_->barLines);
  found_->setText(lines.join('\n'));
}

void PrepareWindow::showCheck(const prepwin::SongCheck& check) {
  QStringList shown;
  for (const std::string& n : check.notes) shown << Q(n);
  // A refusal is put before the notes, so it is read first.
  if (!check.refusal.empty()) shown.prepend(Q(check.refusal));
  message_->setText(shown.join('\n'));
  message_->setVisible(!shown.isEmpty());
  QPalette pal = message_->palette();
  // Red when Save would refuse, otherwise the window's own text colour.
  pal.setColor(QPalette::WindowText,
               check.refusal.empty() ? palette().color(QPalette::WindowText) : QColor(200, 30, 20));
  message_->setPalette(pal);
  QStringList report;
  report << tr("What Save writes:");
  // A refusal takes the place of the whole list of what Save writes.
  if (!check.refusal.empty())
    report << tr("nothing: %1").arg(Q(check.refusal));
  else
    for (const std::string& l : check.report) report << Q(l);
  report << QString() << tr("What the song holds (volbren-prepare --info):");
  if (song_)
    for (const std::string& l : song_->info) report << Q(l);
  report_->setPlainText(report.join('\n'));
  // The Save button's tooltip carries the refusal, and is cleared when there is none.
  saveButton_->setToolTip(check.refusal.empty() ? QString() : Q(check.refusal));
}

void PrepareWindow::afterPlanChange() {
  if (!song_) return;
  if (plan_.grid() != song_->grid) {
    // Undo or redo crossed a change of the grid.
    showGrid();
  }
  timeline_->planChanged();
  const QString text = Q(plan_.Text());
  // The field is rewritten only when it differs, which leaves an equal text and its cursor
  // untouched.
  if (planText_->text() != text) planText_->setText(text);
  planError_->hide();
  // Clears the error that was read out with the field.
  planText_->setAccessibleDescription(QString());
  updateActions();
  // Restarting the timer folds a run of quick edits into one check.
  scheduleCheck();
}

void PrepareWindow::scheduleCheck() {
  checkTimer_.start();
}

void PrepareWindow::runCheck() {
  if (!song_) return;
  const prepwin::GridChoice choice = plan_.grid();
  // A new grid needs the suggestion and the song's lines on it too.
  const bool regrid = choice != song_->grid;
  // On failure the error is shown as the refusal and song_ is left as it was; checked is emitted
  // either way.
  recheck(choice, regrid,
          [this, choice, regrid](int rc, prepwin::Regridded& r, std::string& error) {
            if (rc != 0) {
              prepwin::SongCheck failed;
              failed.refusal = error;
              showCheck(failed);
              emit checked();
              return;
            }
            // Only a new grid brings a new suggestion and new info lines to keep.
            if (regrid) takeGrid(choice, r);
            song_->check = r.check;
            showCheck(song_->check);
            updateActions();
            emit checked();
          });
}

void PrepareWindow::gridEdited() {
  // Changes made by showGrid or the Use the Bar Lines Found button are ignored here.
  if (updatingControls_ || !song_) return;
  prepwin::GridChoice choice;
  choice.pickupBeats = pickup_->value();
  const QString meter = meter_->currentData().toString();
  // Empty data means the song's own meter, so choice.meter stays unset.
  if (!meter.isEmpty()) choice.meter = prep::ParseMeter(S(meter));
  // Choosing what the plan already uses starts no job.
  if (choice == plan_.grid()) return;
  setStatus(tr("Laying the bar lines again\u2026"));
  recheck(choice, true, [this, choice](int rc, prepwin::Regridded& r, std::string& error) {
    if (rc != 0) {
      setStatus(Q(error));
      showGrid();  // the controls go back to the plan's grid
      return;
    }
    // The plan's entries are carried from the old bar lines to the new ones, with the new measure
    // count, as one step that undo and redo can cross.
    plan_.ChangeGrid(choice, r.bars,
                     prepwin::TranslatePlan(plan_.entries(), plan_.bars(), r.bars, r.measures),
                     r.measures);
    takeGrid(choice, r);
    showGrid();
    afterPlanChange();
    // Reports the tick where measure 1 now begins.
    setStatus(tr("Measure 1 now begins at tick %1").arg(r.bars.firstBar));
  });
}

void PrepareWindow::recheck(const prepwin::GridChoice& choice, bool regrid,
                            std::function<void(int, prepwin::Regridded&, std::string&)> done) {
  // Everything the job needs is copied here on the window's thread, because plan_ and song_ may
  // change before the job runs.
  const int gen = generation_;
  const std::string path = song_->path;
  const prepwin::FileStamp stamp = song_->stamp;
  const std::vector<prep::PlanEntry> plan = plan_.Plan();
  struct Answer {
    int rc = 0;
    prepwin::Regridded r;
    std::string error;
  };
  ++pendingJobs_;
  jobs_.Run<Answer>(
      this,
      [=] {
        Answer a;
        a.rc = prepwin::Recheck(path, stamp, choice, plan, regrid, a.r, a.error);
        return a;
      },
      [this, gen, done](Answer& a) {
        --pendingJobs_;
        // Dropped when another song was opened meanwhile or no song is open.
        if (gen == generation_ && song_) done(a.rc, a.r, a.error);
      });
}

void PrepareWindow::takeGrid(const prepwin::GridChoice& choice, prepwin::Regridded& r) {
  // The song now records the grid whose suggestion and info it holds.
  song_->grid = choice;
  song_->suggested = std::move(r.suggested);
  song_->suggestionNote = r.suggestionNote;
  song_->info = std::move(r.info);
  showInfo(song_->info);
}

void PrepareWindow::planTextEdited() {
  if (!song_) return;
  const std::string text = S(planText_->text());
  // Nothing new to parse: only the old error is cleared.
  if (text == plan_.Text()) {
    planError_->hide();
    return;
  }
  std::string error;
  // A text that does not parse leaves the plan as it was and shows the reason under the field.
  if (plan_.SetText(text, error) != 0) {
    planError_->setText(Q(error));
    planError_->show();
    planText_->setAccessibleDescription(Q(error));  // read out with the field
    return;
  }
  afterPlanChange();
}

void PrepareWindow::listenFrom(int measure) {
  // Without a song or an engine there is nothing to prepare.
  if (!song_ || !listen_->engine()) return;
  // The start measure is set at once, before the bytes are ready, so Play uses it.
  listen_->setStartMeasure(measure);
  const int gen = generation_;
  const std::string path = song_->path;
  const prepwin::FileStamp stamp = song_->stamp;
  const prepwin::GridChoice choice = plan_.grid();
  const std::vector<prep::PlanEntry> plan = plan_.Plan();
  ++pendingJobs_;
  setStatus(tr("Preparing to play from measure %1\u2026").arg(measure));
  struct Answer {
    int rc = 0;
    std::vector<uint8_t> bytes;
    int leadIn = 0;
    std::string error;
  };
  jobs_.Run<Answer>(
      this,
      [=] {
        Answer a;
        // The bytes are built from the plan and grid as they were when Listen was asked, with the
        // count of lead-in measures written before measure 1.
        a.rc = prepwin::PreparedBytes(path, stamp, choice, plan, a.bytes, a.leadIn, a.error);
        return a;
      },
      [this, gen](Answer& a) {
        --pendingJobs_;
        if (gen != generation_) return;
        if (a.rc != 0) {
          setStatus(Q(a.error));
          return;
        }
        // Failures of play() itself reach the status line through the panel's said signal.
        listen_->play(a.bytes, a.leadIn);
      });
}

void PrepareWindow::save(bool replace) {
  if (!song_) return;
  planTextEdited();  // a plan typed and not yet taken goes in first
  QString folder = folder_->text().trimmed();
  // Only a leading "~/" is expanded against the home folder; every other form is used as typed.
  if (folder.startsWith(QLatin1String("~/"))) folder = QDir::home().filePath(folder.mid(2));
  if (folder.isEmpty()) {
    // An empty folder opens the chooser instead; Save has to be asked for again afterwards.
    chooseSaveFolder();
    return;
  }
  const QString output = QDir(folder).filePath(QStringLiteral("Output.mid"));
  // save(true) comes from the question below and skips it.
  if (!replace && QFileInfo::exists(output)) {
    auto* ask =
        new QMessageBox(QMessageBox::Question, tr("Replace Output.mid?"),
                        tr("%1 already holds an Output.mid. Replace it, and its plan?").arg(folder),
                        QMessageBox::Yes | QMessageBox::No, this);
    ask->setDefaultButton(QMessageBox::No);
    // The box is not modal and deletes itself when closed; Yes calls save(true), which reads the
    // folder field again.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::finished, this, [this](int result) {
      if (result == QMessageBox::Yes) save(true);
    });
    ask->open();
    return;
  }
  const int gen = generation_;
  const std::string path = song_->path;
  const prepwin::FileStamp stamp = song_->stamp;
  const prepwin::GridChoice choice = plan_.grid();
  // Save takes the plan's lane entries, where checking and listening take plan_.Plan().
  const std::vector<prepwin::LaneEntry> plan = plan_.entries();
  const std::string target = S(folder);
  ++pendingJobs_;
  setStatus(tr("Saving into %1\u2026").arg(folder));
  struct Answer {
    int rc = 0;
    std::vector<std::string> report;
    std::string error;
  };
  jobs_.Run<Answer>(
      this,
      [=] {
        Answer a;
        a.rc = prepwin::SaveSong(path, stamp, target, choice, plan, a.report, a.error);
        return a;
      },
      [this, gen, folder](Answer& a) {
        --pendingJobs_;
        if (gen != generation_) return;
        if (a.rc != 0) {
          message_->setText(Q(a.error));
          message_->show();
          setStatus(tr("Not saved: %1").arg(Q(a.error)));
          emit saved(false);
          return;
        }
        QStringList lines;
        for (const std::string& l : a.report) lines << Q(l);
        report_->setPlainText(lines.join('\n'));
        // Remembering the folder enables Open in Volbren.
        lastSaved_ = folder;
        setStatus(tr("Saved Output.mid and %1 in %2")
                      .arg(QString::fromLatin1(prepwin::kPlanFileName.data(),
                                               static_cast<int>(prepwin::kPlanFileName.size())),
                           folder));
        updateActions();
        emit saved(true);
      });
}

void PrepareWindow::openInVolbren() {
  if (lastSaved_.isEmpty()) return;
  const QString program = VolbrenProgram();
  // Volbren runs detached from this process, given the saved folder as its argument and as its
  // working folder.
  if (QProcess::startDetached(program, {lastSaved_}, lastSaved_))
    setStatus(tr("Started Volbren on %1").arg(lastSaved_));
  else
    setStatus(tr("Could not start %1").arg(program));
}

void PrepareWindow::chooseOpen() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Open a MIDI song"), lastOpenDir_,
      tr("MIDI songs (*.mid *.midi *.kar *.mid.gz *.MID *.MIDI *.KAR);;All files (*)"));
  if (path.isEmpty()) return;
  // The next Open dialog starts in this song's folder.
  lastOpenDir_ = QFileInfo(path).absolutePath();
  open(path);
}

void PrepareWindow::chooseOpenFolder() {
  const QString path =
      QFileDialog::getExistingDirectory(this, tr("Open a song folder"), lastOpenDir_);
  if (path.isEmpty()) return;
  lastOpenDir_ = path;
  // The folder's path goes to open() in the same way as a file's.
  open(path);
}

void PrepareWindow::chooseSaveFolder() {
  QString start = folder_->text();
  while (!start.isEmpty() && !QFileInfo(start).isDir()) start = QFileInfo(start).path();
  const QString path =
      QFileDialog::getExistingDirectory(this, tr("Save into a song folder"), start);
  if (!path.isEmpty()) folder_->setText(path);
}

void PrepareWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only the first dropped item is considered, and it must be a local file.
  if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
      event->mimeData()->urls().first().isLocalFile())
    event->acceptProposedAction();
}

void PrepareWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  open(urls.first().toLocalFile());
}

void PrepareWindow::closeEvent(QCloseEvent* event) {
  // Listen is silenced before the window closes.
  listen_->stop();
  QMainWindow::closeEvent(event);
}
