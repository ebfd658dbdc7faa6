// The console streams. Reads take bytes one by one from the console, each carriage return
// turned into a line feed (a terminal's Enter sends "\r"); writes to stdout and stderr go
// out with line-feed translation. The objects are constant data, so they exist before any
// interpreter and are the same in every run; the sys module lists them.
#include "shared/runtime/sys_stdio.h"

#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"

int ks_hal_stdin_rx_chr(void) {
    for (;;) {
        background_callback_run_all();
        ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        if (serial_bytes_available()) {
            toggle_rx_led();
            return static_cast<unsigned char>(serial_read());
        }
        // Received bytes and queued callbacks wake the main thread; the one-tick deadline
        // only bounds the wait should a wake-up come just before it.
        port_interrupt_after_ticks(1);
        port_idle_until_interrupt();
    }
}

uintptr_t ks_hal_stdio_poll(uintptr_t flags) {
    return (flags & KS_STDIO_POLL_RD) && serial_bytes_available() ? KS_STDIO_POLL_RD : 0;
}

// ---- the stream functions -----------------------------------------------------------------------

static int fd_of(ks_obj_t self) { return KS_OBJ_TO_PTR<const ks_sys_stdio_obj_t>(self)->fd; }

uintptr_t ks_sys_stdio_read(ks_obj_t self, void *buf, uintptr_t size, int *errcode) {
    if (fd_of(self) != 0) {
        *errcode = RTOS_EPERM;
        return KS_STDIO_ERROR;
    }
    char *out = static_cast<char *>(buf);
    for (uintptr_t i = 0; i < size; i++) {
        int c = ks_hal_stdin_rx_chr();
        out[i] = c == '\r' ? '\n' : char(c);
    }
    return size;
}

uintptr_t ks_sys_stdio_write(ks_obj_t self, const void *buf, uintptr_t size, int *errcode) {
    if (fd_of(self) == 0) {
        *errcode = RTOS_EPERM;
        return KS_STDIO_ERROR;
    }
    ks_hal_stdout_tx_strn_cooked(static_cast<const char *>(buf), size);
    return size;
}

uintptr_t ks_sys_stdio_ioctl(ks_obj_t, uintptr_t request, uintptr_t arg, int *errcode) {
    if (request == KS_STREAM_POLL) {
        return ks_hal_stdio_poll(arg);
    }
    if (request == KS_STREAM_CLOSE) {
        return 0;
    }
    *errcode = KS_STREAM_EINVAL;
    return KS_STDIO_ERROR;
}

// sys.stdout as a printer: the same write, usable before any interpreter exists.
static void stdout_print_strn(void *, const char *str, size_t len) {
    int errcode;
    ks_sys_stdio_write(KS_OBJ_FROM_PTR(&ks_sys_stdout_obj), str, len, &errcode);
}
const ks_print_t ks_sys_stdout_print = {nullptr, stdout_print_strn};

// ---- the objects --------------------------------------------------------------------------------------

static void stdio_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "<io.%s %d>", qstr_str(KS_QSTR_TextIOWrapper), fd_of(self));
}

// close() has nothing to release: the console stays open for the next program.
static ks_obj_t stdio_close(ks_obj_t self) { return self; }
static KS_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, stdio_close);

static const ks_rom_map_elem_t stdio_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&stdio_close_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
static KS_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_dict_table);

static const ks_stream_p_t stdio_stream_p = {0, ks_sys_stdio_read, ks_sys_stdio_write, ks_sys_stdio_ioctl, 1, 0, 0, 0};

KS_DEFINE_CONST_OBJ_TYPE(ks_type_textio, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_NONE, ks_slot::print(stdio_print),
                         ks_slot::protocol(&stdio_stream_p), ks_slot::locals_dict(&stdio_locals_dict));

const ks_sys_stdio_obj_t ks_sys_stdin_obj = {{&ks_type_textio}, 0};
const ks_sys_stdio_obj_t ks_sys_stdout_obj = {{&ks_type_textio}, 1};
const ks_sys_stdio_obj_t ks_sys_stderr_obj = {{&ks_type_textio}, 2};
