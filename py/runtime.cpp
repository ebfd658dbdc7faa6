// The runtime's core dispatch: unary and binary operators through the type slots, the
// pending-exception check, and the interpreter state record itself.
#include "py/runtime.h"

#include "py/print.h"

ks_state_ctx_t ks_state_ctx;

ks_obj_t ks_unary_op_maybe(ks_unary_op_t op, ks_obj_t arg) {
    const ks_obj_type_t *type = ks_obj_get_type(arg);
    if (op == KS_UNARY_OP_NOT) {
        return ks_obj_new_bool(!ks_obj_is_true(arg));
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    if (op == KS_UNARY_OP_HASH && !KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(arg >> 1));  // identity hash
    }
    return KS_OBJ_NULL;
}

ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg) {
    ks_obj_t r = ks_unary_op_maybe(op, arg);
    if (r == KS_OBJ_NULL) {
        if (op == KS_UNARY_OP_HASH) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unhashable type: '%s'"), ks_obj_get_type_str(arg));
        }
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported type for %q: '%s'"), unsigned(KS_QSTR___neg__),
                                ks_obj_get_type_str(arg));
    }
    return r;
}

ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op == KS_BINARY_OP_EQUAL || op == KS_BINARY_OP_NOT_EQUAL) {
        return ks_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == KS_BINARY_OP_IS) {
        return ks_obj_new_bool(lhs == rhs);
    }
    const ks_obj_type_t *type = ks_obj_get_type(lhs);
    if (KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported types for %q: '%s', '%s'"), unsigned(KS_QSTR___add__),
                            ks_obj_get_type_str(lhs), ks_obj_get_type_str(rhs));
}

void ks_handle_pending(bool raise_exc) {
    ks_obj_t exc = KS_STATE_THREAD(ks_pending_exception);
    if (exc == KS_OBJ_NULL) {
        return;
    }
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    if (raise_exc) {
        ks_raise_o(exc);
    }
}

void ks_assert_fail(const char *expr, const char *file, int line) {
    ks_printf(&ks_plat_print, "Assertion '%s' failed, at file %s:%d\n", expr, file, line);
    for (;;) {
        __builtin_trap();
    }
}
