// Output sinks and the internal printf-style printer used for every message.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "py/misc.h"
#include "py/obj.h"

typedef void (*ks_print_strn_t)(void *data, const char *str, size_t len);

struct ks_print_t {
    void *data;
    ks_print_strn_t print_strn;
};

// The JSON printer's context (Part 12.2): every print with PRINT_JSON goes through one, and
// the printers of list, tuple and dict read its separators.
struct ks_print_ext_t {
    ks_print_t base;
    const char *item_separator;  // between the items of a list, tuple or dict
    const char *key_separator;   // between a dict key and its value
};

// Padding flags of ks_print_strn and the number printers.
enum : int {
    PF_FLAG_LEFT_ADJUST = 0x001,
    PF_FLAG_SHOW_SIGN = 0x002,
    PF_FLAG_SPACE_SIGN = 0x004,
    PF_FLAG_NO_TRAILZ = 0x008,
    PF_FLAG_SHOW_PREFIX = 0x010,
    PF_FLAG_CENTER_ADJUST = 0x020,
    PF_FLAG_ADD_PERCENT = 0x040,
    PF_FLAG_SHOW_OCTAL_LETTER = 0x080,
    PF_FLAG_PAD_AFTER_SIGN = 0x100,
    PF_FLAG_SEP_POS = 9,  // the grouping character sits in the bits from here up
};

// The console (works without an interpreter) and sys.stdout.
extern const ks_print_t ks_plat_print;
extern const ks_print_t ks_sys_stdout_print;

int ks_print_str(const ks_print_t *print, const char *str);
int ks_print_strn(const ks_print_t *print, const char *str, size_t len, int flags, char fill, int width);
int ks_print_int(const ks_print_t *print, ks_uint_t x, int sgn, int base, int base_char, int flags, char fill, int width);
int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, int flags, char fill, int width, int prec);
int ks_printf(const ks_print_t *print, const char *fmt, ...);
int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args);
int ks_cprintf(const ks_print_t *print, ks_rom_error_text_t fmt, ...);
int ks_vcprintf(const ks_print_t *print, ks_rom_error_text_t fmt, va_list args);

// A printer that only counts what is written through it.
struct ks_print_counter_t {
    ks_print_t print;
    size_t count;
};
void ks_print_counter_init(ks_print_counter_t *counter);

// A printer into a fixed byte buffer; what does not fit is dropped, the text stays terminated.
struct ks_print_fixed_t {
    ks_print_t print;
    char *buf;
    size_t size;
    size_t len;
};
void ks_print_fixed_init(ks_print_fixed_t *fixed, char *buf, size_t size);
