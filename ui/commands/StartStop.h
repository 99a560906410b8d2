#pragma once

struct DialogContext;

void StartCommand(DialogContext& ctx);  // "Start": begins the count-in
void CountInTick(DialogContext& ctx);   // timer 1
void StopCommand(DialogContext& ctx);   // "Stop" and the control's PlayEnd
void ErrorReport(DialogContext& ctx);   // the control's Error
