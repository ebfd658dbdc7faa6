// Why the current program run started.
#pragma once

#include <stdint.h>

// One-byte cause code that reload_initiate stores before it makes the reload exception pending,
// ahead of the rerun.
typedef enum : uint8_t {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
} supervisor_run_reason_t;

supervisor_run_reason_t supervisor_get_run_reason(void);
void supervisor_set_run_reason(supervisor_run_reason_t reason);
