// The status line. Updates are queued as one background callback (a record that is already
// queued is not queued twice), so a burst of requests writes one line. While suspended (the
// boot script, the raw prompt) nothing is written: the capture and the raw framing never see
// a title, and a request made meanwhile is written once after the resume.
#include "supervisor/shared/status_bar.h"

#include "main.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_consoles.h"

static bool bar_suspended;
static bool forced_dirty;
static background_callback_t status_bar_background_cb;

static void status_bar_background(void *) {
    if (bar_suspended) {
        return;
    }
    if (forced_dirty || supervisor_web_workflow_status_dirty()) {
        supervisor_status_bar_update();
    }
}

void supervisor_status_bar_init(void) {
    status_bar_background_cb.fun = status_bar_background;
    status_bar_background_cb.data = nullptr;
    supervisor_status_bar_obj_init(&shared_module_supervisor_status_bar_obj);
}

void supervisor_status_bar_update(void) {
    if (bar_suspended) {
        supervisor_status_bar_request_update(true);
        return;
    }
    supervisor_status_bar_obj_t *obj = &shared_module_supervisor_status_bar_obj;
    forced_dirty = false;
    shared_module_supervisor_status_bar_updated(obj);

    // The outputs the object switched off are off for this line only.
    bool console_off = !(obj->console && serial_connected());
    bool console_was = console_off ? serial_console_write_disable(true) : false;
    bool display_was = !obj->display ? serial_display_write_disable(true) : false;

    serial_write("\x1b]0;");
    serial_write("\xF0\x9F\x90\x8D");  // the snake, U+1F40D
    supervisor_web_workflow_status();
    serial_write(" | ");
    supervisor_execution_status();
    serial_write(" | ");
    serial_write(QLN_VERSION);
    serial_write("\x1b\\");

    if (console_off) {
        serial_console_write_disable(console_was);
    }
    if (!obj->display) {
        serial_display_write_disable(display_was);
    }
}

void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) {
        forced_dirty = true;
    }
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_suspend(void) { bar_suspended = true; }

void supervisor_status_bar_resume(void) {
    bar_suspended = false;
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_clear(void) {
    if (!bar_suspended) {
        serial_write("\x1b]0;\x1b\\");
    }
}
