// float and complex: single-precision floats boxed in the object word.
#include "py/objint.h"
#include "py/print.h"
#include "py/runtime.h"

static void float_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_print_float(print, ks_obj_float_get(self), 'g', PF_FLAG_NO_TRAILZ, ' ', 0, 8);
}

static ks_obj_t float_unary_op(ks_unary_op_t op, ks_obj_t self) {
    ks_float_t f = ks_obj_float_get(self);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(f != 0.0f);
        case KS_UNARY_OP_POSITIVE: return self;
        case KS_UNARY_OP_NEGATIVE: return ks_obj_new_float(-f);
        case KS_UNARY_OP_ABS: return ks_obj_new_float(f < 0.0f ? -f : f);
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(ks_int_t(f));
        default: return KS_OBJ_NULL;
    }
}

static ks_obj_t float_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_float_t a = ks_obj_float_get(lhs), b;
    if (!ks_obj_get_float_maybe(rhs, &b)) {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(a < b);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(a > b);
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(a == b);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(a <= b);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(a >= b);
        case KS_BINARY_OP_NOT_EQUAL: return ks_obj_new_bool(a != b);
        case KS_BINARY_OP_ADD: case KS_BINARY_OP_INPLACE_ADD: return ks_obj_new_float(a + b);
        case KS_BINARY_OP_SUBTRACT: case KS_BINARY_OP_INPLACE_SUBTRACT: return ks_obj_new_float(a - b);
        case KS_BINARY_OP_MULTIPLY: case KS_BINARY_OP_INPLACE_MULTIPLY: return ks_obj_new_float(a * b);
        case KS_BINARY_OP_TRUE_DIVIDE: case KS_BINARY_OP_INPLACE_TRUE_DIVIDE:
            if (b == 0.0f) {
                ks_raise_ZeroDivisionError();
            }
            return ks_obj_new_float(a / b);
        default: return KS_OBJ_NULL;
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_float, KS_QSTR_float,
                         KS_TYPE_FLAG_IDENTITY_NOT_EQUAL | KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_JSON_PRINTABLE,
                         ks_slot::print(float_print), ks_slot::unary_op(float_unary_op),
                         ks_slot::binary_op(float_binary_op));

struct ks_obj_complex_t {
    ks_obj_base_t base;
    ks_float_t real;
    ks_float_t imag;
};

void ks_obj_complex_get(ks_obj_t o, ks_float_t *real, ks_float_t *imag) {
    const ks_obj_complex_t *c = KS_OBJ_TO_PTR<const ks_obj_complex_t>(o);
    *real = c->real;
    *imag = c->imag;
}

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ks_type_complex, KS_QSTR_complex,
                                  KS_TYPE_FLAG_IDENTITY_NOT_EQUAL | KS_TYPE_FLAG_EQ_ANY_TYPE);
