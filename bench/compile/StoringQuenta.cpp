#include "bench/compile/StoringQuenta.h"

void StoringQuenta::OpenDev() {
  schedule.clear();
  open_ = true;
}

// The schedule's storage is kept for the next schedule, as a control that
// is queued again and again would keep it.
void StoringQuenta::CloseDev() {
  schedule.clear();
  open_ = false;
}
