// Ticks: milliseconds derived from the port's 1/1024 s clock, and the 1 ms tick that wakes
// the main thread for background work while something asks for it. Time sums are done in 64
// bits: a long delay in sub-ticks (ms × 32 768) does not fit 32.
#include "supervisor/shared/tick.h"

#include "rtos.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/replaceable.h"

uint64_t supervisor_ticks_ms64(void) {
    uint64_t ticks = port_get_raw_ticks(nullptr);
    return ticks * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32(void) { return uint32_t(supervisor_ticks_ms64()); }

static background_callback_t tick_callback;

// The background tick, in the main thread: the periodic work of the tick's users.
static void supervisor_background_tick(void *) {
    displayio_background();
    filesystem_background();
}

// Every millisecond while enabled, in interrupt context. A background tick still queued is not
// queued again, so slow background work does not pile up.
void supervisor_tick(void) {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
    port_wake_main_task_from_isr();
}

static int tick_enable_count;  // changed only with interrupts masked

void supervisor_enable_tick(void) {
    unsigned int key = irq_lock();
    if (tick_enable_count++ == 0) {
        port_enable_tick();
    }
    irq_unlock(key);
}

void supervisor_disable_tick(void) {
    unsigned int key = irq_lock();
    if (tick_enable_count > 0 && --tick_enable_count == 0) {
        port_disable_tick();
    }
    irq_unlock(key);
}

int supervisor_tick_enable_count(void) { return tick_enable_count; }

// Raw ticks with their five sub-tick bits: the clock in 1/32 768 s.
static uint64_t now_in_subticks(void) {
    uint8_t subticks;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks << 5 | subticks;
}

uint64_t supervisor_delay_end_subticks(uint64_t now_subticks, uint32_t ms) {
    return now_subticks + uint64_t(ms) * 32768 / 1000;
}

// Sleeps in sub-ticks (1/32 768 s), running background work; a pending exception ends the sleep
// early and is left for the caller's next check to raise.
QLN_REPLACEABLE void ks_hal_delay_ms(uint32_t ms) {
    uint64_t end = supervisor_delay_end_subticks(now_in_subticks(), ms);
    for (uint64_t now = now_in_subticks(); now < end && !ks_hal_is_interrupted(); now = now_in_subticks()) {
        background_callback_run_all();
        if (ks_hal_is_interrupted()) {
            return;
        }
        now = now_in_subticks();
        uint64_t ticks_left = now < end ? (end - now) >> 5 : 0;
        if (ticks_left > 0) {
            port_interrupt_after_ticks(ticks_left > UINT32_MAX ? UINT32_MAX : uint32_t(ticks_left));
            port_idle_until_interrupt();
        }
    }
}
