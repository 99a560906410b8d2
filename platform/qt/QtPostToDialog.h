#pragma once

#include "quenta/QuentaControl.h"

// Posts functions to the application's GUI thread, from any thread; each
// runs there in the event loop, in the order posted.
PostToDialog MakeQtPoster();
