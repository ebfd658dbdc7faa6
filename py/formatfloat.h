// Floats as text (the %e, %f and %g conversions and the repr of a float) and the exact
// decimal-to-float rounding that the formatter's round-trip check needs.
//
// Everything is single precision and integer arithmetic: the board has no FPU, and no
// double is ever made. At most 9 significant digits are computed, and those exactly (the
// value's binary expansion rounded half to even); further requested digits are zeros.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The precision that selects repr mode for kind 'g': the fewest digits (from 6 up to 9)
// that read back as the same boxed float, exponent notation only from 1e16 on.
constexpr int KS_FLOAT_REPR_PREC = 99;

// The size of buffer the printers format into; ks_format_float needs more than 18.
constexpr size_t KS_FLOAT_BUF_SIZE = 33;

// Writes f in the form `fmt` (e E f F g G) with `prec` digits (negative: 6) into buf, with
// `sign` ('+', ' ' or 0) before a non-negative value; returns the length, the text being
// zero-terminated. Fixed notation that does not fit the buffer becomes exponent notation,
// and a precision that still does not fit is cut to what fits.
int ks_format_float(ks_float_t f, char *buf, size_t size, char fmt, int prec, char sign);

// The float nearest to mantissa × 10^exp10, ties to even; beyond the range, infinity or 0.
ks_float_t ks_float_from_decimal(uint32_t mantissa, int exp10);
