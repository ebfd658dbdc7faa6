// The builtins namespace: the constant table of built-in functions, types and exception
// classes that a global lookup falls back to.
#pragma once

#include "py/map.h"
#include "py/objfun.h"

// The table behind the `builtins` module; fixed, in flash.
extern const ks_obj_dict_t ks_module_builtins_globals;

// Built-in functions other code binds or calls directly.
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_builtin_next_obj);
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_builtin_repr_obj);
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_print_obj);
