// object: the root of every class; a plain instance is one word.
#include "py/obj.h"
#include "py/runtime.h"

static ks_obj_t object_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *) {
    if (n_args != 0 || n_kw != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    ks_obj_base_t *o = static_cast<ks_obj_base_t *>(ks_obj_malloc_helper(sizeof(ks_obj_base_t), type));
    return KS_OBJ_FROM_PTR(o);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_object, KS_QSTR_object, KS_TYPE_FLAG_NONE, ks_slot::make_new(object_make_new));
