// Auto-reload: a saved file stops the running program and runs it again.
#pragma once

#include <stdint.h>

#include "supervisor/shared/run_reason.h"

enum : uint32_t {
    AUTORELOAD_SUSPEND_REPL = 0x1,
    AUTORELOAD_SUSPEND_BLE = 0x2,
    AUTORELOAD_SUSPEND_USB = 0x4,
    AUTORELOAD_SUSPEND_WEB = 0x8,
};

void autoreload_enable(void);
void autoreload_disable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t bits);
void autoreload_resume(uint32_t bits);
void autoreload_trigger(void);
bool autoreload_pending(void);
bool autoreload_ready(void);
void autoreload_reset(void);
void reload_initiate(supervisor_run_reason_t run_reason);
