#include "transport/SectionControlSender.h"

#include "ui/DialogContext.h"

int SendYmSysEx(DialogContext& /*ctx*/, uint8_t /*ss*/, int /*on*/) {
  return 0;
}
