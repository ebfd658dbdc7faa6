// float and complex: single-precision numbers. A float lives in the object word (its
// boxing is py/obj.h's); a complex is a heap object holding two floats.
//
// The runtime sends every operation whose left operand is a float or complex here; an
// integer or bool on the left reaches the same functions with its value converted.
#pragma once

#include "py/obj.h"

struct ks_obj_complex_t {
    ks_obj_base_t base;
    ks_float_t real;
    ks_float_t imag;
};

// ---- float ------------------------------------------------------------------------------------
// A binary operation with the float value lhs on the left; null when unsupported.
ks_obj_t ks_obj_float_binary_op(ks_binary_op_t op, ks_float_t lhs, ks_obj_t rhs);
// x becomes the floor quotient and y the remainder of x / y, for y != 0.
void ks_obj_float_divmod(ks_float_t *x, ks_float_t *y);
// The hash of a float, before wrapping to the small-integer width: the integer hash of the
// value for whole numbers (so that equal ints and floats hash alike), the truncated value
// otherwise, and fixed values for the infinities and NaN.
ks_int_t ks_float_hash(ks_float_t f);

// ---- complex ----------------------------------------------------------------------------------
ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag);
// The two parts of a complex object (exact type only).
void ks_obj_complex_get(ks_obj_t o, ks_float_t *real, ks_float_t *imag);
// A binary operation with the complex value (lhs_real, lhs_imag) on the left.
ks_obj_t ks_obj_complex_binary_op(ks_binary_op_t op, ks_float_t lhs_real, ks_float_t lhs_imag, ks_obj_t rhs);
