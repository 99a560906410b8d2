// Prints the main dialog's size and every control's rectangle, in dialog
// units: "dialog <w> <h>" then "<id> <x> <y> <w> <h>" per control.

#include <cstdio>

#include "ui/DialogTemplate.h"

int main() {
  const DialogDef& d = MainDialogTemplate();
  std::printf("dialog %d %d\n", d.width, d.height);
  for (const ControlDef& c : d.controls)
    if (c.id >= 0) std::printf("%d %d %d %d %d\n", c.id, c.x, c.y, c.w, c.h);
  return 0;
}
