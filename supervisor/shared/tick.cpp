// Ticks: milliseconds derived from the port's 1/1024 s clock, and the 1 ms tick that
// wakes the main thread for background work while something asks for it.
#include "supervisor/shared/tick.h"

#include "supervisor/port.h"

uint64_t supervisor_ticks_ms64(void) {
    uint64_t ticks = port_get_raw_ticks(nullptr);
    return ticks * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32(void) { return uint32_t(supervisor_ticks_ms64()); }

void supervisor_tick(void) { port_wake_main_task_from_isr(); }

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
