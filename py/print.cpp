// The padded printers, the integer printers and ks_vprintf, the printf of every message.
//
// Padding is streamed in chunks of 16, so no width can overrun a buffer; integer digits
// are built in a local buffer sized for 32 binary digits with separators, and a precision
// of any size is streamed as zeros. Message texts (%S and the compressed formats) are
// expanded into a stack buffer of the longest message's size, in one place.
#include "py/print.h"

#include <string.h>

#include "py/formatfloat.h"
#include "py/malloc.h"
#include "py/objint.h"
#include "py/qstr.h"

// ---- text and padding ---------------------------------------------------------------------------

int ks_print_str(const ks_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return int(len);
}

int ks_print_padding(const ks_print_t *print, char fill, int count) {
    char chunk[16];
    memset(chunk, fill, sizeof(chunk));
    int done = 0;
    while (count > 0) {
        int n = count < 16 ? count : 16;
        print->print_strn(print->data, chunk, size_t(n));
        count -= n;
        done += n;
    }
    return done;
}

// Digits already in the leading group of a grouped text: those before its first separator.
static int leading_group(const char *str, size_t len, char sep) {
    const char *s = static_cast<const char *>(memchr(str, sep, len));
    return int(s ? size_t(s - str) : len);
}

// Zero padding that goes on with the grouping of the digits after it (group digits, then
// a separator), so that 1,234 padded reads 0,001,234. Position j counts from the digits
// leftwards; when the leftmost position would be a separator one more zero goes first,
// making the text one longer than the width rather than starting with a separator.
static int print_grouped_zeroes(const ks_print_t *print, char sep, int group, int in_group, int count) {
    auto char_at = [&](int j) { return (j + in_group) % (group + 1) == 0 ? sep : '0'; };
    if (count > 0 && char_at(count) == sep) {
        count++;
    }
    char chunk[16];
    int n = 0, done = 0;
    for (int j = count; j >= 1; j--) {
        chunk[n++] = char_at(j);
        if (n == 16 || j == 1) {
            print->print_strn(print->data, chunk, size_t(n));
            done += n;
            n = 0;
        }
    }
    return done;
}

static char sep_of(int flags) { return char((flags >> PF_FLAG_SEP_POS) & 0x7F); }

int ks_print_strn(const ks_print_t *print, const char *str, size_t len, int flags, char fill, int width) {
    int left = 0, right = 0;
    int total = width - int(len);
    if (total > 0) {
        if (flags & PF_FLAG_LEFT_ADJUST) {
            right = total;
        } else if (flags & PF_FLAG_CENTER_ADJUST) {
            left = total / 2;
            right = total - left;
        } else {
            left = total;
        }
    }
    int done = 0;
    char sep = sep_of(flags);
    if (left > 0 && fill == '0' && sep) {
        done += print_grouped_zeroes(print, sep, sep == '_' ? 4 : 3, leading_group(str, len, sep), left);
    } else {
        done += ks_print_padding(print, fill, left);
    }
    if (len) {
        print->print_strn(print->data, str, len);
        done += int(len);
    }
    return done + ks_print_padding(print, fill, right);
}

// ---- integers ----------------------------------------------------------------------------------

// A number's parts as the integer printers lay them out.
struct int_text_t {
    char sign;           // 0, '-', '+' or ' '
    char prefix[3];      // "0x", "0o", "0b", "0" or empty
    const char *digits;  // with separators
    size_t digits_len;
    int group;           // digits between separators (3 or 4), 0 without grouping
};

// [padding] sign prefix [padding after sign] [precision zeros] digits [padding]. Padding
// goes after the sign with '=' alignment; zero padding then keeps the grouping going.
static int print_int_text(const ks_print_t *print, const int_text_t *t, int flags, char fill, int width, int prec) {
    int n_digits = int(t->digits_len);
    int prec_zeros = prec > n_digits ? prec - n_digits : 0;
    int prefix_len = int(strlen(t->prefix));
    int total = (t->sign != 0) + prefix_len + prec_zeros + n_digits;
    int pad = width > total ? width - total : 0;
    bool after_sign = (flags & PF_FLAG_PAD_AFTER_SIGN) && !(flags & (PF_FLAG_LEFT_ADJUST | PF_FLAG_CENTER_ADJUST));
    int before = after_sign || (flags & PF_FLAG_LEFT_ADJUST) ? 0 : flags & PF_FLAG_CENTER_ADJUST ? pad / 2 : pad;
    int after = after_sign ? 0 : pad - before;
    int done = ks_print_padding(print, fill, before);
    if (t->sign) {
        print->print_strn(print->data, &t->sign, 1);
        done++;
    }
    if (prefix_len) {
        print->print_strn(print->data, t->prefix, size_t(prefix_len));
        done += prefix_len;
    }
    if (after_sign && pad > 0) {
        char sep = sep_of(flags);
        if (fill == '0' && t->group && sep && prec_zeros == 0) {
            done += print_grouped_zeroes(print, sep, t->group, leading_group(t->digits, t->digits_len, sep), pad);
        } else {
            done += ks_print_padding(print, fill, pad);
        }
    }
    done += ks_print_padding(print, '0', prec_zeros);
    print->print_strn(print->data, t->digits, t->digits_len);
    done += n_digits;
    return done + ks_print_padding(print, fill, after);
}

// The digits of a magnitude, written backwards from `end`, with a separator after every
// `group` digits when `sep` is set; returns the first character.
static char *magnitude_digits(char *end, ks_uint_t x, int base, int base_char, char sep, int group) {
    char *b = end;
    int in_group = 0;
    do {
        if (sep && in_group == group) {
            *--b = sep;
            in_group = 0;
        }
        unsigned d = unsigned(x % ks_uint_t(base));
        x /= ks_uint_t(base);
        *--b = char(d < 10 ? '0' + d : base_char + d - 10);
        in_group++;
    } while (x);
    return b;
}

static void set_prefix(int_text_t *t, int base, int base_char, int flags) {
    char *p = t->prefix;
    if (flags & PF_FLAG_SHOW_PREFIX) {
        if (base == 16 || base == 2 || (base == 8 && (flags & PF_FLAG_SHOW_OCTAL_LETTER))) {
            *p++ = '0';
            *p++ = char(base_char + ((base == 16 ? 'x' : base == 2 ? 'b' : 'o') - 'a'));
        } else if (base == 8) {
            *p++ = '0';
        }
    }
    *p = 0;
}

static char sign_of(bool negative, int flags) {
    return negative ? '-' : flags & PF_FLAG_SHOW_SIGN ? '+' : flags & PF_FLAG_SPACE_SIGN ? ' ' : 0;
}

// Grouping: every 3 digits in base 10, every 4 in the other bases.
static int group_of(int base) { return base == 10 ? 3 : 4; }

int ks_print_int(const ks_print_t *print, ks_uint_t x, int sgn, int base, int base_char, int flags, char fill, int width) {
    bool negative = sgn && ks_int_t(x) < 0;
    if (negative) {
        x = ks_uint_t(0) - x;
    }
    int_text_t t;
    t.sign = sign_of(negative, flags);
    set_prefix(&t, base, base_char, flags);
    char buf[48];  // 32 binary digits and 7 separators
    char *end = buf + sizeof(buf);
    t.group = group_of(base);
    t.digits = magnitude_digits(end, x, base, base_char, sep_of(flags), t.group);
    t.digits_len = size_t(end - t.digits);
    if (fill == '0' && !(flags & (PF_FLAG_LEFT_ADJUST | PF_FLAG_CENTER_ADJUST))) {
        flags |= PF_FLAG_PAD_AFTER_SIGN;
    }
    return print_int_text(print, &t, flags, fill, width, -1);
}

// The digits come from the integer layer's generator, which knows numbers of any size; a
// text too long for the local buffer goes to the heap for the moment of printing.
int ks_print_ks_int(const ks_print_t *print, ks_obj_t x, int base, int base_char, int flags, char fill, int width,
                    int prec) {
    KS_ASSERT(base == 2 || base == 8 || base == 10 || base == 16);
    if (ks_obj_is_small_int(x)) {
        // A machine word needs no arbitrary-precision digit generator.
        ks_int_t value = KS_OBJ_SMALL_INT_VALUE(x);
        int_text_t t;
        t.sign = sign_of(value < 0, flags);
        set_prefix(&t, base, base_char, flags);
        t.group = group_of(base);
        char buf[48];  // 32 binary digits and 7 separators
        char *end = buf + sizeof(buf);
        ks_uint_t magnitude = value < 0 ? ks_uint_t(0) - ks_uint_t(value) : ks_uint_t(value);
        t.digits = magnitude_digits(end, magnitude, base, base_char, sep_of(flags), t.group);
        t.digits_len = size_t(end - t.digits);
        return print_int_text(print, &t, flags, fill, width, prec);
    }
    if (!ks_obj_is_int(x)) {
        x = ks_obj_new_int(ks_obj_get_int(x));
    }
    char local[48];
    char *buf = local;
    size_t buf_size = sizeof(local), len;
    const char *text = ks_obj_int_formatted(&buf, &buf_size, &len, x, base, "", char(base_char), sep_of(flags));
    bool negative = len && text[0] == '-';
    int_text_t t;
    t.sign = sign_of(negative, flags);
    set_prefix(&t, base, base_char, flags);
    t.digits = text + negative;
    t.digits_len = len - negative;
    t.group = group_of(base);
    int done = print_int_text(print, &t, flags, fill, width, prec);
    if (buf != local) {
        m_free(buf);
    }
    return done;
}

// ---- ks_printf ------------------------------------------------------------------------------------

// The plain text of a message, expanded into the caller's stack buffer of
// KS_COMPRESSED_MAX_LENGTH bytes (no heap: messages print before any interpreter exists).
static const char *expanded_message(ks_rom_error_text_t msg, char *buf) {
    if (msg == nullptr) {
        return "";
    }
    return decompress(msg, buf);
}

int ks_printf(const ks_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ks_vprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

int ks_cprintf(const ks_print_t *print, ks_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ks_vcprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

int ks_vcprintf(const ks_print_t *print, ks_rom_error_text_t fmt, va_list args) {
    char buf[KS_COMPRESSED_MAX_LENGTH];
    return ks_vprintf(print, expanded_message(fmt, buf), args);
}

// Text cut to the precision (negative: no limit), then padded.
static int print_text(const ks_print_t *print, const char *s, size_t len, int prec, int flags, char fill, int width) {
    if (prec >= 0 && size_t(prec) < len) {
        len = size_t(prec);
    }
    return ks_print_strn(print, s, len, flags, fill, width);
}

// A run of decimal digits, or a '*' that takes the next int argument (va_list is passed by
// pointer so that the caller's list advances on every target).
static int read_number(const char **fmt, va_list *args) {
    if (**fmt == '*') {
        (*fmt)++;
        return va_arg(*args, int);
    }
    int n = 0;
    while (**fmt >= '0' && **fmt <= '9') {
        n = n * 10 + (*(*fmt)++ - '0');
    }
    return n;
}

// "0x" and the address in hex, the digits in the case asked for.
static int print_pointer(const ks_print_t *print, void *p, int base_char, int flags, char fill, int width) {
    int_text_t t = {0, "0x", nullptr, 0, 0};
    char buf[16];
    char *end = buf + sizeof(buf);
    t.digits = magnitude_digits(end, ks_uint_t(p), 16, base_char, 0, 4);
    t.digits_len = size_t(end - t.digits);
    if (fill == '0' && !(flags & PF_FLAG_LEFT_ADJUST)) {
        flags |= PF_FLAG_PAD_AFTER_SIGN;
    }
    return print_int_text(print, &t, flags, fill, width, -1);
}

// One directive after its flags, width and precision; returns the characters written.
static int print_directive(const ks_print_t *print, char conv, va_list *args, int flags, char fill, int width, int prec) {
    switch (conv) {
        case '%': return ks_print_strn(print, "%", 1, flags, fill, width);
        case 'c': {
            char c = char(va_arg(*args, int));
            return ks_print_strn(print, &c, 1, flags, fill, width);
        }
        case 'd': return ks_print_int(print, ks_uint_t(va_arg(*args, int)), 1, 10, 'a', flags, fill, width);
        case 'u': return ks_print_int(print, va_arg(*args, unsigned), 0, 10, 'a', flags, fill, width);
        case 'x': return ks_print_int(print, va_arg(*args, unsigned), 0, 16, 'a', flags, fill, width);
        case 'X': return ks_print_int(print, va_arg(*args, unsigned), 0, 16, 'A', flags, fill, width);
        case 'p':
        case 'P': return print_pointer(print, va_arg(*args, void *), conv == 'p' ? 'a' : 'A', flags, fill, width);
        case 's': {
            const char *s = va_arg(*args, const char *);
            s = s ? s : "(null)";
            return print_text(print, s, strlen(s), prec, flags, fill, width);
        }
        case 'q': {
            size_t len;
            const char *s = reinterpret_cast<const char *>(qstr_data(qstr(va_arg(*args, unsigned)), &len));
            return print_text(print, s, len, prec, flags, fill, width);
        }
        case 'S': {
            char buf[KS_COMPRESSED_MAX_LENGTH];
            const char *s = expanded_message(va_arg(*args, ks_rom_error_text_t), buf);
            return print_text(print, s, strlen(s), prec, flags, fill, width);
        }
        case 'b': {
            const char *s = va_arg(*args, int) ? "true" : "false";
            return ks_print_strn(print, s, strlen(s), flags, fill, width);
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'F':
        case 'G':
            // A float argument arrives promoted; the value is single precision again at once.
            return ks_print_float(print, ks_float_t(va_arg(*args, double)), conv, flags, fill, width, prec);
        default: ks_assert_fail("unknown printf directive", __FILE__, __LINE__);
    }
}

int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args_in) {
    va_list args;
    va_copy(args, args_in);
    int done = 0;
    for (;;) {
        const char *start = fmt;
        while (*fmt && *fmt != '%') {
            fmt++;
        }
        if (fmt > start) {
            print->print_strn(print->data, start, size_t(fmt - start));
            done += int(fmt - start);
        }
        if (*fmt == 0) {
            break;
        }
        fmt++;  // the '%'
        int flags = 0;
        char fill = ' ';
        for (;; fmt++) {
            if (*fmt == '-') {
                flags |= PF_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= PF_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= PF_FLAG_SPACE_SIGN;
            } else if (*fmt == '0') {
                fill = '0';
            } else {
                break;
            }
        }
        if (flags & PF_FLAG_LEFT_ADJUST) {
            fill = ' ';  // zeros after a left-aligned number would change its value
        }
        int width = read_number(&fmt, &args);
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            prec = read_number(&fmt, &args);
            prec = prec < 0 ? 0 : prec;
        }
        if (*fmt == 'l') {
            fmt++;
        }
        done += print_directive(print, *fmt++, &args, flags, fill, width, prec);
    }
    va_end(args);
    return done;
}

// ---- counting and fixed-buffer printers ---------------------------------------------------

static void counter_strn(void *data, const char *, size_t len) { static_cast<ks_print_counter_t *>(data)->count += len; }

void ks_print_counter_init(ks_print_counter_t *counter) {
    counter->print = {counter, counter_strn};
    counter->count = 0;
}

static void fixed_strn(void *data, const char *str, size_t len) {
    ks_print_fixed_t *f = static_cast<ks_print_fixed_t *>(data);
    size_t room = f->size ? f->size - 1 - f->len : 0;
    size_t n = len < room ? len : room;
    memcpy(f->buf + f->len, str, n);
    f->len += n;
    if (f->size) {
        f->buf[f->len] = 0;
    }
}

void ks_print_fixed_init(ks_print_fixed_t *fixed, char *buf, size_t size) {
    fixed->print = {fixed, fixed_strn};
    fixed->buf = buf;
    fixed->size = size;
    fixed->len = 0;
    if (size) {
        buf[0] = 0;
    }
}
