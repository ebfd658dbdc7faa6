// The executor and the prompts. Until the compiler lands, a file cannot run (it ends with
// result 1) and the prompt only reads keys: Enter gives a fresh prompt, Ctrl-D leaves it
// with a soft reboot.
#include "shared/runtime/pyexec.h"

#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

bool pyexec_file(const char *, pyexec_result_t *result) {
    result->return_code = 1;
    result->exception = KS_OBJ_NULL;
    result->exception_line = -1;
    result->exception_filename[0] = 0;
    return false;
}

static char read_key(void) {
    for (;;) {
        background_callback_run_all();
        if (serial_bytes_available()) {
            return serial_read();
        }
        port_idle_until_interrupt();
    }
}

int pyexec_friendly_repl(void) {
    serial_write(">>> ");
    for (;;) {
        char c = read_key();
        if (c == 4) {
            serial_write("\r\n");
            return PYEXEC_FORCED_EXIT;
        }
        if (c == '\r' || c == '\n') {
            serial_write("\r\n>>> ");
        } else if (c >= 0x20 && c < 0x7F) {
            serial_write_substring(&c, 1);
        }
    }
}

int pyexec_raw_repl(void) {
    pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
    return 0;
}

void readline_init0(void) {}
