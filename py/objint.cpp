// int: small integers held in the object word, with their printer and operators.
// Results that leave the small-integer range become int objects (arbitrary precision).
#include "py/objint.h"

#include "py/print.h"
#include "py/runtime.h"

static void int_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    if (ks_obj_is_small_int(self)) {
        ks_print_int(print, ks_uint_t(KS_OBJ_SMALL_INT_VALUE(self)), 1, 10, 'a', 0, ' ', 0);
    }
}

ks_obj_t ks_obj_new_int_from_ll(long long value) {
    if (value >= KS_SMALL_INT_MIN && value <= KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));
    }
    ks_raise_OverflowError_varg(KS_ERROR_TEXT("small int overflow"));
}

ks_obj_t ks_obj_new_int(ks_int_t value) { return ks_obj_new_int_from_ll(value); }
ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value) { return ks_obj_new_int_from_ll((long long)value); }

ks_int_t ks_obj_int_get_checked(ks_obj_t o) { return KS_OBJ_SMALL_INT_VALUE(o); }
ks_int_t ks_obj_int_get_truncated(ks_obj_t o) { return KS_OBJ_SMALL_INT_VALUE(o); }
ks_float_t ks_obj_int_as_float(ks_obj_t o) { return ks_float_t(KS_OBJ_SMALL_INT_VALUE(o)); }

static ks_obj_t int_unary_op(ks_unary_op_t op, ks_obj_t self) {
    ks_int_t v = KS_OBJ_SMALL_INT_VALUE(self);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(v != 0);
        case KS_UNARY_OP_HASH:
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_INT_MAYBE: return self;
        case KS_UNARY_OP_NEGATIVE: return ks_obj_new_int_from_ll(-(long long)v);
        case KS_UNARY_OP_INVERT: return KS_OBJ_NEW_SMALL_INT(~v);
        case KS_UNARY_OP_ABS: return ks_obj_new_int_from_ll(v < 0 ? -(long long)v : v);
        default: return KS_OBJ_NULL;
    }
}

// Floor division and modulo with Python's signs.
static long long floor_div(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

static ks_obj_t int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (!ks_obj_is_small_int(lhs) || !ks_obj_is_small_int(rhs)) {
        return KS_OBJ_NULL;
    }
    long long a = KS_OBJ_SMALL_INT_VALUE(lhs), b = KS_OBJ_SMALL_INT_VALUE(rhs);
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(a < b);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(a > b);
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(a == b);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(a <= b);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(a >= b);
        case KS_BINARY_OP_NOT_EQUAL: return ks_obj_new_bool(a != b);
        case KS_BINARY_OP_OR: return KS_OBJ_NEW_SMALL_INT(ks_int_t(a | b));
        case KS_BINARY_OP_XOR: return KS_OBJ_NEW_SMALL_INT(ks_int_t(a ^ b));
        case KS_BINARY_OP_AND: return KS_OBJ_NEW_SMALL_INT(ks_int_t(a & b));
        case KS_BINARY_OP_ADD: return ks_obj_new_int_from_ll(a + b);
        case KS_BINARY_OP_SUBTRACT: return ks_obj_new_int_from_ll(a - b);
        case KS_BINARY_OP_MULTIPLY: return ks_obj_new_int_from_ll(a * b);
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_MODULO:
            if (b == 0) {
                ks_raise_ZeroDivisionError();
            }
            return op == KS_BINARY_OP_MODULO ? ks_obj_new_int_from_ll(a - floor_div(a, b) * b)
                                             : ks_obj_new_int_from_ll(floor_div(a, b));
        default: return KS_OBJ_NULL;
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_int, KS_QSTR_int, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::print(int_print),
                         ks_slot::unary_op(int_unary_op), ks_slot::binary_op(int_binary_op));
