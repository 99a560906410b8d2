/*
 * Holds the dialog's Start, count-in tick, Stop and Error entry points.
 */
#include "transport/Transport.h"

#include "ui/DialogContext.h"

void StartCommand(DialogContext& /*ctx*/) {}
void CountInTick(DialogContext& /*ctx*/) {}
void StopCommand(DialogContext& /*ctx*/) {}
void ErrorReport(DialogContext& /*ctx*/) {}
