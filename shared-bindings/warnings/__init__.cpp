// The warnings module: warn(message, category=Warning) prints "Category: message" on the console,
// raises it, or does nothing, as simplefilter last chose. Every call prints again.
#include "shared-bindings/warnings/__init__.h"

#include <string.h>

#include "py/modules.h"
#include "py/seam.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"

// Holds the filter and the two functions that use it. Python's simplefilter writes this one
// variable, and each later warn reads it to choose between printing, raising and staying silent.
// Native code may also change it directly, so warn looks at it afresh on every call.
warnings_action_t warnings_action = WARNINGS_PRINT;

static ks_obj_t warnings_warn(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_message, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_category, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_PTR(&ks_type_Warning)}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ks_obj_t category = vals[1].u_obj;
    // The type test comes first because the subclass test needs a type to work on. A string, or an
    // instance of a warning, is refused here.
    if (!ks_obj_is_type(category) || !ks_obj_is_subclass_fast(category, KS_ROM_PTR(&ks_type_Warning))) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be a subclass of %q"), unsigned(KS_QSTR_category),
                                unsigned(KS_QSTR_Warning));
    }
    ks_obj_t message = vals[0].u_obj;
    // Taken before the filter is looked at, so a message that is not a string raises even when
    // warnings are ignored.
    const char *text = ks_obj_str_get_str(message);
    switch (warnings_action) {
        case WARNINGS_IGNORE:
            break;
        case WARNINGS_ERROR:
            ks_raise_o(ks_call_function_1(category, message));  // a Python subclass runs its own __init__
        // Covers both WARNINGS_PRINT and WARNINGS_ALWAYS, which behave alike.
        default:
            ks_printf(&ks_plat_print, "%q: %s\n", unsigned(KS_OBJ_TO_PTR<const ks_obj_type_t>(category)->name), text);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 0, warnings_warn);

static ks_obj_t warnings_simplefilter(ks_obj_t action_in) {
    // WARNINGS_PRINT has no name here, so a program can leave that state but only get its equal,
    // "always", back.
    static const struct {
        const char *name;
        warnings_action_t action;
    } actions[] = {{"error", WARNINGS_ERROR}, {"ignore", WARNINGS_IGNORE}, {"always", WARNINGS_ALWAYS}};
    const char *action = ks_obj_str_get_str(action_in);
    for (const auto &a : actions) {
        if (strcmp(action, a.name) == 0) {
            warnings_action = a.action;
            return ks_const_none;
        }
    }
    // Reached when no name matched exactly, so "Error" with a capital fails too. The filter keeps
    // its former value.
    ks_raise_o(ks_obj_new_exception(&ks_type_ValueError));
}
static KS_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

static const ks_rom_map_elem_t warnings_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_warnings)},
    {KS_ROM_QSTR(KS_QSTR_warn), KS_ROM_PTR(&warnings_warn_obj)},
    {KS_ROM_QSTR(KS_QSTR_simplefilter), KS_ROM_PTR(&warnings_simplefilter_obj)},
};
static KS_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_warnings, warnings_module_globals);
