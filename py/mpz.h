// Arbitrary-precision integers: sign and magnitude, the magnitude in 16-bit digits.
//
// Digits are 16 bits so that the product of two digits plus two carries fits one 32-bit
// word: the board multiplies 32 x 32 -> 32 in one instruction but has no 64-bit multiply
// and no divide instruction. Digits are stored least significant first and `len` never
// counts a zero digit on top, so zero has len 0 and is never negative.
//
// Every operation writes a destination that may be one of its operands; storage comes from
// the collected heap (MemoryError when it runs out, never a request of a wrapped size).
// A number with `fixed_dig` uses storage it does not own (a few digits on the machine
// stack, for a small integer taking part in an operation) and is only ever read. Long
// loops (multiplication rows, division rows, text conversion) pass a check point that
// runs background work and raises a pending keyboard interrupt.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;

constexpr unsigned MPZ_DIG_SIZE = 16;
constexpr mpz_dbl_dig_t MPZ_DIG_MASK = 0xFFFF;
// Digits that hold any machine word, and any 64-bit value.
constexpr size_t MPZ_NUM_DIG_FOR_INT = (sizeof(ks_int_t) * 8 + MPZ_DIG_SIZE - 1) / MPZ_DIG_SIZE;
constexpr size_t MPZ_NUM_DIG_FOR_LL = (sizeof(long long) * 8 + MPZ_DIG_SIZE - 1) / MPZ_DIG_SIZE;
// The most digits a number may have: what the 30-bit `alloc` field can count.
constexpr size_t MPZ_MAX_DIG = (size_t(1) << 30) - 1;

struct mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : 30;  // digits allocated; never below 2 once allocated
    size_t len;         // digits in use
    mpz_dig_t *dig;
};
static_assert(sizeof(mpz_t) == 3 * sizeof(size_t), "an mpz is three words");

// ---- set-up -------------------------------------------------------------------------------
void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, ks_int_t val);
// A read-only number over `alloc` digits of caller storage (at least MPZ_NUM_DIG_FOR_INT).
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, ks_int_t val);
// Gives the digits back to the heap (nothing for fixed storage); z is zero afterwards.
void mpz_deinit(mpz_t *z);

// ---- setting --------------------------------------------------------------------------------
void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, ks_int_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
// The whole part of a finite float, exactly.
void mpz_set_from_float(mpz_t *z, ks_float_t src);
// Digits of `base` (2..36, '_' skipped) from str[0..len) up to the first character that is
// not one; returns the number of characters read.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base);
// An unsigned number from bytes, most significant first when big_endian.
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

// ---- queries --------------------------------------------------------------------------------
inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
inline bool mpz_is_neg(const mpz_t *z) { return z->neg != 0; }
inline bool mpz_is_odd(const mpz_t *z) { return z->len > 0 && (z->dig[0] & 1) != 0; }
// Signed comparison: negative, zero or positive.
int mpz_cmp(const mpz_t *a, const mpz_t *b);
// Comparison of the magnitudes only.
int mpz_cmp_mag(const mpz_t *a, const mpz_t *b);
// Bits of the magnitude: 0 for zero.
size_t mpz_bit_length(const mpz_t *z);
// Whether the value lies in the small-integer range, and then the value.
bool mpz_as_small_int(const mpz_t *z, ks_int_t *value);
// Whether |z| <= 2^31 - 1, and then the value.
bool mpz_as_int_checked(const mpz_t *z, ks_int_t *value);
// The low 32 bits of the magnitude, negated for a negative number.
ks_int_t mpz_as_int_truncated(const mpz_t *z);
// The value rounded to the nearest float (ties to even); infinity beyond the range.
ks_float_t mpz_as_float(const mpz_t *z);
// Writes len bytes of two's complement (sign-extended); false when the value needs more.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf);

// ---- arithmetic: dest may be any operand ------------------------------------------------------
void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);  // -(z + 1)
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);  // rounds toward minus infinity
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Two's complement of infinite width, as Python defines them for negative numbers.
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// lhs ** rhs for rhs >= 0.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// lhs ** rhs modulo mod, for rhs >= 0 and mod != 0; the result takes mod's sign.
void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *mod);
// Floor division: quo = floor(lhs / rhs), rem = lhs - quo * rhs (rem takes rhs's sign);
// rhs != 0. Either destination may be null; they must differ from each other.
void mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs);

// ---- text -----------------------------------------------------------------------------------
// A buffer size that always holds the text of z in `base` (2..36) with the prefix, the
// grouping characters, the sign and the terminator.
size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma);
// Writes the text into str (of mpz_as_str_size bytes), terminated; returns its length.
// Digits above 9 are base_char + (value - 10); with a grouping character, one goes after
// every 3 digits in base 10 and every 4 in other bases.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str);

// The check point of long loops: background work, and a pending exception is raised.
void mpz_check_point(void);
