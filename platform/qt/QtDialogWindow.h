#pragma once

#include <QFont>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/DialogUnits.h"
#include "ui/DialogTemplate.h"
#include "ui/DialogWindow.h"

class DialogWidget;
class EditLimitValidator;
class ListSourceModel;
class QWidget;

// The dialog window in Qt Widgets, built from a dialog template: one widget
// per control, in template order, at the control's rectangle converted from
// dialog units with the dialog font's metrics. Clicks and timer ticks go to
// the handlers that the program sets; the dialog's logic decides, the
// window only shows.
class QtDialogWindow : public DialogWindow {
 public:
  // A click on a control; returns true when the dialog is to end.
  using CommandHandler = std::function<bool(int id)>;
  using TimerHandler = std::function<void(int timerId)>;

  explicit QtDialogWindow(const DialogDef& def = MainDialogTemplate());
  ~QtDialogWindow() override;
  QtDialogWindow(const QtDialogWindow&) = delete;
  QtDialogWindow& operator=(const QtDialogWindow&) = delete;

  void setCommandHandler(CommandHandler handler) { onCommand_ = std::move(handler); }
  void setTimerHandler(TimerHandler handler) { onTimer_ = std::move(handler); }

  // Shows the window and runs it until the command handler ends it.
  int exec();

  DialogWidget& widget() { return *dialog_; }
  // The control of an id (the first one for the id of the static labels),
  // or nullptr.
  QWidget* control(int id) const;
  // Every control's widget in template order, static labels included.
  const std::vector<QWidget*>& controls() const { return widgets_; }
  BaseUnits baseUnits() const { return units_; }
  QRect pixelRect(const ControlDef& c) const;

  void setText(int id, const std::string& text) override;
  std::string text(int id) const override;
  void setLimitText(int id, int chars) override;
  void enable(int id, bool on) override;
  bool isEnabled(int id) const override;
  void setFocus(int id) override;
  void setCheck(int id, bool checked) override;
  bool isChecked(int id) const override;

  void listReset(int id) override;
  int listAddString(int id, const std::string& line) override;
  int listCount(int id) const override;
  std::string listText(int id, int index) const override;
  int listCurSel(int id) const override;
  void listSetCurSel(int id, int index) override;
  void listSetSource(int id, const ListSource* source) override;
  void setRedraw(int id, bool on) override;

  void startTimer(int timerId, int periodMs) override;
  void killTimer(int timerId) override;

  // The dialog's font: the system's fixed-pitch font at the template's size.
  static QFont DialogFont(const DialogDef& def);

 private:
  class OwnedLines;

  QWidget* makeControl(const ControlDef& c);
  void command(int id);

  std::unique_ptr<DialogWidget> dialog_;
  BaseUnits units_{};
  std::vector<QWidget*> widgets_;
  std::map<int, QWidget*> byId_;
  std::map<int, EditLimitValidator*> validators_;
  std::map<int, ListSourceModel*> models_;
  std::map<int, std::unique_ptr<OwnedLines>> ownedLines_;
  QTimer* timer_ = nullptr;
  int timerId_ = 0;
  CommandHandler onCommand_;
  TimerHandler onTimer_;
};
