// The status bar object behind supervisor.status_bar: whether the status line goes to the
// console outputs and to the display terminal, and whether a line was written yet.
#pragma once

#include "py/obj.h"

struct supervisor_status_bar_obj_t {
    ks_obj_base_t base;
    bool console;  // the WebSocket and USB outputs get the status line
    bool display;  // the console terminal gets it
    bool updated;  // a line has been written since start-up
};

// The one instance; static, so it survives every run.
extern supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

void supervisor_status_bar_obj_init(supervisor_status_bar_obj_t *self);
bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled);
bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled);
void shared_module_supervisor_status_bar_updated(supervisor_status_bar_obj_t *self);
