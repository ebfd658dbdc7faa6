// float: IEEE single-precision numbers boxed in the object word. The constructor, the
// printer, the unary and binary operators with Python's rules for floor division, modulo
// and powers, divmod, and the hash that equal ints and floats share.
//
// Nothing here allocates except a complex result (the power of a negative base) and the
// divmod tuple; every other result is boxed into the word. Overflow never raises: results
// beyond the range are infinities, invalid operations give NaN.
#include "py/objfloat.h"

#include <bit>
#include <math.h>

#include "py/formatfloat.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

// ---- hash -------------------------------------------------------------------------------------

// Fixed hashes for the values that have no integer to share one with.
constexpr ks_int_t FLOAT_HASH_INF = 314159;
constexpr ks_int_t FLOAT_HASH_NAN = 0;

// Below 2^31 the truncated value is the hash: that of the equal integer for whole values.
// From 2^31 on every float is a whole number m * 2^k (k >= 8), and the hash is what an int
// of that value gives: the low 32 bits of the magnitude, negated for a negative number.
ks_int_t ks_float_hash(ks_float_t f) {
    if (f != f) {
        return FLOAT_HASH_NAN;
    }
    if (f > -2147483648.0f && f < 2147483648.0f) {
        return ks_int_t(f);
    }
    uint32_t bits = std::bit_cast<uint32_t>(f);
    int exp = int((bits >> 23) & 0xFF);
    if (exp == 0xFF) {
        return (bits >> 31) ? -FLOAT_HASH_INF : FLOAT_HASH_INF;
    }
    int shift = exp - 127 - 23;  // at least 8
    uint32_t low = shift < 32 ? ((bits & 0x7FFFFFu) | 0x800000u) << shift : 0;
    return ks_int_t((bits >> 31) ? 0u - low : low);
}

// ---- the constructor and printing ---------------------------------------------------------------

static ks_obj_t float_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ks_obj_new_float(0.0f);
    }
    ks_obj_t x = args[0];
    if (ks_obj_is_float(x)) {
        return x;
    }
    ks_buffer_info_t info;
    if (ks_get_buffer(x, &info, KS_BUFFER_READ)) {
        return ks_parse_num_decimal(static_cast<const char *>(info.buf), info.len, false, false, nullptr);
    }
    return ks_obj_new_float(ks_obj_get_float(x));
}

// str and repr agree: the shortest text that reads back, with ".0" on a whole number.
static void float_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_print_float(print, ks_obj_float_get(self), 'g', PF_FLAG_ADD_DOT_ZERO, ' ', 0, KS_FLOAT_REPR_PREC);
}

// ---- unary operators ------------------------------------------------------------------------------

static ks_obj_t float_unary_op(ks_unary_op_t op, ks_obj_t self) {
    ks_float_t f = ks_obj_float_get(self);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(f != 0.0f);
        case KS_UNARY_OP_POSITIVE: return self;
        case KS_UNARY_OP_NEGATIVE: return ks_obj_new_float(-f);
        case KS_UNARY_OP_ABS: return std::signbit(f) ? ks_obj_new_float(-f) : self;
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(ks_float_hash(f));
        default: return KS_OBJ_NULL;
    }
}

// ---- binary operators -------------------------------------------------------------------------------

[[noreturn]] static void raise_division_by_zero(void) { ks_raise_ZeroDivisionError(); }

void ks_obj_float_divmod(ks_float_t *x, ks_float_t *y) {
    ks_float_t a = *x, b = *y;
    ks_float_t mod = fmodf(a, b);
    ks_float_t div = (a - mod) / b;
    if (mod == 0.0f) {
        mod = copysignf(0.0f, b);
    } else if ((mod < 0.0f) != (b < 0.0f)) {
        mod += b;
        div -= 1.0f;
    }
    ks_float_t q;
    if (div != 0.0f) {
        q = floorf(div);
        if (div - q > 0.5f) {
            q += 1.0f;  // a quotient that came out just below a whole number
        }
    } else {
        q = copysignf(0.0f, a / b);
    }
    *x = q;
    *y = mod;
}

// Python's modulo: the remainder takes the divisor's sign, a zero one included.
static ks_float_t float_modulo(ks_float_t x, ks_float_t y) {
    ks_float_t r = fmodf(x, y);
    if (r == 0.0f) {
        return copysignf(0.0f, y);
    }
    if ((r < 0.0f) != (y < 0.0f)) {
        r += y;
    }
    return r;
}

static ks_obj_t float_power(ks_float_t x, ks_float_t y) {
    if (x == 0.0f && y < 0.0f && y - y == 0.0f) {
        raise_division_by_zero();
    }
    if (x < 0.0f && y == y && floorf(y) != y) {
        // A negative base to a fractional power has a complex value.
        return ks_obj_complex_binary_op(KS_BINARY_OP_POWER, x, 0.0f, ks_obj_new_float(y));
    }
    return ks_obj_new_float(powf(x, y));
}

// The operators a float answers, as plain forms.
static bool is_float_op(ks_binary_op_t op) {
    return op <= KS_BINARY_OP_MORE_EQUAL || (op >= KS_BINARY_OP_ADD && op <= KS_BINARY_OP_DIVMOD &&
                                             op != KS_BINARY_OP_MAT_MULTIPLY);
}

static ks_obj_t float_divide(ks_binary_op_t op, ks_float_t x, ks_float_t y) {
    if (y == 0.0f) {
        raise_division_by_zero();
    }
    if (op == KS_BINARY_OP_TRUE_DIVIDE) {
        return ks_obj_new_float(x / y);
    }
    if (op == KS_BINARY_OP_MODULO) {
        return ks_obj_new_float(float_modulo(x, y));
    }
    ks_obj_float_divmod(&x, &y);
    if (op == KS_BINARY_OP_FLOOR_DIVIDE) {
        return ks_obj_new_float(x);
    }
    ks_obj_t both[2] = {ks_obj_new_float(x), ks_obj_new_float(y)};
    return ks_obj_new_tuple(2, both);
}

ks_obj_t ks_obj_float_binary_op(ks_binary_op_t op, ks_float_t x, ks_obj_t rhs) {
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    if (!is_float_op(op)) {
        return KS_OBJ_NULL;
    }
    ks_float_t y;
    if (KS_LIKELY(ks_obj_is_float(rhs))) {
        y = ks_obj_float_get(rhs);  // the common case first: float with float
    } else if (!ks_obj_get_float_maybe(rhs, &y)) {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(x < y);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(x > y);
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(x == y);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(x <= y);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(x >= y);
        case KS_BINARY_OP_ADD: return ks_obj_new_float(x + y);
        case KS_BINARY_OP_SUBTRACT: return ks_obj_new_float(x - y);
        case KS_BINARY_OP_MULTIPLY: return ks_obj_new_float(x * y);
        case KS_BINARY_OP_POWER: return float_power(x, y);
        default: return float_divide(op, x, y);
    }
}

static ks_obj_t float_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_float_t x = ks_obj_float_get(lhs);
    if (ks_obj_is_exact_type(rhs, &ks_type_complex)) {
        return ks_obj_complex_binary_op(op, x, 0.0f, rhs);
    }
    return ks_obj_float_binary_op(op, x, rhs);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_float, KS_QSTR_float,
                         KS_TYPE_FLAG_IDENTITY_NOT_EQUAL | KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_JSON_PRINTABLE,
                         ks_slot::make_new(float_make_new), ks_slot::print(float_print),
                         ks_slot::unary_op(float_unary_op), ks_slot::binary_op(float_binary_op));
