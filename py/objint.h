// The int type: small integers live in the object word; every other value is an int object
// holding an arbitrary-precision number (py/mpz.h).
//
// The boundary holds in both directions: every operation that yields an integer returns a
// small integer when the value fits 31 bits and an int object only when it does not, so
// two equal integers are always of the same form. Functions here accept either form
// wherever they take an integer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/mpz.h"
#include "py/obj.h"
#include "py/objfloat.h"

struct ks_obj_int_t {
    ks_obj_base_t base;
    mpz_t mpz;
};

// ---- making integers -------------------------------------------------------------------------
ks_obj_t ks_obj_new_int(ks_int_t value);
ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value);
ks_obj_t ks_obj_new_int_from_ll(long long value);
ks_obj_t ks_obj_new_int_from_ull(unsigned long long value);
// NaN: ValueError; an infinity: OverflowError; otherwise the whole part, exactly.
ks_obj_t ks_obj_new_int_from_float(ks_float_t value);
// Parses digits of `base` (2..36, '_' skipped) from *str (at most len bytes) into an int of
// sign `neg`, advancing *str past them; for literals too large for a small integer.
ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base);
// The unsigned integer of len bytes, most significant first when big_endian.
ks_obj_t ks_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf);
// The small integer or int object for an mpz result (the mpz's storage is taken over).
ks_obj_t ks_obj_new_int_from_mpz(mpz_t *z);

// ---- reading integers ------------------------------------------------------------------------
ks_int_t ks_obj_int_get_checked(ks_obj_t o);     // OverflowError unless |o| <= 2^31 - 1
ks_int_t ks_obj_int_get_truncated(ks_obj_t o);   // the low 32 bits; also the hash
int ks_obj_int_sign(ks_obj_t o);                 // -1, 0 or 1
ks_float_t ks_obj_int_as_float_impl(ks_obj_t o);
inline ks_float_t ks_obj_int_as_float(ks_obj_t o) { return ks_obj_int_as_float_impl(o); }
// Writes o as len bytes of two's complement (sign-extended); false when it needs more.
bool ks_obj_int_to_bytes_impl(ks_obj_t o, bool big_endian, bool as_signed, size_t len, uint8_t *buf);
// The number of bits of |o|.
size_t ks_obj_int_bit_length(ks_obj_t o);
// The number of an integer of either form: an int object's own, or a small integer's made
// in caller storage (tmp and MPZ_NUM_DIG_FOR_INT digits), to be read only.
const mpz_t *ks_obj_int_get_mpz(ks_obj_t o, mpz_t *tmp, mpz_dig_t *tmp_dig);

// ---- text -------------------------------------------------------------------------------------
// The text of x in base 2..36 with `prefix` after the sign, base_char ('a' or 'A') for
// digits above 9 and an optional grouping character; *buf (of *buf_size bytes) is used when
// it is large enough, otherwise a heap buffer replaces it (and *buf_size). Returns the text,
// *fmt_size its length.
char *ks_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ks_obj_t x, int base, const char *prefix,
                           char base_char, char comma);
void ks_obj_int_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);

// ---- operators ---------------------------------------------------------------------------------
// The int type's slots; either operand may be a small integer (the runtime's fast paths
// for two small integers hand over only what overflows them).
ks_obj_t ks_obj_int_unary_op(ks_unary_op_t op, ks_obj_t o);
ks_obj_t ks_obj_int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
// base ** exp % mod for integers (TypeError otherwise): exp must not be negative (ValueError)
// and mod not zero (ZeroDivisionError); the result takes mod's sign.
ks_obj_t ks_obj_int_pow3(ks_obj_t base, ks_obj_t exp, ks_obj_t mod);
// Floor division and its modulo for machine integers, den != 0.
ks_int_t ks_small_int_floor_divide(ks_int_t num, ks_int_t den);
ks_int_t ks_small_int_modulo(ks_int_t num, ks_int_t den);
