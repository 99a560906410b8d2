#pragma once

class ExitStop;

// Runs an ExitStop when the process ends through exit() while this object
// lives: the toolkit does that when its display connection breaks ("The X11
// connection broke"), and so may a library that gives up. The normal end
// (Quit) destroys this object first, so exit() then finds nothing to run.
class AtExitStop {
 public:
  explicit AtExitStop(ExitStop& stop);
  ~AtExitStop();
  AtExitStop(const AtExitStop&) = delete;
  AtExitStop& operator=(const AtExitStop&) = delete;
};
