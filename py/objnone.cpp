// NoneType: the one object None, an immediate word.
#include "py/obj.h"
#include "py/print.h"

static void none_print(const ks_print_t *print, ks_obj_t, ks_print_kind_t kind) {
    ks_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_NoneType, KS_QSTR_NoneType, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::print(none_print));
