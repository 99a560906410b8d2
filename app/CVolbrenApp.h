#pragma once

#include <QApplication>

// The application: sets up the toolkit, builds the program's state, the
// scheduling control and the main dialog, and runs the dialog until "Quit".
class CVolbrenApp {
 public:
  CVolbrenApp(int& argc, char** argv);
  CVolbrenApp(const CVolbrenApp&) = delete;
  CVolbrenApp& operator=(const CVolbrenApp&) = delete;

  // Runs the dialog modally; returns the process's exit code.
  int InitInstance();

 private:
  QApplication app_;
};
