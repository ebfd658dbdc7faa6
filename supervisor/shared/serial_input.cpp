// Console input as it arrives: the armed interrupt character schedules a keyboard
// interrupt for the running code. While nothing is armed (at the prompt, in the wait after
// a program) every byte is an ordinary key.
#include "supervisor/shared/serial_input.h"

#include "py/runtime.h"
#include "shared-module/usb_cdc/__init__.h"
#include "shared/runtime/interrupt_char.h"

bool serial_input_received(uint8_t c) {
    int armed = ks_interrupt_char;
    if (armed < 0 || c != armed) {
        return false;
    }
    ks_sched_keyboard_interrupt();
    return true;
}

void serial_input_interrupt_char_changed(int c) {
    if (usb_cdc_serial_obj_t *console = usb_cdc_serial_get_console()) {
        usb_cdc_serial_watch_interrupt_char(console, c);
    }
}
