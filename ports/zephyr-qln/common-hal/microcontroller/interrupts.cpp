// Interrupt masking for Python code and the drivers: the RTOS's irq_lock, counted so that pairs
// nest, with the scheduler held as well outside interrupts (a masked main thread must not be
// preempted by a work item either). The count and the saved mask are static; they start at 0.
#include "rtos.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/safe_mode.h"

static uint32_t nesting;
static unsigned int saved_key;

void common_hal_mcu_disable_interrupts(void) {
    if (nesting == 0) {
        if (!k_is_in_isr()) {
            k_sched_lock();
        }
        saved_key = irq_lock();
    }
    nesting++;
}

void common_hal_mcu_enable_interrupts(void) {
    if (nesting == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    if (--nesting == 0) {
        irq_unlock(saved_key);
        if (!k_is_in_isr()) {
            k_sched_unlock();
        }
    }
}
