// Module objects: the type `module` (printing, attribute access with the redirections of
// the built-in modules), new file modules entered in the loaded-module table, and the
// lookup in the two built-in module tables.
//
// Built-in modules are constant objects over fixed tables. Stores into one are refused,
// except that `builtins` takes them into the run-time override dict and `sys` takes a new
// `path`; everything they hold besides is the same in every run.
#include "py/objmodule.h"

#include "py/modules.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"

// ---- printing -------------------------------------------------------------------------------------

static ks_map_elem_t *globals_lookup(ks_obj_dict_t *globals, qstr name) {
    return ks_map_lookup(&globals->map, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
}

static void module_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_obj_dict_t *globals = ks_obj_module_get_globals(self);
    ks_map_elem_t *name = globals_lookup(globals, KS_QSTR___name__);
    ks_map_elem_t *file = globals_lookup(globals, KS_QSTR___file__);
    ks_print_str(print, "<module '");
    if (name != nullptr) {
        ks_obj_print_helper(print, name->value, PRINT_STR);
    }
    if (file != nullptr) {
        ks_print_str(print, "' from '");
        ks_obj_print_helper(print, file->value, PRINT_STR);
    }
    ks_print_str(print, "'>");
}

// ---- attributes ------------------------------------------------------------------------------------

// The builtins override dict, made on the first store into `builtins`.
ks_obj_dict_t *ks_module_builtins_override(void) {
    ks_obj_dict_t *&override = KS_STATE_VM(ks_module_builtins_override_dict);
    if (override == nullptr) {
        override = KS_OBJ_TO_PTR<ks_obj_dict_t>(ks_obj_new_dict(1));
    }
    return override;
}

static void module_load(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    const ks_obj_module_t *module = KS_OBJ_TO_PTR<ks_obj_module_t>(self);
    if (module == &ks_module_builtins && KS_STATE_VM(ks_module_builtins_override_dict) != nullptr) {
        ks_map_elem_t *elem = globals_lookup(KS_STATE_VM(ks_module_builtins_override_dict), attr);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
    }
    ks_map_elem_t *elem = globals_lookup(module->globals, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == KS_QSTR___dict__) {
        dest[0] = KS_OBJ_FROM_PTR(module->globals);
        return;
    }
    if (attr != KS_QSTR___getattr__) {
        ks_map_elem_t *getattr = globals_lookup(module->globals, KS_QSTR___getattr__);
        if (getattr != nullptr) {
            dest[0] = ks_call_function_1(getattr->value, KS_OBJ_NEW_QSTR(attr));
            return;
        }
    }
    // The state's lists of sys, which a constant table cannot hold.
    if (module == &ks_module_sys) {
        if (attr == KS_QSTR_path) {
            dest[0] = KS_STATE_VM(ks_sys_path_obj);
        } else if (attr == KS_QSTR_argv) {
            dest[0] = KS_STATE_VM(ks_sys_argv_obj);
        }
    }
}

// A store (value) or delete (null) into a built-in module's fixed table: only builtins and
// sys.path take one. Returns whether it was taken.
static bool builtin_module_store(const ks_obj_module_t *module, qstr attr, ks_obj_t value) {
    if (module == &ks_module_builtins) {
        ks_map_t *map = &ks_module_builtins_override()->map;
        if (value == KS_OBJ_NULL) {
            return ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
        }
        ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
        return true;
    }
    // sys.path may be replaced but never removed, so the import walk always finds one.
    if (module == &ks_module_sys && attr == KS_QSTR_path && value != KS_OBJ_NULL) {
        KS_STATE_VM(ks_sys_path_obj) = value;
        return true;
    }
    return false;
}

static void module_store(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    const ks_obj_module_t *module = KS_OBJ_TO_PTR<ks_obj_module_t>(self);
    ks_obj_t value = dest[1];
    bool done;
    if (module->globals->map.is_fixed) {
        done = builtin_module_store(module, attr, value);
    } else if (value == KS_OBJ_NULL) {
        done = ks_map_lookup(&module->globals->map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
    } else {
        ks_obj_dict_store(KS_OBJ_FROM_PTR(module->globals), KS_OBJ_NEW_QSTR(attr), value);
        done = true;
    }
    if (done) {
        dest[0] = KS_OBJ_NULL;
    }
}

static void module_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        module_load(self, attr, dest);
    } else {
        module_store(self, attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_module, KS_QSTR_module, KS_TYPE_FLAG_NONE, ks_slot::print(module_print),
                         ks_slot::attr(module_attr));

// __main__ is the module whose globals are the state's main dict.
constinit const ks_obj_module_t ks_module___main__ = {{&ks_type_module}, &ks_state_ctx.vm.dict_main};

// ---- new modules and lookups --------------------------------------------------------------------------

ks_obj_t ks_obj_new_module(qstr name) {
    ks_map_t *loaded = &KS_STATE_VM(ks_loaded_modules_dict).map;
    ks_map_elem_t *elem = ks_map_lookup(loaded, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    if (elem != nullptr) {
        return elem->value;
    }
    ks_obj_t globals = ks_obj_new_dict(1);
    ks_obj_dict_store(globals, KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_OBJ_NEW_QSTR(name));
    ks_obj_module_t *module = ks_obj_malloc<ks_obj_module_t>(&ks_type_module);
    module->globals = KS_OBJ_TO_PTR<ks_obj_dict_t>(globals);
    ks_obj_t module_obj = KS_OBJ_FROM_PTR(module);
    // Looked up again: making the dict may have run a collection, never a change of the table.
    ks_map_lookup(loaded, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = module_obj;
    return module_obj;
}

ks_obj_t ks_module_get_builtin(qstr name, bool extensible) {
    if (name == KS_QSTR_usys) {
        name = KS_QSTR_sys;
    }
    const ks_obj_dict_t *table = extensible ? &ks_builtin_extensible_module_table : &ks_builtin_module_table;
    ks_map_elem_t *elem = ks_map_lookup(const_cast<ks_map_t *>(&table->map), KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
    if (elem == nullptr) {
        return KS_OBJ_NULL;
    }
    // A module with an __init__ sets itself up at every import.
    ks_map_elem_t *init = globals_lookup(ks_obj_module_get_globals(elem->value), KS_QSTR___init__);
    if (init != nullptr) {
        ks_call_function_0(init->value);
    }
    return elem->value;
}
