// Cells: the box that holds a variable captured by an inner function, shared by the frame
// that owns the variable and every closure that captured it. The content is null while
// the variable is unbound. The type has no slots: cells never reach Python code.
#include "py/objfun.h"

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ks_type_cell, 0, KS_TYPE_FLAG_NONE);

ks_obj_t ks_obj_new_cell(ks_obj_t obj) {
    ks_obj_cell_t *o = ks_obj_malloc<ks_obj_cell_t>(&ks_type_cell);
    o->obj = obj;
    return KS_OBJ_FROM_PTR(o);
}
