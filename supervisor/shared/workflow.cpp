// Workflows: the ways a computer reaches the board. The USB device (console, data port,
// drive) starts once after boot.py, the serial console layer with it; the web workflow after
// them and again at every program start and end, since the settings (and the network) may
// have changed meanwhile.
#include "supervisor/shared/workflow.h"

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"
#include "supervisor/shared/web_workflow/web_workflow.h"

namespace {
background_callback_t web_pass;
}

void supervisor_workflow_start(void) {
    usb_init();
    serial_init();
    supervisor_start_web_workflow();
}

void supervisor_workflow_reset(void) { supervisor_start_web_workflow(); }

void supervisor_workflow_request_background(void) {
    background_callback_add(&web_pass, supervisor_web_workflow_background, nullptr);
}
