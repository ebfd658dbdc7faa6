// Floats as text, exactly. A float is m × 2^e2 with a 24-bit m; its decimal digits come
// from dividing two integers of a few hundred bits (the value scaled by a power of ten,
// over the power of two), so every digit is the correctly rounded one and no double is
// ever made. The same arithmetic rounds a decimal text back to the nearest float, which
// the repr's round-trip check uses.
//
// Layout: the digits become a plan (sign, integer and fraction lengths, where the computed
// digits sit, exponent text, suffix) that is rendered either into a caller's buffer or
// straight into a printer. Digits beyond the nine computed ones are zeros and cost no
// storage, so a precision of any size prints in full and never overruns anything.
#include "py/formatfloat.h"

#include <bit>
#include <string.h>

#include "py/misc.h"
#include "py/print.h"

namespace {

// ---- exact integers of a few hundred bits ------------------------------------------------------
// The largest value the formatter builds is about 2^217 (a subnormal scaled by 10^53,
// shifted for the division); twelve words leave room.
constexpr int BIG_WORDS = 12;

struct big_t {
    uint32_t w[BIG_WORDS];  // least significant first
    int len;                // words in use, the top one non-zero; zero has len 0
};

void big_set(big_t *b, uint32_t v) {
    b->w[0] = v;
    b->len = v != 0;
}

void big_mul_small(big_t *b, uint32_t m) {
    uint32_t carry = 0;
    for (int i = 0; i < b->len; i++) {
        uint64_t p = uint64_t(b->w[i]) * m + carry;
        b->w[i] = uint32_t(p);
        carry = uint32_t(p >> 32);
    }
    if (carry) {
        KS_ASSERT(b->len < BIG_WORDS);
        b->w[b->len++] = carry;
    }
}

void big_shl(big_t *b, int bits) {
    if (b->len == 0 || bits == 0) {
        return;
    }
    int words = bits / 32, shift = bits % 32;
    int new_len = b->len + words + 1;
    KS_ASSERT(new_len <= BIG_WORDS + 1);
    uint32_t out[BIG_WORDS + 1] = {};
    for (int i = 0; i < b->len; i++) {
        uint64_t v = uint64_t(b->w[i]) << shift;
        out[i + words] |= uint32_t(v);
        out[i + words + 1] |= uint32_t(v >> 32);
    }
    while (new_len > 0 && out[new_len - 1] == 0) {
        new_len--;
    }
    KS_ASSERT(new_len <= BIG_WORDS);
    memcpy(b->w, out, sizeof(uint32_t) * size_t(new_len));
    b->len = new_len;
}

void big_shr1(big_t *b) {
    for (int i = 0; i < b->len; i++) {
        uint32_t next = i + 1 < b->len ? b->w[i + 1] : 0;
        b->w[i] = (b->w[i] >> 1) | (next << 31);
    }
    if (b->len && b->w[b->len - 1] == 0) {
        b->len--;
    }
}

int big_cmp(const big_t *a, const big_t *b) {
    if (a->len != b->len) {
        return a->len < b->len ? -1 : 1;
    }
    for (int i = a->len - 1; i >= 0; i--) {
        if (a->w[i] != b->w[i]) {
            return a->w[i] < b->w[i] ? -1 : 1;
        }
    }
    return 0;
}

// a -= b, where a >= b.
void big_sub(big_t *a, const big_t *b) {
    uint32_t borrow = 0;
    for (int i = 0; i < a->len; i++) {
        uint64_t sub = uint64_t(i < b->len ? b->w[i] : 0) + borrow;
        borrow = uint64_t(a->w[i]) < sub;
        a->w[i] = uint32_t(uint64_t(a->w[i]) - sub);
    }
    while (a->len && a->w[a->len - 1] == 0) {
        a->len--;
    }
}

void big_mul_pow10(big_t *b, int n) {
    constexpr uint32_t five_pow_13 = 1220703125u;
    big_shl(b, n);
    for (; n >= 13; n -= 13) {
        big_mul_small(b, five_pow_13);
    }
    uint32_t rest = 1;
    for (; n > 0; n--) {
        rest *= 5;
    }
    big_mul_small(b, rest);
}

// num / den := m × 2^e2 × 10^e10, both sides integers.
void make_ratio(big_t *num, big_t *den, uint32_t m, int e2, int e10) {
    big_set(num, m);
    big_set(den, 1);
    if (e2 >= 0) {
        big_shl(num, e2);
    } else {
        big_shl(den, -e2);
    }
    if (e10 >= 0) {
        big_mul_pow10(num, e10);
    } else {
        big_mul_pow10(den, -e10);
    }
}

// floor(num / den), leaving the remainder in num; the quotient must be below 2^32.
uint32_t big_divmod(big_t *num, const big_t *den) {
    big_t d = *den;
    big_shl(&d, 32);
    KS_ASSERT(big_cmp(num, &d) < 0);
    big_shr1(&d);
    uint32_t q = 0;
    for (int bit = 31; bit >= 0; bit--) {
        if (big_cmp(num, &d) >= 0) {
            big_sub(num, &d);
            q |= uint32_t(1) << bit;
        }
        big_shr1(&d);
    }
    return q;
}

// q rounded by the remainder r left in num: up above half, to even at exactly half.
uint32_t round_half_even(uint32_t q, big_t *r, const big_t *den) {
    big_shl(r, 1);
    int c = big_cmp(r, den);
    return c > 0 || (c == 0 && (q & 1)) ? q + 1 : q;
}

// ---- the value's parts --------------------------------------------------------------------------
struct float_parts_t {
    uint32_t m;  // 0 for zero
    int e2;
};

float_parts_t float_parts(uint32_t bits) {
    uint32_t field = (bits >> 23) & 0xFF, mant = bits & 0x7FFFFF;
    if (field == 0) {
        return {mant, -149};  // subnormal: no hidden bit
    }
    return {mant | 0x800000u, int(field) - 150};
}

int bit_length(uint32_t v) { return 32 - std::countl_zero(v); }

// -1, 0 or 1 as m × 2^e2 is below, at or above 10^k.
int compare_with_pow10(float_parts_t v, int k) {
    big_t num, den;
    make_ratio(&num, &den, v.m, v.e2, -k);
    return big_cmp(&num, &den);
}

// The e with 10^e <= value < 10^(e+1). The estimate comes from the binary exponent of the
// normalised value (a subnormal's exponent field says nothing about its size), and the
// comparisons with exact powers of ten correct it.
int decimal_exponent(float_parts_t v) {
    int binary_exponent = v.e2 + bit_length(v.m) - 1;
    int e = int(ks_float_t(binary_exponent) * 0.30103f);
    while (compare_with_pow10(v, e) < 0) {
        e--;
    }
    while (compare_with_pow10(v, e + 1) >= 0) {
        e++;
    }
    return e;
}

// m × 2^e2 × 10^s rounded half to even; the caller keeps the result below 2^32.
uint32_t scaled_round(float_parts_t v, int s) {
    if (v.m == 0) {
        return 0;
    }
    big_t num, den;
    make_ratio(&num, &den, v.m, v.e2, s);
    uint32_t q = big_divmod(&num, &den);
    return round_half_even(q, &num, &den);
}

constexpr uint32_t pow10_table[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The boxed word keeps all but the two lowest mantissa bits: two floats that agree on the
// rest are the same Python value.
bool same_boxed_value(ks_float_t a, uint32_t bits) { return ((std::bit_cast<uint32_t>(a) ^ bits) & ~3u) == 0; }

// ---- the text plan ------------------------------------------------------------------------------
// Digit positions count from the first integer character; a position outside the computed
// digits is '0'.
struct float_text_t {
    char sign;          // 0 or the character before the number
    const char *word;   // "inf", "nan" (or upper case) instead of digits, else null
    char digits[11];    // the computed significant digits, most significant first
    int n_digits;
    int first;          // digit position of digits[0]
    int int_len;        // integer characters, at least 1
    int frac_len;       // fraction characters
    bool point;
    char exp[6];        // "e+05", or empty
    int exp_len;
    char sep;           // grouping character of the integer part, or 0
    char suffix[4];     // ".0", "%" or empty
};

char digit_at(const float_text_t *t, int pos) {
    pos -= t->first;
    return pos >= 0 && pos < t->n_digits ? t->digits[pos] : '0';
}

int separators(const float_text_t *t) { return t->sep ? (t->int_len - 1) / 3 : 0; }

int text_length(const float_text_t *t) {
    int n = (t->sign != 0) + int(strlen(t->suffix));
    if (t->word) {
        return n + 3;
    }
    return n + t->int_len + separators(t) + t->point + t->frac_len + t->exp_len;
}

void set_digits(float_text_t *t, uint32_t q) {
    char rev[10];
    int n = 0;
    for (; q; q /= 10) {
        rev[n++] = char('0' + q % 10);
    }
    for (int i = 0; i < n; i++) {
        t->digits[i] = rev[n - 1 - i];
    }
    t->n_digits = n;
}

// q × 10^-s with frac_len fraction characters.
void layout_fixed(float_text_t *t, uint32_t q, int s, int frac_len, bool alt) {
    set_digits(t, q);
    t->int_len = t->n_digits - s > 1 ? t->n_digits - s : 1;
    t->first = t->int_len + s - t->n_digits;
    t->frac_len = frac_len;
    t->point = frac_len > 0 || alt;
    t->exp_len = 0;
}

// d.ddd × 10^x where q holds the digits.
void layout_exponent(float_text_t *t, uint32_t q, int x, int frac_len, bool alt, bool upper) {
    set_digits(t, q);
    t->int_len = 1;
    t->first = 0;
    t->frac_len = frac_len;
    t->point = frac_len > 0 || alt;
    if (q == 0) {
        x = 0;
    }
    char *p = t->exp;
    *p++ = upper ? 'E' : 'e';
    *p++ = x < 0 ? '-' : '+';
    unsigned ax = unsigned(x < 0 ? -x : x);
    if (ax >= 100) {
        *p++ = char('0' + ax / 100);
    }
    *p++ = char('0' + ax / 10 % 10);
    *p++ = char('0' + ax % 10);
    t->exp_len = int(p - t->exp);
}

// %g drops trailing zeros of the fraction, and the point with them; '#' keeps both.
void strip_trailing_zeros(float_text_t *t) {
    while (t->frac_len > 0 && digit_at(t, t->int_len + t->frac_len - 1) == '0') {
        t->frac_len--;
    }
    t->point = t->frac_len > 0;
}

// The rounded digits of v for d significant digits, and their decimal exponent x.
uint32_t round_to_digits(float_parts_t v, int e, int d, int *x) {
    uint32_t q = scaled_round(v, d - 1 - e);
    *x = e;
    if (q == pow10_table[d]) {  // 9.99… rounded up to 10.0…
        q /= 10;
        *x = e + 1;
    }
    return q;
}

void build_e(float_text_t *t, float_parts_t v, int e, int prec, bool alt, bool upper) {
    int d = prec + 1 < 9 ? prec + 1 : 9, x;
    uint32_t q = round_to_digits(v, e, d, &x);
    layout_exponent(t, q, x, prec, alt, upper);
}

// Fixed notation whose integer part does not fit the printers' buffer is written in
// exponent notation instead.
void build_f(float_text_t *t, float_parts_t v, int e, int prec, bool alt, bool upper, bool force_exponent) {
    if (force_exponent || e + 1 + (t->sign != 0) + 1 >= int(KS_FLOAT_BUF_SIZE)) {
        build_e(t, v, e, prec, alt, upper);
        return;
    }
    // Beyond nine significant digits the rest are zeros.
    int s = e + 1 + prec > 9 ? 8 - e : prec;
    layout_fixed(t, scaled_round(v, s), s, prec, alt);
}

void build_g(float_text_t *t, float_parts_t v, uint32_t bits, int e, int prec, bool alt, bool upper,
             bool force_exponent) {
    int x = 0, d, p, limit;
    uint32_t q = 0;
    if (prec == KS_FLOAT_REPR_PREC) {
        // The fewest digits, from six, that read back as the same value; nine always do.
        for (d = 6; d <= 9; d++) {
            q = round_to_digits(v, e, d, &x);
            if (v.m == 0 || same_boxed_value(ks_float_from_decimal(q, x - d + 1), bits)) {
                break;
            }
        }
        d = d > 9 ? 9 : d;
        p = d;
        limit = 16;
    } else {
        p = prec == 0 ? 1 : prec;
        d = p < 9 ? p : 9;
        q = round_to_digits(v, e, d, &x);
        limit = p;
    }
    if (v.m == 0) {
        x = 0;
    }
    if (x >= -4 && x < limit && !force_exponent) {
        layout_fixed(t, q, d - 1 - x, p - 1 - x > 0 ? p - 1 - x : 0, alt);
    } else {
        layout_exponent(t, q, x, p - 1, alt, upper);
    }
    if (!alt) {
        strip_trailing_zeros(t);
    }
}

void build(float_text_t *t, ks_float_t f, char fmt, int prec, char sign, bool alt, bool force_exponent) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    bool upper = fmt >= 'A' && fmt <= 'Z';
    char kind = char(fmt | 0x20);
    bool is_nan = (bits & 0x7FFFFFFFu) > 0x7F800000u;
    t->sign = (bits >> 31) && !is_nan ? '-' : sign;
    bits &= 0x7FFFFFFFu;
    t->word = nullptr;
    t->sep = 0;
    t->suffix[0] = 0;
    if (bits >= 0x7F800000u) {
        t->word = is_nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        return;
    }
    if (prec < 0) {
        prec = 6;
    }
    float_parts_t v = float_parts(bits);
    int e = v.m ? decimal_exponent(v) : 0;
    if (kind == 'e') {
        build_e(t, v, e, prec, alt, upper);
    } else if (kind == 'f') {
        build_f(t, v, e, prec, alt, upper, force_exponent);
    } else {
        build_g(t, v, bits, e, prec, alt, upper, force_exponent);
    }
}

// ---- rendering -----------------------------------------------------------------------------------
// Characters go out through a small staging buffer, in as few calls as the length allows.
struct out_t {
    const ks_print_t *print;  // null: write into buf instead
    char *buf;
    size_t room;              // buffer mode: bytes left before the terminator
    char stage[32];
    size_t staged;
};

void out_flush(out_t *o) {
    if (o->staged && o->print) {
        o->print->print_strn(o->print->data, o->stage, o->staged);
    }
    o->staged = 0;
}

void out_char(out_t *o, char c) {
    if (!o->print) {
        if (o->room) {
            *o->buf++ = c;
            o->room--;
        }
        return;
    }
    if (o->staged == sizeof(o->stage)) {
        out_flush(o);
    }
    o->stage[o->staged++] = c;
}

void out_str(out_t *o, const char *s) {
    for (; *s; s++) {
        out_char(o, *s);
    }
}

void render_sign(out_t *o, const float_text_t *t) {
    if (t->sign) {
        out_char(o, t->sign);
    }
}

// Everything after the sign.
void render_body(out_t *o, const float_text_t *t) {
    if (t->word) {
        out_str(o, t->word);
    } else {
        for (int i = 0; i < t->int_len; i++) {
            if (t->sep && i > 0 && (t->int_len - i) % 3 == 0) {
                out_char(o, t->sep);
            }
            out_char(o, digit_at(t, i));
        }
        if (t->point) {
            out_char(o, '.');
        }
        for (int i = 0; i < t->frac_len; i++) {
            out_char(o, digit_at(t, t->int_len + i));
        }
        for (int i = 0; i < t->exp_len; i++) {
            out_char(o, t->exp[i]);
        }
    }
    out_str(o, t->suffix);
}

void out_padding(out_t *o, char fill, int count) {
    for (; count > 0; count--) {
        out_char(o, fill);
    }
}

}  // namespace

// ---- decimal text to float -------------------------------------------------------------------------

ks_float_t ks_float_from_decimal(uint32_t mantissa, int exp10) {
    if (mantissa == 0 || exp10 < -56) {
        return 0.0f;  // below half the smallest subnormal
    }
    if (exp10 > 38) {
        return std::bit_cast<ks_float_t>(0x7F800000u);
    }
    // u is the exponent of the result's last bit: 24 bits for a normal value, fewer for a
    // subnormal one, whose last bit is fixed at 2^-149.
    int p = bit_length(mantissa) - 1 + int(ks_float_t(exp10) * 3.3219281f);
    int u = p - 23 > -149 ? p - 23 : -149;
    big_t num, den;
    uint32_t q;
    for (;;) {
        make_ratio(&num, &den, mantissa, -u, exp10);
        q = big_divmod(&num, &den);
        if (q >= 0x1000000u) {
            u++;
        } else if (q < 0x800000u && u > -149) {
            u--;
        } else {
            break;
        }
    }
    q = round_half_even(q, &num, &den);
    if (q == 0x1000000u) {
        q = 0x800000u;
        u++;
    }
    if (u > 104) {
        return std::bit_cast<ks_float_t>(0x7F800000u);
    }
    uint32_t bits = q < 0x800000u ? q : (uint32_t(u + 150) << 23) | (q - 0x800000u);
    return std::bit_cast<ks_float_t>(bits);
}

// ---- the two entry points ----------------------------------------------------------------------------

int ks_format_float(ks_float_t f, char *buf, size_t size, char fmt, int prec, char sign) {
    KS_ASSERT(size > 18);
    float_text_t t;
    build(&t, f, fmt, prec, sign, false, false);
    int room = int(size) - 1;
    if (!t.word && text_length(&t) > room && t.exp_len == 0) {
        build(&t, f, fmt, prec, sign, false, true);
    }
    int over = text_length(&t) - room;
    if (over > 0 && !t.word) {
        t.frac_len = t.frac_len > over ? t.frac_len - over : 0;
        t.point = t.frac_len > 0;
    }
    out_t o = {nullptr, buf, size_t(room), {}, 0};
    render_sign(&o, &t);
    render_body(&o, &t);
    *o.buf = 0;
    return int(o.buf - buf);
}

int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, int flags, char fill, int width, int prec) {
    char sign = flags & PF_FLAG_SHOW_SIGN ? '+' : flags & PF_FLAG_SPACE_SIGN ? ' ' : 0;
    float_text_t t;
    build(&t, f, fmt, prec, sign, (flags & PF_FLAG_SHOW_PREFIX) != 0, false);
    if (!t.word) {
        t.sep = char((flags >> PF_FLAG_SEP_POS) & 0x7F);
        if ((flags & PF_FLAG_ADD_DOT_ZERO) && !t.point && t.exp_len == 0) {
            strcat(t.suffix, ".0");
        }
    }
    if (flags & PF_FLAG_ADD_PERCENT) {
        strcat(t.suffix, "%");
    }
    bool aligned = flags & (PF_FLAG_LEFT_ADJUST | PF_FLAG_CENTER_ADJUST);
    bool after_sign = !aligned && (fill == '0' || (flags & PF_FLAG_FLOAT_PAD_AFTER_SIGN));
    if (after_sign && fill == '0' && !t.word) {
        // Zero padding is more integer digits, so that grouping runs on through it. While four
        // or more characters are missing, three digits go in for every four (which never
        // passes the end, separators included), so a huge width costs no long loop.
        for (int gap; (gap = width - text_length(&t)) > 0;) {
            int step = gap >= 4 ? gap / 4 * 3 : 1;
            t.int_len += step;
            t.first += step;
        }
    }
    int pad = width - text_length(&t);
    pad = pad > 0 ? pad : 0;
    int before = aligned ? (flags & PF_FLAG_LEFT_ADJUST ? 0 : pad / 2) : pad;
    out_t o = {print, nullptr, 0, {}, 0};
    if (after_sign) {
        render_sign(&o, &t);
        out_padding(&o, fill, before);
    } else {
        out_padding(&o, fill, before);
        render_sign(&o, &t);
    }
    render_body(&o, &t);
    out_padding(&o, fill, pad - before);
    out_flush(&o);
    return text_length(&t) + pad;
}
