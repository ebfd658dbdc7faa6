// Parsing number text: integers (small ones accumulated here, larger ones handed to the int
// layer) and decimal floats, correctly rounded to single precision.
//
// The decimal conversion is exact integer arithmetic: the significant digits D and the
// decimal exponent E give the value D * 10^E, and one division of two big integers yields
// 26 or 27 leading bits of it and whether anything is left over, which is all that rounding
// to nearest (ties to even) needs. Only the first 120 significant digits are kept, a
// non-zero remainder of the digits standing in as a final digit 1: no value halfway between
// two single-precision floats has more than 113 significant digits, so the shortened number
// rounds exactly as the full one. No floating-point operation takes part, so the result is
// the same on the board (which has no FPU) as on the host.
#include "py/parsenum.h"

#include <bit>
#include <string.h>

#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/parsenumbase.h"
#include "py/runtime.h"
#include "py/unicode.h"

// ---- errors ----------------------------------------------------------------------------------

// ValueError, or for a literal of the source a SyntaxError at the lexer's current token.
[[noreturn]] static void raise_invalid(ks_lexer_t *lex, ks_rom_error_text_t fmt, int arg) {
    ks_obj_t exc = ks_obj_new_exception_msg_varg(lex ? &ks_type_SyntaxError : &ks_type_ValueError, fmt, arg);
    if (lex != nullptr) {
        ks_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, KS_QSTRnull);
    }
    ks_raise_o(exc);
}

[[noreturn]] static void raise_invalid_number(ks_lexer_t *lex) {
    raise_invalid(lex, KS_ERROR_TEXT("invalid syntax for number"), 0);
}

// ---- text helpers ----------------------------------------------------------------------------


static const char *skip_space(const char *str, const char *top) {
    while (str < top && unichar_isspace(uint8_t(*str))) {
        str++;
    }
    return str;
}

// An optional sign; true for '-'.
static bool read_sign(const char **str, const char *top) {
    if (*str < top && (**str == '+' || **str == '-')) {
        return *(*str)++ == '-';
    }
    return false;
}

// The value of a digit in bases up to 36, or 99 for anything else.
static unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    unsigned lower = unsigned(c | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : 99;
}

// Whether str[0..n) is `word` in any case (word in lower case).
static bool matches_word(const char *str, const char *top, const char *word) {
    size_t n = strlen(word);
    if (size_t(top - str) < n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if ((str[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// ---- integers ----------------------------------------------------------------------------------

ks_obj_t ks_parse_num_integer(const char *str, size_t len, int base, ks_lexer_t *lex) {
    if (base != 0 && (base < 2 || base > 36)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), KS_QSTR_base, 2, 36);
    }
    const char *top = str + len;
    str = skip_space(str, top);
    bool neg = read_sign(&str, top);
    str += ks_parse_num_base(str, size_t(top - str), &base);

    // The magnitude, while it stays within what a small integer of either sign can hold.
    const char *digits = str;
    const ks_uint_t limit = ks_uint_t(KS_SMALL_INT_MAX) + 1;
    ks_uint_t magnitude = 0;
    bool any_digit = false;
    bool big = false;
    for (; str < top; str++) {
        if (*str == '_') {
            continue;
        }
        unsigned dig = digit_value(*str);
        if (dig >= unsigned(base)) {
            break;
        }
        any_digit = true;
        if (magnitude > (limit - dig) / unsigned(base)) {
            big = true;
            break;
        }
        magnitude = magnitude * unsigned(base) + dig;
    }
    ks_obj_t result;
    if (big || (!neg && magnitude == limit)) {
        str = digits;
        result = ks_obj_new_int_from_str_len(&str, size_t(top - str), neg, unsigned(base));
    } else {
        result = KS_OBJ_NEW_SMALL_INT(neg ? -ks_int_t(magnitude) : ks_int_t(magnitude));
    }
    str = skip_space(str, top);
    if (!any_digit || str != top) {
        raise_invalid(lex, KS_ERROR_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base);
    }
    return result;
}

// ---- big integers for the decimal conversion ------------------------------------------------------

// Enough for the largest operand: 10^166 shifted left by 27 bits is under 600 bits.
constexpr size_t BIG_LIMBS = 20;

struct big_t {
    uint32_t limb[BIG_LIMBS];  // least significant first
    size_t len;                // limbs in use; no zero limb on top
};

static void big_set(big_t *a, uint32_t v) {
    a->limb[0] = v;
    a->len = v != 0 ? 1 : 0;
}

// a = a * m + add
static void big_mul_add(big_t *a, uint32_t m, uint32_t add) {
    uint64_t carry = add;
    for (size_t i = 0; i < a->len; i++) {
        uint64_t t = uint64_t(a->limb[i]) * m + carry;
        a->limb[i] = uint32_t(t);
        carry = t >> 32;
    }
    if (carry != 0) {
        KS_ASSERT(a->len < BIG_LIMBS);
        a->limb[a->len++] = uint32_t(carry);
    }
}

static void big_mul_pow10(big_t *a, unsigned n) {
    for (; n >= 9; n -= 9) {
        big_mul_add(a, 1000000000u, 0);
    }
    static constexpr uint32_t small_pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    big_mul_add(a, small_pow10[n], 0);
}

static size_t big_bitlen(const big_t *a) {
    return a->len == 0 ? 0 : 32 * (a->len - 1) + size_t(32 - std::countl_zero(a->limb[a->len - 1]));
}

static void big_shl(big_t *a, size_t n) {
    if (a->len == 0 || n == 0) {
        return;
    }
    size_t words = n / 32, bits = n % 32;
    size_t new_len = a->len + words + 1;
    KS_ASSERT(new_len <= BIG_LIMBS);
    for (size_t i = new_len; i-- > 0;) {
        uint32_t hi = i >= words && i - words < a->len ? a->limb[i - words] : 0;
        uint32_t lo = bits != 0 && i >= words + 1 && i - words - 1 < a->len ? a->limb[i - words - 1] : 0;
        a->limb[i] = bits != 0 ? (hi << bits) | (lo >> (32 - bits)) : hi;
    }
    a->len = new_len;
    while (a->len > 0 && a->limb[a->len - 1] == 0) {
        a->len--;
    }
}

static void big_shr1(big_t *a) {
    for (size_t i = 0; i < a->len; i++) {
        uint32_t next = i + 1 < a->len ? a->limb[i + 1] : 0;
        a->limb[i] = (a->limb[i] >> 1) | (next << 31);
    }
    if (a->len > 0 && a->limb[a->len - 1] == 0) {
        a->len--;
    }
}

static int big_cmp(const big_t *a, const big_t *b) {
    if (a->len != b->len) {
        return a->len < b->len ? -1 : 1;
    }
    for (size_t i = a->len; i-- > 0;) {
        if (a->limb[i] != b->limb[i]) {
            return a->limb[i] < b->limb[i] ? -1 : 1;
        }
    }
    return 0;
}

// a -= b, for a >= b
static void big_sub(big_t *a, const big_t *b) {
    uint32_t borrow = 0;
    for (size_t i = 0; i < a->len; i++) {
        uint64_t t = uint64_t(a->limb[i]) - (i < b->len ? b->limb[i] : 0) - borrow;
        a->limb[i] = uint32_t(t);
        borrow = uint32_t(t >> 63);
    }
    while (a->len > 0 && a->limb[a->len - 1] == 0) {
        a->len--;
    }
}

// ---- decimal to single precision ------------------------------------------------------------------

constexpr size_t MAX_DIGITS = 120;
constexpr uint32_t FLOAT_INF_BITS = 0x7F800000u;

// The significant digits and decimal exponent of a literal: its value is digits * 10^exp10.
struct decimal_t {
    uint8_t digit[MAX_DIGITS + 1];
    size_t num_digits;
    ks_int_t exp10;
};

// Rounds q * 2^b (plus a non-zero fraction below q's last bit when `sticky`) to the nearest
// single-precision float's bits, ties to even. q holds 26 or 27 bits.
static uint32_t round_to_float_bits(uint32_t q, ks_int_t b, bool sticky) {
    ks_int_t len = 32 - std::countl_zero(q);
    ks_int_t top = len - 1 + b;  // exponent of q's leading bit
    if (top > 127) {
        return FLOAT_INF_BITS;
    }
    ks_int_t drop = len - 24;  // keep 24 bits for a normal number
    if (top < -126) {
        drop = -149 - b;  // a subnormal keeps the bits down to 2^-149
    }
    if (drop > len + 1) {
        return 0;  // below half the smallest subnormal
    }
    uint32_t mant = drop >= 32 ? 0 : q >> drop;
    uint32_t rest = q & ((uint32_t(1) << drop) - 1);
    uint32_t half = uint32_t(1) << (drop - 1);
    if (rest > half || (rest == half && (sticky || (mant & 1)))) {
        mant += 1;
    }
    if (top < -126) {
        return mant;  // a carry into bit 23 makes it the smallest normal, as it should
    }
    if (mant == (uint32_t(1) << 24)) {
        mant >>= 1;
        top += 1;
        if (top > 127) {
            return FLOAT_INF_BITS;
        }
    }
    return (uint32_t(top + 127) << 23) | (mant & 0x7FFFFFu);
}

// The bits of the single-precision float nearest to the decimal's value.
static uint32_t decimal_to_float_bits(const decimal_t *dec) {
    ks_int_t n = ks_int_t(dec->num_digits);
    if (n == 0) {
        return 0;
    }
    ks_int_t e = dec->exp10;
    // The value lies in [10^(e+n-1), 10^(e+n)).
    if (e + n - 1 >= 39) {
        return FLOAT_INF_BITS;  // at least 1e39, beyond the largest float
    }
    if (e + n <= -46) {
        return 0;  // below 1e-46, under half the smallest subnormal
    }
    big_t num, den;
    big_set(&num, 0);
    for (ks_int_t i = 0; i < n; i++) {
        big_mul_add(&num, 10, dec->digit[i]);
    }
    big_set(&den, 1);
    if (e >= 0) {
        big_mul_pow10(&num, unsigned(e));
    } else {
        big_mul_pow10(&den, unsigned(-e));
    }
    // Scale so that the quotient has 26 or 27 bits: value = (num / den) * 2^b.
    ks_int_t b = ks_int_t(big_bitlen(&num)) - ks_int_t(big_bitlen(&den)) - 26;
    if (b > 0) {
        big_shl(&den, size_t(b));
    } else {
        big_shl(&num, size_t(-b));
    }
    // Binary long division; num becomes the remainder.
    size_t shift = big_bitlen(&num) - big_bitlen(&den);
    big_shl(&den, shift);
    uint32_t q = 0;
    for (size_t i = 0; i <= shift; i++) {
        q <<= 1;
        if (big_cmp(&num, &den) >= 0) {
            big_sub(&num, &den);
            q |= 1;
        }
        big_shr1(&den);
    }
    return round_to_float_bits(q, b, num.len != 0);
}

// Reads the digits of a decimal number ("12", "1.5", ".5e-3", with '_' anywhere) from *str;
// false when there is none or the exponent has no digits.
static bool read_decimal(const char **pstr, const char *top, decimal_t *dec) {
    const char *str = *pstr;
    dec->num_digits = 0;
    dec->exp10 = 0;
    bool in_fraction = false;
    bool any_digit = false;
    bool dropped_nonzero = false;
    for (; str < top; str++) {
        char c = *str;
        if (c == '_') {
            continue;
        }
        if (c == '.' && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        any_digit = true;
        uint8_t d = uint8_t(c - '0');
        if (dec->num_digits == 0 && d == 0) {
            dec->exp10 -= in_fraction;  // a leading zero only places the point
        } else if (dec->num_digits < MAX_DIGITS) {
            dec->digit[dec->num_digits++] = d;
            dec->exp10 -= in_fraction;
        } else {
            dropped_nonzero = dropped_nonzero || d != 0;
            dec->exp10 += !in_fraction;
        }
    }
    if (!any_digit) {
        return false;
    }
    if (dropped_nonzero) {
        dec->digit[dec->num_digits++] = 1;
        dec->exp10 -= 1;
    }
    if (str < top && (*str | 0x20) == 'e') {
        str++;
        bool neg = read_sign(&str, top);
        // Exponents beyond about 10^8 all mean infinity or zero; stop accumulating there.
        ks_int_t exp = 0;
        bool exp_digit = false;
        for (; str < top && ((*str >= '0' && *str <= '9') || *str == '_'); str++) {
            if (*str != '_') {
                exp_digit = true;
                if (exp <= 107374180) {
                    exp = exp * 10 + (*str - '0');
                }
            }
        }
        if (!exp_digit) {
            return false;
        }
        dec->exp10 += neg ? -exp : exp;
    }
    *pstr = str;
    return true;
}

// One real number: "inf", "infinity", "nan" (any case) or decimal digits.
static bool read_real(const char **str, const char *top, ks_float_t *value) {
    if (matches_word(*str, top, "inf")) {
        *str += 3;
        if (matches_word(*str, top, "inity")) {
            *str += 5;
        }
        *value = std::bit_cast<ks_float_t>(FLOAT_INF_BITS);
        return true;
    }
    if (matches_word(*str, top, "nan")) {
        *str += 3;
        *value = std::bit_cast<ks_float_t>(0x7FC00000u);
        return true;
    }
    decimal_t dec;
    if (!read_decimal(str, top, &dec)) {
        return false;
    }
    *value = std::bit_cast<ks_float_t>(decimal_to_float_bits(&dec));
    return true;
}

size_t ks_parse_float_internal(const char *str, size_t len, ks_float_t *value) {
    const char *end = str;
    return read_real(&end, str + len, value) ? size_t(end - str) : 0;
}

// A signed real number with an optional j (when allow_imag); a bare j is 1j.
static bool read_number(const char **str, const char *top, bool allow_imag, ks_float_t *value, bool *imag) {
    bool neg = read_sign(str, top);
    bool have = read_real(str, top, value);
    *imag = false;
    if (allow_imag && *str < top && (**str | 0x20) == 'j') {
        (*str)++;
        *imag = true;
        if (!have) {
            *value = 1;
            have = true;
        }
    }
    if (neg) {
        *value = -*value;
    }
    return have;
}

ks_obj_t ks_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, ks_lexer_t *lex) {
    const char *top = str + len;
    str = skip_space(str, top);
    ks_float_t value, imag_value = 0;
    bool imag;
    if (!read_number(&str, top, allow_imag || force_complex, &value, &imag)) {
        raise_invalid_number(lex);
    }
    if (force_complex && !imag && str < top && (*str == '+' || *str == '-')) {
        bool second_imag;
        if (!read_number(&str, top, true, &imag_value, &second_imag) || !second_imag) {
            raise_invalid_number(lex);
        }
    }
    str = skip_space(str, top);
    if (str != top) {
        raise_invalid_number(lex);
    }
    if (imag) {
        return ks_obj_new_complex(0, value);
    }
    if (force_complex) {
        return ks_obj_new_complex(value, imag_value);
    }
    return ks_obj_new_float(value);
}
