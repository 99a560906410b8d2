#pragma once

struct DialogContext;

// "Queue": compiles the event list into the control's schedule.
void QueueCommand(DialogContext& ctx);
