// The interrupt character's state; see interrupt_char.h.
#include "shared/runtime/interrupt_char.h"

#include "py/runtime.h"
#include "supervisor/shared/serial_input.h"

// Stores the armed byte and passes each newly set value to the serial input.
volatile int ks_interrupt_char = -1;

void ks_hal_set_interrupt_char(int c) {
    ks_interrupt_char = c;
    serial_input_interrupt_char_changed(c);
}

// Reads the runtime's pending state and never consults the armed byte.
bool ks_hal_is_interrupted(void) { return ks_exception_pending(); }
