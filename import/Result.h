#pragma once

#include <string>
#include <utility>

// What a step that can fail hands back: success, or failure with the text
// that says why (worded for the status line where the dialog shows it).
// Numeric codes stay only where they are the system's own (section-control
// sends, long-message calls, the control's Error).
struct Result {
  bool ok = true;
  std::string text;

  static Result Ok() { return {}; }
  static Result Fail(std::string why) { return {false, std::move(why)}; }
};
