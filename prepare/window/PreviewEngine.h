#pragma once

#include <memory>

#include "prepare/window/ListenEngine.h"

// Listen through Volbren's own path: the prepared song on the scheduling
// control, its real-time player and this machine's MIDI devices. The
// control's events reach the window's thread over its event loop.
std::unique_ptr<ListenEngine> MakePreviewEngine();
