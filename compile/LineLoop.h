#pragma once

#include "compile/CompilerTexts.h"

struct CompileJob;

// Turns event lines 0 to ItemCount - 1 into timed messages with their tags;
// drum markers go through the marker step. Stops at the first bad line and
// returns why; what was queued before it stays.
CompileResult CompileEventLines(const CompileJob& job);
