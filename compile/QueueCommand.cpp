#include "compile/QueueCommand.h"

#include "ui/DialogContext.h"

void QueueCommand(DialogContext& /*ctx*/) {}
