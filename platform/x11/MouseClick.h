#pragma once

#include <memory>

#include "transport/LeftClicker.h"

// The click the program uses: XTest on X11, nothing elsewhere.
std::unique_ptr<LeftClicker> MakeLeftClicker();
