// Number literals and number text: integers of any base and size, and decimal floats and
// imaginary numbers, as the parser and the int/float/complex constructors read them.
//
// Bad text raises ValueError ("invalid syntax for integer with base %d", "invalid syntax
// for number"); when a lexer is passed (the parser converting a literal of the source) the
// same error is a SyntaxError located at the lexer's current token.
#pragma once

#include <stddef.h>

#include "py/obj.h"

struct ks_lexer_t;

// An int from str[0..len): optional white space and sign, digits in `base` (0: decimal or
// a 0x/0o/0b prefix; else 2..36) with '_' allowed anywhere, optional white space.
ks_obj_t ks_parse_num_integer(const char *str, size_t len, int base, ks_lexer_t *lex);

// Reads an unsigned real number at the start of str[0..len): decimal digits ('_' allowed,
// optional fraction and exponent) or "inf", "infinity", "nan" in any case, correctly rounded
// to single precision (before the object word's float boxing). Returns the number of
// characters read, 0 when no number starts there.
size_t ks_parse_float_internal(const char *str, size_t len, ks_float_t *value);

// A float from str[0..len) (also "inf", "infinity", "nan" in any case), correctly rounded to
// single precision. allow_imag: a trailing j/J makes it an imaginary complex.
// force_complex: the result is always complex and may be "real+imagj".
ks_obj_t ks_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex,
                              ks_lexer_t *lex);
