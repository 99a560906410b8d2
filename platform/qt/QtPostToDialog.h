#pragma once

#include <memory>

#include "quenta/DialogWatch.h"

// Watches the scheduling control's event descriptor in the application's
// GUI event loop: the control's events run there, in order, and the
// control's threads never touch Qt.
std::unique_ptr<DialogWatch> MakeQtPoster();
