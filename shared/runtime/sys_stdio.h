// The console as the interpreter sees it: the blocking read and the poll, the sys.stdout
// printer, and the three console stream objects sys.stdin, sys.stdout and sys.stderr.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "py/seam.h"

// Runs background work and raises a pending exception while it waits; then one byte.
int ks_hal_stdin_rx_chr(void);
// The poll flags of the stream protocol: readable (1) when console input waits; the console
// never reports writable.
constexpr uintptr_t KS_STDIO_POLL_RD = 1;
uintptr_t ks_hal_stdio_poll(uintptr_t flags);

// A console stream: the number 0 (stdin), 1 (stdout) or 2 (stderr). Static objects of the
// type TextIOWrapper; they print as "<io.TextIOWrapper n>".
struct ks_sys_stdio_obj_t {
    ks_obj_base_t base;
    int fd;
};
// The three objects are named in py/seam.h.
extern const ks_obj_type_t ks_type_textio;

// The stream functions of the three objects, in the stream protocol's form: a count, or
// all ones with *errcode set (1: reading stdout/stderr or writing stdin; 22: a control
// request other than poll and close).
constexpr uintptr_t KS_STDIO_ERROR = ~uintptr_t(0);
uintptr_t ks_sys_stdio_read(ks_obj_t self, void *buf, uintptr_t size, int *errcode);
uintptr_t ks_sys_stdio_write(ks_obj_t self, const void *buf, uintptr_t size, int *errcode);
uintptr_t ks_sys_stdio_ioctl(ks_obj_t self, uintptr_t request, uintptr_t arg, int *errcode);
