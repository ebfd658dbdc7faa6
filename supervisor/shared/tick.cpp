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

static background_callback_t tick_callback;

// The background tick, in the main thread: the periodic work of the tick's users.
static void supervisor_background_tick(void *) { filesystem_background(); }

// Every millisecond while enabled, in interrupt context. A background tick still queued is not
// queued again, so slow background work does not pile up.
void supervisor_tick(void) {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
    port_wake_main_task_from_isr();
}

static volatile int tick_enable_count;

void supervisor_enable_tick(void) {
    int count = tick_enable_count;
    tick_enable_count = count + 1;
    if (count == 0) {
        port_enable_tick();
    }
}

void supervisor_disable_tick(void) {
    int count = tick_enable_count;
    if (count > 0) {
        tick_enable_count = count - 1;
    }
    if (count == 1) {
        port_disable_tick();
    }
}

#include "supervisor/shared/background_callback.h"

void ks_hal_delay_ms(uint32_t ms) {
    uint64_t end = supervisor_ticks_ms64() + ms;
    for (;;) {
        background_callback_run_all();
        uint64_t now = supervisor_ticks_ms64();
        if (now >= end) {
            return;
        }
        port_interrupt_after_ticks(uint32_t((end - now) * 1024 / 1000 + 1));
        port_idle_until_interrupt();
    }
}
