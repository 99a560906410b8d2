#pragma once

struct DialogContext;

// "Load Output.mid": reads the song into the event list, shows its facts and
// refreshes the device list.
void LoadCommand(DialogContext& ctx);
