#include "platform/x11/MouseClick.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#if VOLBREN_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

namespace {
class NoClicker : public LeftClicker {
 public:
  void ClickLeft() override {}
};

#if VOLBREN_HAVE_XTEST
constexpr unsigned kLeftButton = 1;
constexpr std::chrono::milliseconds kHold{45};

// Presses and releases the left button where the pointer stands, through the
// display's XTest extension; the pointer does not move.
class XTestClicker : public LeftClicker {
 public:
  explicit XTestClicker(Display* dpy) : dpy_(dpy) {}
  ~XTestClicker() override { XCloseDisplay(dpy_); }
  XTestClicker(const XTestClicker&) = delete;
  XTestClicker& operator=(const XTestClicker&) = delete;

  void ClickLeft() override {
    XTestFakeButtonEvent(dpy_, kLeftButton, True, CurrentTime);
    XFlush(dpy_);  // the press reaches the server now, not with the release
    std::this_thread::sleep_for(kHold);
    XTestFakeButtonEvent(dpy_, kLeftButton, False, CurrentTime);
    XFlush(dpy_);
  }

 private:
  Display* dpy_;
};

std::unique_ptr<LeftClicker> MakeXTestClicker() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  Display* dpy = XOpenDisplay(name);
  if (dpy == nullptr) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  return std::make_unique<XTestClicker>(dpy);
}
#endif
}  // namespace

std::unique_ptr<LeftClicker> MakeLeftClicker() {
#if VOLBREN_HAVE_XTEST
  if (auto clicker = MakeXTestClicker()) return clicker;
#endif
  return std::make_unique<NoClicker>();
}
