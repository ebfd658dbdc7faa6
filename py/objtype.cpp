// type: the type of every type record, built-in or made by a class statement.
#include "py/objtype.h"
#include "py/print.h"

static void type_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "<class '%q'>", unsigned(KS_OBJ_TO_PTR<ks_obj_type_t>(self)->name));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_type, KS_QSTR_type, KS_TYPE_FLAG_NONE, ks_slot::print(type_print));

// Instances become callable through __call__ once classes exist; built-in objects answer
// through their type's call slot.
bool ks_obj_instance_is_callable(ks_obj_t) { return false; }
