// The runtime's core dispatch: unary and binary operators through the type slots, the
// pending-exception check, and the interpreter state record itself.
#include "py/runtime.h"

#include "py/malloc.h"
#include "py/objexcept.h"
#include "py/objlist.h"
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

void ks_assert_fail(const char *expr, const char *file, int line) {
    ks_printf(&ks_plat_print, "Assertion '%s' failed, at file %s:%d\n", expr, file, line);
    for (;;) {
        __builtin_trap();
    }
}

// ---- interpreter start ---------------------------------------------------------------------

void ks_init(void) {
    qstr_init();
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    // Made once per run, so that Ctrl-C and a reload never need to allocate.
    KS_STATE_VM(ks_kbd_exception) = ks_obj_new_exception(&ks_type_KeyboardInterrupt);
    KS_STATE_VM(ks_reload_exception) = ks_obj_new_exception(&ks_type_ReloadException);

    ks_obj_dict_t *modules = &KS_STATE_VM(ks_loaded_modules_dict);
    modules->base.type = &ks_type_dict;
    ks_map_init(&modules->map, 3);

    ks_obj_dict_t *main_dict = &KS_STATE_VM(dict_main);
    main_dict->base.type = &ks_type_dict;
    ks_map_init(&main_dict->map, 1);
    ks_map_lookup(&main_dict->map, KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        KS_OBJ_NEW_QSTR(KS_QSTR___main__);
    KS_STATE_THREAD(dict_locals) = main_dict;
    KS_STATE_THREAD(dict_globals) = main_dict;

    ks_obj_t empty = KS_OBJ_NEW_QSTR(KS_QSTR_);
    KS_STATE_VM(ks_sys_path_obj) = ks_obj_new_list(1, &empty);
    KS_STATE_VM(ks_sys_argv_obj) = ks_obj_new_list(0, nullptr);
}

void ks_deinit(void) {}

// ---- iteration -----------------------------------------------------------------------------

ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (KS_OBJ_TYPE_HAS_SLOT(type, iter)) {
        uint16_t kind = type->flags & KS_TYPE_FLAG_ITER_IS_STREAM;
        if (kind == KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT || kind == KS_TYPE_FLAG_ITER_IS_STREAM) {
            return o;  // its own iterator
        }
        if (!iter_buf) {
            iter_buf = static_cast<ks_obj_iter_buf_t *>(m_malloc(sizeof(ks_obj_iter_buf_t)));
        }
        if (kind == KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM) {
            return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iter_custom)->getiter(o, iter_buf);
        }
        return KS_OBJ_TYPE_GET_SLOT(type, iter)(o, iter_buf);
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, subscr) && ks_obj_len_maybe(o) != KS_OBJ_NULL) {
        if (!iter_buf) {
            iter_buf = static_cast<ks_obj_iter_buf_t *>(m_malloc(sizeof(ks_obj_iter_buf_t)));
        }
        return ks_obj_generic_subscript_getiter(o, iter_buf);
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object isn't iterable"), ks_obj_get_type_str(o));
}

ks_obj_t ks_iternext(ks_obj_t o) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    uint16_t kind = type->flags & KS_TYPE_FLAG_ITER_IS_STREAM;
    if (KS_OBJ_TYPE_HAS_SLOT(type, iter)) {
        if (kind == KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT || kind == KS_TYPE_FLAG_ITER_IS_STREAM) {
            return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iternext)(o);
        }
        if (kind == KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM) {
            return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iter_custom)->iternext(o);
        }
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object isn't an iterator"), ks_obj_get_type_str(o));
}
