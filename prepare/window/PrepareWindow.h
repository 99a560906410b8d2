#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "prepare/window/BackgroundJobs.h"
#include "prepare/window/model/PlanEdit.h"
#include "prepare/window/model/SongSession.h"

class ListenEngine;
class ListenPanel;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TimelineView;

// "Volbren Prepare": open a MIDI song, see it with its section plan over it,
// correct the plan, listen, and save it into a song folder Volbren plays.
// Everything that reads or writes the song file runs off the window's
// thread; the window only edits the plan and draws.
class PrepareWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit PrepareWindow(QWidget* parent = nullptr);
  ~PrepareWindow() override;

  // Opens a song file or a song folder. The answer comes later: songOpened()
  // or the reason in the message line.
  void open(const QString& path);
  // Listen plays through this engine.
  void setListenEngine(std::unique_ptr<ListenEngine> engine);

  // For tests and the benchmark.
  TimelineView* timeline() const { return timeline_; }
  prepwin::PlanEdit& plan() { return plan_; }
  const prepwin::OpenedSong* song() const { return song_.get(); }
  QString message() const;     // the refusal or notes shown over the timeline
  QString statusText() const;  // the status line
  bool busy() const;           // something is being read or written
  void setSaveFolder(const QString& folder);
  QString saveFolder() const;
  // Saves without asking about a file already there when `replace` is set.
  void save(bool replace = false);

 signals:
  void songOpened();
  void openFailed(const QString& reason);
  void checked();  // the plan's check came back
  void saved(bool ok);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildActions();
  void buildLayout();
  void install(prepwin::OpenedSong song);
  void showGrid();
  void afterPlanChange();
  void scheduleCheck();
  void runCheck();
  void showCheck(const prepwin::SongCheck& check);
  void showInfo(const std::vector<std::string>& info);
  void gridEdited();
  // Checks the plan on `choice` off the window's thread (with `regrid`, lays
  // its bar lines too); `done` runs on the window's thread unless another
  // song was opened meanwhile.
  void recheck(const prepwin::GridChoice& choice, bool regrid,
               std::function<void(int, prepwin::Regridded&, std::string&)> done);
  void takeGrid(const prepwin::GridChoice& choice, prepwin::Regridded& r);
  void planTextEdited();
  void listenFrom(int measure);
  void setStatus(const QString& text);
  void updateActions();
  void chooseOpen();
  void chooseOpenFolder();
  void chooseSaveFolder();
  void openInVolbren();
  QString defaultSaveFolder() const;

  std::unique_ptr<prepwin::OpenedSong> song_;
  prepwin::PlanEdit plan_;
  int generation_ = 0;  // of the song shown: answers about an older one are dropped
  int pendingJobs_ = 0;
  QString lastSaved_;
  QString lastOpenDir_;

  TimelineView* timeline_ = nullptr;
  QLabel* songLine_ = nullptr;
  QLabel* message_ = nullptr;
  QLineEdit* planText_ = nullptr;
  QLabel* planError_ = nullptr;
  QPushButton* suggest_ = nullptr;
  QDoubleSpinBox* pickup_ = nullptr;
  QComboBox* meter_ = nullptr;
  QPushButton* useFound_ = nullptr;
  QLabel* found_ = nullptr;
  ListenPanel* listen_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* volbrenButton_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QLabel* status_ = nullptr;

  QAction* openAction_ = nullptr;
  QAction* openFolderAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* volbrenAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* zoomInAction_ = nullptr;
  QAction* zoomOutAction_ = nullptr;
  QAction* fitAction_ = nullptr;
  QAction* listenAction_ = nullptr;
  QAction* stopAction_ = nullptr;

  QTimer checkTimer_;
  bool updatingControls_ = false;
  // Last, so that it is the first to go: its thread ends before anything
  // its answers would touch.
  BackgroundJobs jobs_;
};
