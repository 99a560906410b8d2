#include "transport/TagHandler.h"

#include "ui/DialogContext.h"

void HandleTagPlayed(DialogContext& /*ctx*/, int32_t /*tag*/) {}
