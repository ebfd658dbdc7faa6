// System calls of the RTOS layer (reboot, device id, reset cause, the debug log) and the few C and
// C++ runtime entry points that the C library and the compiler expect of a bare-metal program.
//
// printk formats with its own small formatter (%d %i %u %x %X %p %s %c %%, flags '-' and '0', a
// width, the l, ll, z and h sizes) into a line buffer on the stack: the C library's printf would
// bring its stdio buffers and their allocation. Nothing may use the C library's malloc: _sbrk
// always fails, so a stray malloc returns null instead of taking RAM that the arena owns.
#include "rtos/bare/bare.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

using namespace bare;

// ---- the debug log ----------------------------------------------------------------------------

namespace {

struct Line {
    char text[128];
    size_t used = 0;
    void put(char c) {
        if (used == sizeof text) flush();
        text[used++] = c;
    }
    void flush() {
        if (used) debug_write(text, used);
        used = 0;
    }
};

void put_number(Line &out, unsigned long long value, unsigned base, bool upper, bool negative, int width,
                bool left, bool zero) {
    char digits[24];
    int n = 0;
    do {
        unsigned d = unsigned(value % base);
        digits[n++] = char(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
        value /= base;
    } while (value);
    int length = n + (negative ? 1 : 0);
    if (!left && !zero) {
        for (; length < width; ++length) out.put(' ');
    }
    if (negative) out.put('-');
    if (!left && zero) {
        for (; length < width; ++length) out.put('0');
    }
    while (n) out.put(digits[--n]);
    for (; left && length < width; ++length) out.put(' ');
}

}  // namespace

void bare::vprintk(const char *fmt, va_list args) {
    Line out;
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        bool left = false, zero = false;
        for (++p; *p == '-' || *p == '0'; ++p) {
            if (*p == '-') left = true;
            if (*p == '0') zero = true;
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
        int longs = 0;
        for (; *p == 'l' || *p == 'z' || *p == 'h'; ++p) {
            if (*p == 'l') ++longs;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long long v = longs >= 2 ? va_arg(args, long long) : longs ? va_arg(args, long) : va_arg(args, int);
            unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
            put_number(out, magnitude, 10, false, v < 0, width, left, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = longs >= 2 ? va_arg(args, unsigned long long)
                                   : longs    ? va_arg(args, unsigned long)
                                              : va_arg(args, unsigned);
            put_number(out, v, *p == 'u' ? 10 : 16, *p == 'X', false, width, left, zero);
            break;
        }
        case 'p':
            out.put('0');
            out.put('x');
            put_number(out, reinterpret_cast<uintptr_t>(va_arg(args, void *)), 16, false, false, 8, false, true);
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (!s) s = "(null)";
            int length = int(strlen(s));
            for (int i = length; !left && i < width; ++i) out.put(' ');
            for (const char *q = s; *q; ++q) out.put(*q);
            for (int i = length; left && i < width; ++i) out.put(' ');
            break;
        }
        case 'c':
            out.put(char(va_arg(args, int)));
            break;
        case '\0':
            --p;  // a lone '%' at the end
            break;
        default:
            out.put(*p);
            break;
        }
    }
    out.flush();
}

void printk(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vprintk(fmt, args);
    va_end(args);
}

[[noreturn]] void bare::fatal(const char *what) {
    bare::irq_lock();
    printk("fatal: %s\n", what);
    board_halt(1);
}

// ---- system --------------------------------------------------------------------------------

[[noreturn]] void sys_reboot(int type) {
    bare::irq_lock();
    console_flush();
    board_reboot();
}

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    static uint8_t id[device_id_size];
    static bool known = false;
    if (!known) {
        board_device_id(id);
        known = true;
    }
    size_t n = length < sizeof id ? length : sizeof id;
    memcpy(buffer, id, n);
    return ssize_t(n);
}

int hwinfo_get_reset_cause(uint32_t *cause) {
    // The reset cause is not read on either board; callers treat it as unknown.
    *cause = 0;
    return -RTOS_ENOSYS;
}

// ---- the C library's system interface --------------------------------------------------------

extern "C" {

void *_sbrk(ptrdiff_t increment) {
    errno = ENOMEM;
    return reinterpret_cast<void *>(-1);
}

int _write(int fd, const char *data, int length) {
    if (fd != 1 && fd != 2) {
        errno = EBADF;
        return -1;
    }
    for (int i = 0; i < length; ++i) console_write(uint8_t(data[i]));
    return length;
}

int _read(int fd, char *data, int length) { return 0; }
int _close(int fd) { return -1; }
int _lseek(int fd, int offset, int whence) { return 0; }
int _isatty(int fd) { return fd <= 2; }
int _getpid(void) { return 1; }

int _fstat(int fd, struct stat *st) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR;
    return 0;
}

int _kill(int pid, int sig) {
    errno = EINVAL;
    return -1;
}

[[noreturn]] void _exit(int status) {
    bare::irq_lock();
    console_flush();
    board_halt(status);
}

[[noreturn]] void abort(void) { fatal("abort"); }

[[noreturn]] void __assert_func(const char *file, int line, const char *func, const char *expr) {
    bare::irq_lock();
    printk("assertion \"%s\" failed: %s:%d (%s)\n", expr, file, line, func ? func : "?");
    board_halt(1);
}

// The firmware never exits, so static destructors are never registered: this saves their table.
void *__dso_handle = nullptr;
int __cxa_atexit(void (*)(void *), void *, void *) { return 0; }
int __aeabi_atexit(void *, void (*)(void *), void *) { return 0; }

[[noreturn]] void __cxa_pure_virtual(void) { fatal("pure virtual call"); }

}  // extern "C"

// Deleting destructors of classes with virtual destructors name these even when nothing is ever
// deleted; the firmware allocates through its own allocators only.
void operator delete(void *ptr) noexcept { k_free(ptr); }
void operator delete(void *ptr, size_t) noexcept { k_free(ptr); }
