// Ticks: milliseconds derived from the port's 1/1024 s clock, and the 1 ms tick that
// wakes the main thread for background work while something asks for it.
#include "supervisor/shared/tick.h"

#include "supervisor/port.h"

uint64_t supervisor_ticks_ms64(void) {
    uint64_t ticks = port_get_raw_ticks(nullptr);
    return ticks * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32(void) { return uint32_t(supervisor_ticks_ms64()); }

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "shared-module/displayio/__init__.h"

static background_callback_t tick_callback;

// The background tick, in the main thread: the periodic work of the tick's users.
static void supervisor_background_tick(void *) {
    filesystem_background();
    displayio_background();
}

// Every millisecond while enabled, in interrupt context. A background tick still queued is not
// queued again, so slow background work does not pile up.
void supervisor_tick(void) {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
    port_wake_main_task_from_isr();
}

static volatile int tick_enable_count;

void supervisor_enable_tick(void) {
    if (tick_enable_count++ == 0) {
        port_enable_tick();
    }
}

void supervisor_disable_tick(void) {
    if (tick_enable_count > 0 && --tick_enable_count == 0) {
        port_disable_tick();
    }
}

#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"

// Sleeps in sub-ticks (1/32 768 s), running background work; a pending exception ends the sleep
// early and is left for the caller's next check to raise.
void ks_hal_delay_ms(uint32_t ms) {
    uint8_t subticks;
    uint64_t now = port_get_raw_ticks(&subticks) * 32 + subticks;
    uint64_t end = now + uint64_t(ms) * 32768 / 1000;
    while (now < end && !ks_hal_is_interrupted()) {
        background_callback_run_all();
        if (ks_hal_is_interrupted()) {
            return;
        }
        uint64_t remaining = end - now;
        if (remaining >= 32) {
            port_interrupt_after_ticks(uint32_t(remaining / 32 > UINT32_MAX ? UINT32_MAX : remaining / 32));
            port_idle_until_interrupt();
        }
        now = port_get_raw_ticks(&subticks) * 32 + subticks;
    }
}
