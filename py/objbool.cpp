// bool: False and True are immediate words; they behave as the integers 0 and 1.
#include "py/obj.h"
#include "py/print.h"
#include "py/runtime.h"

// Reduces a value to one of two shared constants by its truth, then lends those constants integer
// arithmetic: the operator handlers swap the bool for a small int and dispatch again, so -True is
// computed as -1.
static ks_obj_t bool_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_args > 1 || n_kw != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("function takes at most 1 argument"));
    }
    return n_args == 0 ? ks_const_false : ks_obj_new_bool(ks_obj_is_true(args[0]));
}

static void bool_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    bool value = self == ks_const_true;
    if (kind == PRINT_JSON) {
        ks_print_str(print, value ? "true" : "false");
    } else {
        ks_print_str(print, value ? "True" : "False");
    }
}

static ks_obj_t as_small_int(ks_obj_t b) { return KS_OBJ_NEW_SMALL_INT(b == ks_const_true); }

static ks_obj_t bool_unary_op(ks_unary_op_t op, ks_obj_t self) {
    // Null declines the operator; this comes before the conversion, which would put the length
    // question to an int instead of the bool.
    if (op == KS_UNARY_OP_LEN) {
        return KS_OBJ_NULL;
    }
    return ks_unary_op(op, as_small_int(self));
}

// Only the left operand is converted, so True + 2 is dispatched as 1 + 2; a bool on the right is
// passed on unchanged.
static ks_obj_t bool_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    return ks_binary_op(op, as_small_int(lhs), rhs);
}

// The JSON flag goes with the lowercase branch in bool_print.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_bool, KS_QSTR_bool, KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_JSON_PRINTABLE,
                         ks_slot::make_new(bool_make_new), ks_slot::print(bool_print),
                         ks_slot::unary_op(bool_unary_op), ks_slot::binary_op(bool_binary_op));
