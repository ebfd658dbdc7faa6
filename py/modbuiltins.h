// The builtins namespace: the constant table of built-in functions, types and exception
// classes that a global lookup falls back to, and the built-in functions that live in
// files of their own (import, compile/eval/exec, help).
#pragma once

#include "py/map.h"
#include "py/objfun.h"

// The table behind the `builtins` module; fixed, in flash.
extern const ks_obj_dict_t ks_module_builtins_globals;

// Built-in functions other code binds or calls directly.
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_builtin_next_obj);
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_builtin_repr_obj);
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_print_obj);

// __import__(name, globals=None, locals=None, fromlist=None, level=0) (builtinimport.cpp).
ks_obj_t ks_builtin___import___default(size_t n_args, const ks_obj_t *args);
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin___import___obj);

// compile, eval and exec (builtinevex.cpp).
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_compile_obj);
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_eval_obj);
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_exec_obj);

// help([obj]) (builtinhelp.cpp).
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin_help_obj);
