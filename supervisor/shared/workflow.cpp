// Workflows. The serial console is the only one so far: it starts with the console.
#include "supervisor/shared/workflow.h"

#include "supervisor/shared/serial.h"

void supervisor_workflow_start(void) { serial_init(); }
void supervisor_workflow_reset(void) {}
void supervisor_workflow_request_background(void) {}
