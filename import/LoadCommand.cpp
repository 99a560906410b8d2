#include "import/LoadCommand.h"

#include "ui/DialogContext.h"

void LoadCommand(DialogContext& /*ctx*/) {}
