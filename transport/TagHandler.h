#pragma once

#include <cstdint>

struct DialogContext;

// The control's TagPlayed: tempo offset, marker count, Yamaha sections, click.
void HandleTagPlayed(DialogContext& ctx, int32_t tag);
