// Console input as it arrives: the interrupt character schedules a keyboard interrupt
// for the running code (the prompt reads it as a key instead).
#include "supervisor/shared/serial_input.h"

#include "py/runtime.h"

static constexpr uint8_t INTERRUPT_CHAR = 3;

void serial_input_received(uint8_t c) {
    if (c == INTERRUPT_CHAR && KS_STATE_VM(ks_kbd_exception) != KS_OBJ_NULL) {
        KS_STATE_THREAD(ks_pending_exception) = KS_STATE_VM(ks_kbd_exception);
    }
}
