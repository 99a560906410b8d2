#pragma once

#include <cstdint>

#include "compile/MarkerTable.h"

struct CompilerState;

// The fill marker (key 61) for each keyboard family.
MarkerMessage RolandFill(CompilerState& cs);
MarkerMessage KorgFill(bool korgFillOn, int32_t velocity, const CompilerState& cs);
MarkerMessage YamahaFill(CompilerState& cs);
