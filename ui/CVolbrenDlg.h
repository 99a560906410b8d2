#pragma once

#include <cstdint>
#include <string>

#include "transport/CQuentactrl1.h"
#include "ui/DialogContext.h"

// The main dialog's logic, free of any toolkit: initialisation, the routing
// of commands, timer ticks and control events to their handlers, and the
// handlers of the performance settings. The window only mirrors what this
// class does to its controls.
class CVolbrenDlg : public QuentaEvents {
 public:
  explicit CVolbrenDlg(DialogContext ctx);
  ~CVolbrenDlg() override;
  CVolbrenDlg(const CVolbrenDlg&) = delete;
  CVolbrenDlg& operator=(const CVolbrenDlg&) = delete;

  void OnInitDialog();
  // A button click. Returns true when the dialog is to end (Quit).
  bool OnCommand(int id);
  void OnTimer(int timerId);

  void OnTagPlayed(int32_t& tag) override;
  void OnPlayEnd() override;
  void OnError(int16_t& code, std::string& text) override;

  DialogContext& context() { return ctx_; }

 private:
  void OnQuit();
  void OnCancel();
  void OnLoad();
  void OnQueue();
  void OnStart();
  void OnStop();
  void OnRoland();
  void OnYamaha();
  void OnKorg();
  void OnIntro1();
  void OnIntro2();
  void OnIntro3();
  void OnIntro4();
  void OnEnding1();
  void OnEnding2();
  void OnEnding3();
  void OnEnding4();
  void OnIntroOn();
  void OnClick();

  void CheckBrand(Brand brand);
  void CheckIntro(int introNo);
  void CheckEnding(int endingNo);

  struct Route {
    int id;
    void (CVolbrenDlg::*handler)();
  };
  static const Route kRoutes[];

  DialogContext ctx_;
  bool quit_ = false;
};
