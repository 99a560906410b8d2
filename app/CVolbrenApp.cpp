#include "app/CVolbrenApp.h"

#include <memory>

#include "app/AtExitStop.h"
#include "app/SignalStop.h"
#include "platform/qt/AppIcon.h"
#include "platform/qt/QtDialogWindow.h"
#include "platform/qt/QtPostToDialog.h"
#include "platform/x11/MouseClick.h"
#include "quenta/QuentaControl.h"
#include "transport/ExitStop.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ProgramState.h"

CVolbrenApp::CVolbrenApp(int& argc, char** argv) : app_(argc, argv) {
  QApplication::setApplicationName(QStringLiteral("volbren"));
  // The desktop entry's id, which Wayland compositors match windows to.
  QApplication::setDesktopFileName(QStringLiteral("io.github.volbren.Volbren"));
  QApplication::setWindowIcon(VolbrenIcon());
}

int CVolbrenApp::InitInstance() {
  auto state = std::make_unique<ProgramState>();
  // The control's events come from its player thread; they run on this one.
  std::unique_ptr<QuentaControl> control = MakeQuentaControl(MakeQtPoster());
  if (!control) return 0;  // without the scheduling control nothing is shown
  std::unique_ptr<LeftClicker> clicker = MakeLeftClicker();

  QtDialogWindow win;
  CVolbrenDlg dlg(DialogContext{win, *control, *state, *control, *clicker});
  win.setCommandHandler([&dlg](int id) { return dlg.OnCommand(id); });
  win.setTimerHandler([&dlg](int timerId) { dlg.OnTimer(timerId); });
  // Ended from outside while a device is open: silence it first.
  ExitStop exitStop(*control, state->transport);
  AtExitStop atExit(exitStop);
  SignalStop onSignal(exitStop);
  dlg.OnInitDialog();
  win.exec();  // its result is not looked at: only "Quit" ends it
  return 0;
}
