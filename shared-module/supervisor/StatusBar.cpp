// The status bar's two switches. Turning one off first blanks what that output shows (the
// host's title, the terminal's status area) while it is still on, so nothing stale stays.
#include "shared-module/supervisor/StatusBar.h"

#include "shared-bindings/supervisor/StatusBar.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/status_bar.h"

supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj = {{&supervisor_status_bar_type}, true, true, false};

void supervisor_status_bar_obj_init(supervisor_status_bar_obj_t *self) {
    self->console = true;
    self->display = true;
    self->updated = false;
}

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self) { return self->console; }

void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->console == enabled) {
        return;
    }
    if (self->updated) {
        supervisor_status_bar_clear();
    }
    self->console = enabled;
    supervisor_status_bar_update();
}

bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self) { return self->display; }

void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->display == enabled) {
        return;
    }
    if (self->updated) {
        supervisor_terminal_clear_status_bar();
    }
    self->display = enabled;
    supervisor_status_bar_update();
}

void shared_module_supervisor_status_bar_updated(supervisor_status_bar_obj_t *self) { self->updated = true; }
