// Module objects and lookups in the two tables of built-in modules (py/seam.h).
//
// A module is its type and its globals dict. Built-in modules are constant objects in
// flash over fixed tables whose first entry is __name__; modules loaded from files are heap
// objects entered in the loaded-module table (sys.modules) under their dotted name. The
// built-in table (py/modules.h) always wins over files; a file on the search path
// replaces a module of the extensible table.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/qstr.h"

struct ks_obj_module_t {
    ks_obj_base_t base;
    ks_obj_dict_t *globals;
};

extern const ks_obj_type_t ks_type_module;

// A constant module over a constant dict: `KS_DEFINE_CONST_MODULE(ks_module_gc, ks_module_gc_globals);`
#define KS_DEFINE_CONST_MODULE(sym, globals_)                                    \
    constinit const ks_obj_module_t sym = {{&ks_type_module}, const_cast<ks_obj_dict_t *>(&(globals_))}

inline ks_obj_dict_t *ks_obj_module_get_globals(ks_obj_t module) {
    return KS_OBJ_TO_PTR<ks_obj_module_t>(module)->globals;
}

// A module object other than a heap one: its globals are a fixed table.
inline bool ks_obj_module_is_builtin(ks_obj_t module) { return ks_obj_module_get_globals(module)->map.is_fixed; }

// The module registered as `name` in the loaded-module table, or a new one (globals holding
// only __name__) registered there.
ks_obj_t ks_obj_new_module(qstr name);

// The built-in (or, with `extensible`, the extensible) module `name`, after calling its
// __init__ when it has one; `usys` names sys. Null when the table lacks it.
ks_obj_t ks_module_get_builtin(qstr name, bool extensible);

// The names that Python code stored into builtins (and the prompt's "_"), made on first use.
ks_obj_dict_t *ks_module_builtins_override(void);
