// The web workflow as the supervisor sees it: started from the settings after boot.py and at
// every program start and end, served from a background callback.
#pragma once

#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"

bool supervisor_start_web_workflow(void);
void supervisor_web_workflow_background(void *data);

