#pragma once

#include <functional>

// How the scheduling control's events reach the dialog's thread. The
// control's threads only signal a file descriptor (one eventfd write: no
// lock, no allocation); the toolkit watches the descriptor on the dialog's
// thread and calls back there. Tests implement it without any toolkit.
class DialogWatch {
 public:
  virtual ~DialogWatch() = default;
  // Called once, on the dialog's thread: from now on, run `ready` on that
  // thread whenever `fd` is readable. `ready` reads the descriptor itself.
  virtual void Watch(int fd, std::function<void()> ready) = 0;
};
