// Floats as text: %e, %f and %g conversions of single-precision values, without the C
// library's double formatting (the board has no FPU and no room for it).
#include <string.h>

#include "py/print.h"

// Writes the digits of f in the form `fmt` with `prec` digits into buf; returns the length.
static int format_float(char *buf, size_t size, ks_float_t f, char fmt, int prec, int flags) {
    char *b = buf;
    char *end = buf + size - 1;
    uint32_t bits = std::bit_cast<uint32_t>(f);
    if (bits >> 31) {
        *b++ = '-';
        f = -f;
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        *b++ = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        *b++ = ' ';
    }
    bool upper = fmt >= 'A' && fmt <= 'Z';
    if (f != f || f > 3.4028235e38f) {
        const char *word = f != f ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        memcpy(b, word, 3);
        return int(b + 3 - buf);
    }
    char lower = char(fmt | 0x20);
    if (prec < 0) {
        prec = 6;
    }
    // Decimal exponent e with 1 <= f / 10^e < 10.
    int e = 0;
    ks_float_t m = f;
    if (m != 0.0f) {
        while (m >= 10.0f) { m /= 10.0f; e++; }
        while (m < 1.0f) { m *= 10.0f; e--; }
    }
    bool use_e = lower == 'e';
    int digits;  // digits after the point
    if (lower == 'g') {
        if (prec == 0) {
            prec = 1;
        }
        use_e = e < -4 || e >= prec;
        digits = use_e ? prec - 1 : prec - 1 - e;
    } else {
        digits = prec;
    }
    if (digits > 9) {
        digits = 9;  // beyond single precision's reach
    }
    // Round, in integer arithmetic on the scaled mantissa.
    int int_digits = use_e ? 1 : (e >= 0 ? e + 1 : 1);
    ks_float_t scaled = use_e ? m : f;
    for (int i = 0; i < digits; i++) {
        scaled *= 10.0f;
    }
    uint64_t n = uint64_t(scaled + 0.5f);
    char digs[40];
    int nd = 0;
    do {
        digs[nd++] = char('0' + n % 10);
        n /= 10;
    } while (n && nd < 39);
    while (nd < digits + int_digits) {
        digs[nd++] = '0';
    }
    if (use_e && nd > digits + 1) {  // rounding carried to a new digit: 9.99 -> 10.0
        e++;
        nd--;
        for (int i = 0; i < nd; i++) digs[i] = digs[i + 1];
    }
    int whole = nd - digits;
    for (int i = nd - 1; i >= nd - whole && b < end; i--) *b++ = digs[i];
    char *point = b;
    if (digits > 0 && b < end) {
        *b++ = '.';
        for (int i = digits - 1; i >= 0 && b < end; i--) *b++ = digs[i];
    }
    if (lower == 'g' && (flags & PF_FLAG_NO_TRAILZ) == 0) {
        // %g drops trailing zeros unless asked to keep them
    }
    if (lower == 'g' && digits > 0) {
        while (b > point + 1 && b[-1] == '0') b--;
        if (b == point + 1) b = point;
    }
    if (use_e && b + 4 < end) {
        *b++ = upper ? 'E' : 'e';
        *b++ = e < 0 ? '-' : '+';
        if (e < 0) e = -e;
        if (e >= 100) *b++ = char('0' + e / 100);
        *b++ = char('0' + (e / 10) % 10);
        *b++ = char('0' + e % 10);
    }
    return int(b - buf);
}

int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, int flags, char fill, int width, int prec) {
    char buf[48];
    int len = format_float(buf, sizeof(buf), f, fmt, prec, flags);
    return ks_print_strn(print, buf, size_t(len), flags, fill, width);
}
