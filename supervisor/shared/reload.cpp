// Auto-reload's state: enabled, suspended by whoever is writing, and the time of the
// last trigger; the run cycle reruns the program once writes have settled for 750 ms.
// The USB stack's thread and the main thread both change the suspension bits and the
// trigger, so each change is made with interrupts masked.
#include "supervisor/shared/reload.h"

#include "py/runtime.h"
#include "rtos.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Keeps one pending-reload time that doubles as a flag. A trigger stamps it and, through
// reload_initiate, raises the reload exception; autoreload_ready then answers whether the quiet
// time has passed. Neither clears the stamp: autoreload_reset or autoreload_enable does.
static volatile bool autoreload_enabled;
static volatile uint32_t autoreload_suspended;
static volatile uint32_t last_autoreload_trigger;  // 32-bit ms time; 0 means none pending

static constexpr uint32_t AUTORELOAD_DELAY_MS = 750;

void autoreload_enable(void) {
    unsigned int key = irq_lock();
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
    irq_unlock(key);
}

void autoreload_disable(void) { autoreload_enabled = false; }
bool autoreload_is_enabled(void) { return autoreload_enabled; }

void autoreload_suspend(uint32_t bits) {
    unsigned int key = irq_lock();
    autoreload_suspended = autoreload_suspended | bits;
    irq_unlock(key);
}

void autoreload_resume(uint32_t bits) {
    unsigned int key = irq_lock();
    autoreload_suspended = autoreload_suspended & ~bits;
    irq_unlock(key);
}

bool autoreload_pending(void) { return last_autoreload_trigger != 0; }
void autoreload_reset(void) { last_autoreload_trigger = 0; }

void autoreload_trigger(void) {
    unsigned int key = irq_lock();
    if (!autoreload_enabled || autoreload_suspended != 0) {
        irq_unlock(key);
        return;
    }
    uint32_t previous = last_autoreload_trigger;
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger = now ? now : 1;
    irq_unlock(key);
    if (previous == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

bool autoreload_ready(void) {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0 || autoreload_suspended != 0) {
        return false;
    }
    uint32_t now = supervisor_ticks_ms32();
    uint32_t elapsed = now >= trigger ? now - trigger : now - trigger - 1;
    return elapsed > AUTORELOAD_DELAY_MS;
}

void reload_initiate(supervisor_run_reason_t run_reason) {
    supervisor_set_run_reason(run_reason);
    KS_STATE_THREAD(ks_pending_exception) = KS_STATE_VM(ks_reload_exception);
    port_wake_main_task();
}
