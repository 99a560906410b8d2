#include "app/DisplayCheck.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

#ifdef VOLBREN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool X11Opens(const std::string& name) {
#ifdef VOLBREN_HAVE_X11
  if (name.empty()) return false;
  Display* d = XOpenDisplay(name.c_str());
  if (!d) return false;
  XCloseDisplay(d);
  return true;
#else
  (void)name;
  return false;
#endif
}

// The compositor's socket, where the Wayland client library looks for it.
bool WaylandSocketExists() {
  std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  if (name[0] != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    name = runtime + "/" + name;
  }
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool DisplayAvailable(const std::string& platform, const std::string& x11Display,
                      std::string& which) {
  const std::string shown = x11Display.empty() ? "(DISPLAY is not set)" : x11Display;
  if (platform.empty()) {
    // The toolkit's default: X11, or Wayland where the session names it.
    if (X11Opens(x11Display)) return true;
    if (!Env("WAYLAND_DISPLAY").empty() && WaylandSocketExists()) return true;
    which = shown;
    return false;
  }
  // A list such as "wayland;xcb" is tried in order; any one will do.
  std::istringstream names(platform);
  for (std::string entry; std::getline(names, entry, ';');) {
    const std::string name = entry.substr(0, entry.find(':'));  // "xcb:option"
    if (name == "xcb") {
      if (X11Opens(x11Display)) return true;
      which = shown;
    } else if (std::string_view(name).starts_with("wayland")) {
      if (WaylandSocketExists()) return true;
      which = Env("WAYLAND_DISPLAY").empty() ? "wayland-0" : Env("WAYLAND_DISPLAY");
    } else {
      return true;  // offscreen, vnc, eglfs and the like need no session
    }
  }
  return false;
}

void ToolkitDisplay(int argc, char** argv, std::string& platform, std::string& x11Display) {
  platform = Env("QT_QPA_PLATFORM");
  x11Display = Env("DISPLAY");
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "-platform" || a == "--platform")
      platform = argv[++i];
    else if (a == "-display" || a == "--display")
      x11Display = argv[++i];
  }
}
