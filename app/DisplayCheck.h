#pragma once

#include <string>

// Whether the toolkit will find a display: it aborts the process when it
// finds none, so this is asked before it starts. `platform` is what
// -platform or QT_QPA_PLATFORM names (empty: the toolkit's default),
// `x11Display` what -display or DISPLAY names. On false, `which` names the
// display that could not be opened.
bool DisplayAvailable(const std::string& platform, const std::string& x11Display,
                      std::string& which);

// The platform and X display from the toolkit's options and the
// environment, as the toolkit itself takes them.
void ToolkitDisplay(int argc, char** argv, std::string& platform, std::string& x11Display);
