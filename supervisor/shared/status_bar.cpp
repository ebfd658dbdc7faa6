// The status line. Until the console gets its title line, updates are accepted and
// nothing is drawn.
#include "supervisor/shared/status_bar.h"

static bool status_bar_suspended;

void supervisor_status_bar_init(void) { status_bar_suspended = false; }
void supervisor_status_bar_suspend(void) { status_bar_suspended = true; }
void supervisor_status_bar_resume(void) { status_bar_suspended = false; }
void supervisor_status_bar_request_update(bool) {}
void supervisor_status_bar_clear(void) {}
