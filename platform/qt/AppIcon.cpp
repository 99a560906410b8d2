#include "platform/qt/AppIcon.h"

#include <QtGlobal>

// The icons are compiled into this static library; its resources must be
// registered once by hand.
static void InitIconResources() {
  Q_INIT_RESOURCE(volbren);
}

QIcon VolbrenIcon() {
  static const bool registered = (InitIconResources(), true);
  (void)registered;
  QIcon icon;
  for (const int size : {16, 24, 32, 48})
    icon.addFile(QStringLiteral(":/icons/volbren-%1.png").arg(size), QSize(size, size));
  return icon;
}
