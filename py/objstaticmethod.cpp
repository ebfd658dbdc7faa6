// staticmethod and classmethod: wrappers that change what a function found in a class
// becomes. A static method is the function itself, whoever asks; a class method is the
// function bound to the class (of the instance) it was looked up on. The unwrapping and
// binding happen in the runtime's member conversion.
#include "py/objtype.h"
#include "py/runtime.h"

// staticmethod(f) and classmethod(f): exactly one argument.
static ks_obj_t wrapper_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_static_class_method_t *o = ks_obj_malloc<ks_obj_static_class_method_t>(type);
    o->fun = args[0];
    return KS_OBJ_FROM_PTR(o);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_staticmethod, KS_QSTR_staticmethod, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(wrapper_make_new));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_classmethod, KS_QSTR_classmethod, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(wrapper_make_new));
