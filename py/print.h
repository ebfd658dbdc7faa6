// Output sinks and the printers that write through them: padded text, integers of any
// size, floats, and ks_printf, the printf of every message.
//
// A ks_print_t is a context and a function taking bytes; nothing here buffers, so what a
// printer writes is in the sink when the call returns. Padding is written in chunks of up
// to 16 characters, never through a buffer the width could overrun.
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

// The JSON printer's context: every print with PRINT_JSON goes through one, and the
// printers of list, tuple and dict read its separators.
struct ks_print_ext_t {
    ks_print_t base;
    const char *item_separator;  // between the items of a list, tuple or dict
    const char *key_separator;   // between a dict key and its value
};

// Padding and number flags of the printers.
enum : int {
    PF_FLAG_LEFT_ADJUST = 0x001,
    PF_FLAG_SHOW_SIGN = 0x002,        // '+' before non-negative numbers
    PF_FLAG_SPACE_SIGN = 0x004,       // ' ' before non-negative numbers
    PF_FLAG_NO_TRAILZ = 0x008,
    PF_FLAG_SHOW_PREFIX = 0x010,      // '#': 0b/0o/0x before integers; floats keep their point and zeros
    PF_FLAG_CENTER_ADJUST = 0x020,
    PF_FLAG_ADD_PERCENT = 0x040,      // floats: a '%' after the number
    PF_FLAG_SHOW_OCTAL_LETTER = 0x080,
    PF_FLAG_PAD_AFTER_SIGN = 0x100,   // integers: '=' alignment, the padding after sign and prefix
    PF_FLAG_ADD_DOT_ZERO = 0x100,     // floats: ".0" after a text without '.', 'e' or 'n'
    PF_FLAG_SEP_POS = 9,              // bits 9..15: the grouping character (',' or '_'), or 0
    PF_FLAG_FLOAT_PAD_AFTER_SIGN = 0x10000,  // floats: '=' alignment with any fill
};

// The grouping character as a flag word.
constexpr int ks_print_sep_flag(char sep) { return int(sep) << PF_FLAG_SEP_POS; }

// The console and sys.stdout as printers come from the firmware (py/seam.h).

// Each returns the number of characters written.
int ks_print_str(const ks_print_t *print, const char *str);
// `str` padded to `width` with `fill`: right-aligned, or left-aligned (PF_FLAG_LEFT_ADJUST)
// or centred (PF_FLAG_CENTER_ADJUST, the odd character after). With fill '0' and a
// grouping character in the flags, the padding carries separators on from the digits:
// ',' every 3 digits, '_' every 4.
int ks_print_strn(const ks_print_t *print, const char *str, size_t len, int flags, char fill, int width);
// `count` copies of `fill`.
int ks_print_padding(const ks_print_t *print, char fill, int count);
// A machine word in base 2, 8, 10 or 16; `sgn` reads x as signed. With fill '0' the sign and
// prefix come before the zero padding.
int ks_print_int(const ks_print_t *print, ks_uint_t x, int sgn, int base, int base_char, int flags, char fill, int width);
// An integer object (or anything ks_obj_get_int converts) in base 2, 8, 10 or 16, with the
// sign, '#' prefix, grouping, alignment and a minimum digit count `prec` (or -1).
int ks_print_ks_int(const ks_print_t *print, ks_obj_t x, int base, int base_char, int flags, char fill, int width, int prec);
// A float as %e, %f or %g (upper-case kinds give upper-case letters); py/formatfloat.h.
int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, int flags, char fill, int width, int prec);

int ks_printf(const ks_print_t *print, const char *fmt, ...);
int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args);
// The same with a message text as the format.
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
