// The callable objects of the core: bytecode functions, built-in (native) functions of
// fixed and variable arity, checked functions, closures, bound methods and cells.
//
// Built-in functions are constant data: a module or method table names them with the
// KS_DEFINE_CONST_FUN_OBJ_* macros below, which place the object in flash. Bytecode
// functions, closures, bound methods and cells live on the collected heap and never change
// after they are made (a cell's content does). Generators are in py/objgenerator.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/emitglue.h"
#include "py/map.h"
#include "py/obj.h"

struct ks_code_state_t;

// ---- native entry points -------------------------------------------------------------------
typedef ks_obj_t (*ks_fun_0_t)(void);
typedef ks_obj_t (*ks_fun_1_t)(ks_obj_t);
typedef ks_obj_t (*ks_fun_2_t)(ks_obj_t, ks_obj_t);
typedef ks_obj_t (*ks_fun_3_t)(ks_obj_t, ks_obj_t, ks_obj_t);
typedef ks_obj_t (*ks_fun_var_t)(size_t n_args, const ks_obj_t *args);
// Keyword-taking form: the positional count and array, then the keywords as a fixed map.
typedef ks_obj_t (*ks_fun_kw_t)(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args);

// A native function of exactly 0 to 3 positional arguments; the type says how many.
struct ks_obj_fun_builtin_fixed_t {
    ks_obj_base_t base;
    union {
        ks_fun_0_t _0;
        ks_fun_1_t _1;
        ks_fun_2_t _2;
        ks_fun_3_t _3;
    } fun;
};

// A native function with a signature word: min << 17 | max << 1 | takes_kw.
struct ks_obj_fun_builtin_var_t {
    ks_obj_base_t base;
    uint32_t sig;
    union {
        ks_fun_var_t var;
        ks_fun_kw_t kw;
    } fun;
};

// "No upper bound" as the maximum of a signature word.
constexpr size_t KS_OBJ_FUN_ARGS_MAX = 0xFFFF;
constexpr uint32_t ks_obj_fun_make_sig(size_t n_min, size_t n_max, bool takes_kw) {
    return uint32_t(n_min << 17) | uint32_t(n_max << 1) | (takes_kw ? 1u : 0u);
}

extern const ks_obj_type_t ks_type_fun_builtin_0;
extern const ks_obj_type_t ks_type_fun_builtin_1;
extern const ks_obj_type_t ks_type_fun_builtin_2;
extern const ks_obj_type_t ks_type_fun_builtin_3;
extern const ks_obj_type_t ks_type_fun_builtin_var;

// Constant function objects: `static KS_DEFINE_CONST_FUN_OBJ_1(len_obj, builtin_len);`
#define KS_DECLARE_CONST_FUN_OBJ_FIXED(obj_name) extern const ks_obj_fun_builtin_fixed_t obj_name
#define KS_DECLARE_CONST_FUN_OBJ_VAR(obj_name) extern const ks_obj_fun_builtin_var_t obj_name

#define KS_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    constinit const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_0}, {._0 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    constinit const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_1}, {._1 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    constinit const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_2}, {._2 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    constinit const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_3}, {._3 = fun_name}}
// At least n_min positional arguments, no keywords.
#define KS_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_min, fun_name)                     \
    constinit const ks_obj_fun_builtin_var_t obj_name = {                          \
        {&ks_type_fun_builtin_var}, ks_obj_fun_make_sig(n_min, KS_OBJ_FUN_ARGS_MAX, false), {.var = fun_name}}
// n_min to n_max positional arguments, no keywords.
#define KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_min, n_max, fun_name) \
    constinit const ks_obj_fun_builtin_var_t obj_name = {                     \
        {&ks_type_fun_builtin_var}, ks_obj_fun_make_sig(n_min, n_max, false), {.var = fun_name}}
// At least n_min positional arguments, and keywords.
#define KS_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_min, fun_name)                      \
    constinit const ks_obj_fun_builtin_var_t obj_name = {                          \
        {&ks_type_fun_builtin_var}, ks_obj_fun_make_sig(n_min, KS_OBJ_FUN_ARGS_MAX, true), {.kw = fun_name}}

// ---- bytecode functions ------------------------------------------------------------------------
// `extra_args` holds the positional defaults (copied out of the defaults tuple), then the
// keyword-defaults dict when the function has keyword-only defaults.
struct ks_obj_fun_bc_t {
    ks_obj_base_t base;
    const ks_module_context_t *context;  // globals and the module's constant tables
    ks_raw_code_t *const *child_table;   // raw codes of the units defined inside
    const uint8_t *bytecode;             // the function data: prelude, code info, code
    ks_obj_t extra_args[];
};

// The plain function type, and the types of generator and async generator functions
// (same layout; calling them makes an instance instead of running the body).
extern const ks_obj_type_t ks_type_fun_bc;
extern const ks_obj_type_t ks_type_gen_wrap;
extern const ks_obj_type_t ks_type_coro_wrap;

// A new function of type ks_type_fun_bc. `def_args` is null or two words: the positional
// defaults tuple (or null) and the keyword-defaults dict (or null).
ks_obj_t ks_obj_new_fun_bc(const ks_obj_t *def_args, const uint8_t *fun_data, const ks_module_context_t *context,
                           ks_raw_code_t *const *child_table);
// The simple name from the prelude of a bytecode function (or its generator wrapper).
qstr ks_obj_fun_get_name(ks_obj_t fun);
// The globals dict of the function's module.
inline ks_obj_dict_t *ks_obj_fun_bc_get_globals(const ks_obj_fun_bc_t *fun) { return fun->context->module.globals; }

// Argument binding: fills the frame's slots from the call's arguments according to the
// prelude of code_state->fun_bc, then wraps cell variables and points ip at the code.
// code_state->fun_bc and n_state must be set; TypeError on a mismatch.
void ks_setup_code_state(ks_code_state_t *code_state, size_t n_args, size_t n_kw, const ks_obj_t *args);

// ---- checked functions -------------------------------------------------------------------------
// A native method looked up on its built-in class: calling it checks that the first
// argument is exactly of that class.
struct ks_obj_checked_fun_t {
    ks_obj_base_t base;
    const ks_obj_type_t *type;
    ks_obj_t fun;
};
extern const ks_obj_type_t ks_type_checked_fun;
ks_obj_t ks_obj_new_checked_fun(const ks_obj_type_t *type, ks_obj_t fun);

// ---- closures ------------------------------------------------------------------------------------
struct ks_obj_closure_t {
    ks_obj_base_t base;
    ks_obj_t fun;
    size_t n_closed;
    ks_obj_t closed[];  // cells
};
extern const ks_obj_type_t ks_type_closure;
ks_obj_t ks_obj_new_closure(ks_obj_t fun, size_t n_closed, const ks_obj_t *closed);

// ---- bound methods -------------------------------------------------------------------------------
struct ks_obj_bound_meth_t {
    ks_obj_base_t base;
    ks_obj_t meth;
    ks_obj_t self;
};
extern const ks_obj_type_t ks_type_bound_meth;
ks_obj_t ks_obj_new_bound_meth(ks_obj_t meth, ks_obj_t self);
// Calls `meth` with `self` before the n_args + 2 * n_kw words of `args`.
ks_obj_t ks_call_method_self_n_kw(ks_obj_t meth, ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args);

// ---- cells ---------------------------------------------------------------------------------------
// A captured variable; `obj` is null while the variable is unbound.
struct ks_obj_cell_t {
    ks_obj_base_t base;
    ks_obj_t obj;
};
extern const ks_obj_type_t ks_type_cell;
ks_obj_t ks_obj_new_cell(ks_obj_t obj);
inline ks_obj_t ks_obj_cell_get(ks_obj_t cell) { return KS_OBJ_TO_PTR<ks_obj_cell_t>(cell)->obj; }
inline void ks_obj_cell_set(ks_obj_t cell, ks_obj_t obj) { KS_OBJ_TO_PTR<ks_obj_cell_t>(cell)->obj = obj; }
