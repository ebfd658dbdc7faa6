// The int type: small integers live in the object word; larger values are int objects.
#pragma once

#include "py/obj.h"

// Conversions between int objects and machine numbers.
ks_obj_t ks_obj_new_int(ks_int_t value);
ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value);
ks_obj_t ks_obj_new_int_from_ll(long long value);
// Parses digits of `base` (2..36, '_' skipped) from *str (at most len bytes) into an int of
// sign `neg`, advancing *str past them; for literals too large for a small integer.
ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base);
ks_int_t ks_obj_int_get_checked(ks_obj_t o);     // OverflowError unless it fits 32 bits
ks_int_t ks_obj_int_get_truncated(ks_obj_t o);   // the low 32 bits
ks_float_t ks_obj_int_as_float(ks_obj_t o);

// Complex numbers: a new complex object, and the two parts of one.
ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag);
void ks_obj_complex_get(ks_obj_t o, ks_float_t *real, ks_float_t *imag);
