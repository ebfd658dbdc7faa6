// The run cycle's hooks into the display engine live with the engine
// (shared-module/displayio/__init__.cpp); this file keeps the supervisor's header's home.
#include "supervisor/shared/display.h"
