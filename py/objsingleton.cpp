// Ellipsis and NotImplemented: constant objects that print as their names.
#include "py/obj.h"
#include "py/print.h"

// One type serves both objects: its print slot writes the name stored in the object itself,
// whatever the print kind.
static void singleton_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "%q", unsigned(KS_OBJ_TO_PTR<ks_obj_singleton_t>(self)->name));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_singleton, KS_QSTRnull, KS_TYPE_FLAG_NONE, ks_slot::print(singleton_print));

// constinit demands constant initialisation, so the object is complete before any start-up code
// runs.
constinit const ks_obj_singleton_t ks_const_ellipsis_obj = {{&ks_type_singleton}, KS_QSTR_Ellipsis};
constinit const ks_obj_singleton_t ks_const_notimplemented_obj = {{&ks_type_singleton}, KS_QSTR_NotImplemented};
