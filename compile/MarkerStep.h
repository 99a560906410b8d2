#pragma once

#include <cstdint>

#include "compile/CompilerTexts.h"

struct CompileJob;

// One drum marker (a note on of channel 10) at time `timeMs`: counts it,
// translates it for the keyboard family, applies the intro rule and queues
// it with its tag. Returns BadDrumData for a key outside 51 to 62 and
// TooManyMarkers at the MsTagMaxCn-th marker; nothing is queued then.
CompileResult MarkerStep(const CompileJob& job, int32_t key, int32_t velocity, int32_t timeMs);
