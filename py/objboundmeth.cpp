// Bound methods: a callable with the object to pass as its first argument. Method calls
// made by the interpreter (load method, call method) never create one; they exist only
// when a method is taken as a value (`f = obj.m`).
#include "py/objfun.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"

// The combined argument array is built on the Python stack.
ks_obj_t ks_call_method_self_n_kw(ks_obj_t meth, ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    size_t n_words = n_args + 2 * n_kw;
    ks_obj_t *all = static_cast<ks_obj_t *>(ks_pystack_alloc((n_words + 1) * sizeof(ks_obj_t)));
    all[0] = self;
    __builtin_memcpy(all + 1, args, n_words * sizeof(ks_obj_t));
    ks_obj_t result = ks_call_function_n_kw(meth, n_args + 1, n_kw, all);
    ks_pystack_free(all);
    return result;
}

static const ks_obj_bound_meth_t *bound(ks_obj_t o) { return KS_OBJ_TO_PTR<const ks_obj_bound_meth_t>(o); }

static ks_obj_t bound_meth_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    return ks_call_method_self_n_kw(bound(self)->meth, bound(self)->self, n_args, n_kw, args);
}

static void bound_meth_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t) {
    ks_printf(print, "<bound_method %p ", KS_OBJ_TO_PTR<void>(o));
    ks_obj_print_helper(print, bound(o)->self, PRINT_REPR);
    ks_print_str(print, ".");
    ks_obj_print_helper(print, bound(o)->meth, PRINT_REPR);
    ks_print_str(print, ">");
}

static ks_obj_t bound_meth_unary_op(ks_unary_op_t op, ks_obj_t o) {
    if (op != KS_UNARY_OP_HASH) {
        return KS_OBJ_NULL;
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t((bound(o)->meth ^ bound(o)->self) >> 1));
}

// Equal when both the method and the object are the same.
static ks_obj_t bound_meth_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL || !ks_obj_is_exact_type(rhs, &ks_type_bound_meth)) {
        return KS_OBJ_NULL;
    }
    return ks_obj_new_bool(bound(lhs)->meth == bound(rhs)->meth && bound(lhs)->self == bound(rhs)->self);
}

// Attribute loads go to the method.
static void bound_meth_attr(ks_obj_t o, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        ks_load_method_maybe(bound(o)->meth, attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bound_meth, KS_QSTR_bound_method, KS_TYPE_FLAG_NONE, ks_slot::call(bound_meth_call),
                         ks_slot::print(bound_meth_print), ks_slot::unary_op(bound_meth_unary_op),
                         ks_slot::binary_op(bound_meth_binary_op), ks_slot::attr(bound_meth_attr));

ks_obj_t ks_obj_new_bound_meth(ks_obj_t meth, ks_obj_t self) {
    ks_obj_bound_meth_t *o = ks_obj_malloc<ks_obj_bound_meth_t>(&ks_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return KS_OBJ_FROM_PTR(o);
}
