// The padded printers and ks_vprintf, the printf of every message.
#include "py/print.h"

#include <string.h>

int ks_print_str(const ks_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return int(len);
}

static const char pad_spaces[] = "                ";
static const char pad_zeroes[] = "0000000000000000";

static int print_padding(const ks_print_t *print, char fill, int count) {
    const char *pad = fill == ' ' ? pad_spaces : fill == '0' ? pad_zeroes : nullptr;
    char custom[16];
    if (!pad) {
        memset(custom, fill, sizeof(custom));
        pad = custom;
    }
    int done = 0;
    while (count > 0) {
        int n = count < 16 ? count : 16;
        print->print_strn(print->data, pad, size_t(n));
        count -= n;
        done += n;
    }
    return done;
}

// Zero padding that carries the grouping separators on, so that "0,001,234" reads right.
static int print_grouped_zeroes(const ks_print_t *print, char sep, int count, size_t digits_after) {
    int group = sep == '_' ? 4 : 3;
    int done = 0;
    for (int i = count; i > 0; i--) {
        size_t position = digits_after + size_t(i);  // digits to the right of this pad char
        // Every group+1-th position from the digits is a separator.
        char c = (position % size_t(group + 1) == 0) ? sep : '0';
        print->print_strn(print->data, &c, 1);
        done++;
    }
    return done;
}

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
    char sep = char(flags >> PF_FLAG_SEP_POS);
    if (left > 0) {
        if (fill == '0' && sep) {
            done += print_grouped_zeroes(print, sep, left, len);
        } else {
            done += print_padding(print, fill, left);
        }
    }
    if (len) {
        print->print_strn(print->data, str, len);
        done += int(len);
    }
    if (right > 0) {
        done += print_padding(print, fill, right);
    }
    return done;
}

// Digits of x in `base`, with sign and optional prefix; zero fill goes after the sign.
int ks_print_int(const ks_print_t *print, ks_uint_t x, int sgn, int base, int base_char, int flags, char fill, int width) {
    char sign = 0;
    if (sgn) {
        if (ks_int_t(x) < 0) {
            sign = '-';
            x = ks_uint_t(0) - x;
        } else if (flags & PF_FLAG_SHOW_SIGN) {
            sign = '+';
        } else if (flags & PF_FLAG_SPACE_SIGN) {
            sign = ' ';
        }
    }
    char buf[40];
    char *end = buf + sizeof(buf);
    char *b = end;
    do {
        unsigned d = unsigned(x % ks_uint_t(base));
        x /= ks_uint_t(base);
        *--b = char(d < 10 ? '0' + d : base_char + d - 10);
    } while (x);
    if (flags & PF_FLAG_SHOW_PREFIX) {
        if (base == 16) {
            *--b = char(base_char + ('x' - 'a'));
            *--b = '0';
        } else if (base == 8) {
            if (flags & PF_FLAG_SHOW_OCTAL_LETTER) {
                *--b = char(base_char + ('o' - 'a'));
            }
            *--b = '0';
        } else if (base == 2) {
            *--b = char(base_char + ('b' - 'a'));
            *--b = '0';
        }
    }
    int done = 0;
    if (sign && fill == '0') {
        print->print_strn(print->data, &sign, 1);
        done = 1;
        width--;
    } else if (sign) {
        *--b = sign;
    }
    return done + ks_print_strn(print, b, size_t(end - b), flags, fill, width);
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
    return ks_vprintf(print, reinterpret_cast<const char *>(fmt), args);
}

int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args) {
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
        int width = 0;
        while (*fmt >= '0' && *fmt <= '9') {
            width = width * 10 + (*fmt++ - '0');
        }
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                fmt++;
                prec = va_arg(args, int);
                if (prec < 0) {
                    prec = 0;
                }
            } else {
                prec = 0;
                while (*fmt >= '0' && *fmt <= '9') {
                    prec = prec * 10 + (*fmt++ - '0');
                }
            }
        }
        if (*fmt == 'l') {
            fmt++;
        }
        char conv = *fmt++;
        switch (conv) {
            case '%':
                print->print_strn(print->data, "%", 1);
                done++;
                break;
            case 'c': {
                char c = char(va_arg(args, int));
                done += ks_print_strn(print, &c, 1, flags, fill, width);
                break;
            }
            case 'd':
                done += ks_print_int(print, ks_uint_t(va_arg(args, int)), 1, 10, 'a', flags, fill, width);
                break;
            case 'u':
                done += ks_print_int(print, va_arg(args, unsigned), 0, 10, 'a', flags, fill, width);
                break;
            case 'x':
            case 'X':
                done += ks_print_int(print, va_arg(args, unsigned), 0, 16, conv - ('X' - 'A'), flags, fill, width);
                break;
            case 'p':
            case 'P':
                done += ks_print_int(print, ks_uint_t(va_arg(args, void *)), 0, 16, conv == 'p' ? 'a' : 'A',
                                     flags | PF_FLAG_SHOW_PREFIX, fill, width);
                break;
            case 's': {
                const char *s = va_arg(args, const char *);
                if (!s) {
                    s = "(null)";
                }
                size_t len = strlen(s);
                if (prec >= 0 && size_t(prec) < len) {
                    len = size_t(prec);
                }
                done += ks_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'q': {
                size_t len;
                const char *s = reinterpret_cast<const char *>(qstr_data(qstr(va_arg(args, unsigned)), &len));
                if (prec >= 0 && size_t(prec) < len) {
                    len = size_t(prec);
                }
                done += ks_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'S': {
                const char *s = reinterpret_cast<const char *>(va_arg(args, ks_rom_error_text_t));
                size_t len = strlen(s);
                if (prec >= 0 && size_t(prec) < len) {
                    len = size_t(prec);
                }
                done += ks_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'b':
                done += ks_print_str(print, va_arg(args, int) ? "true" : "false");
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G':
                done += ks_print_float(print, ks_float_t(va_arg(args, double)), conv, flags, fill, width, prec);
                break;
            default:
                ks_assert_fail("unknown printf directive", __FILE__, __LINE__);
        }
    }
    return done;
}

// ---- counting and fixed-buffer printers ---------------------------------------------------

static void counter_strn(void *data, const char *, size_t len) {
    static_cast<ks_print_counter_t *>(data)->count += len;
}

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
