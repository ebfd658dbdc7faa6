// Workflows: the ways a computer reaches the board. The USB device (console, data port,
// drive) starts once after boot.py; the serial console layer with it.
#include "supervisor/shared/workflow.h"

#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"

void supervisor_workflow_start(void) {
    usb_init();
    serial_init();
}

void supervisor_workflow_reset(void) {}
void supervisor_workflow_request_background(void) {}
