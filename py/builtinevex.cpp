// compile, eval and exec: source text compiled at run time, and the code objects that
// compile() returns.
//
// A code object holds the compiled module function. Running it (exec or eval of a code
// object) makes the given dicts the current namespaces and the function's globals, and
// puts the caller's back afterwards, also when an exception passes.
#include "py/modbuiltins.h"

#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/runtime.h"

// ---- code objects -------------------------------------------------------------------------------

struct code_obj_t {
    ks_obj_base_t base;
    ks_obj_t module_fun;  // a bytecode function over its own module context
};

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ks_type_code, KS_QSTR_code, KS_TYPE_FLAG_NONE);

static bool is_code(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_code); }

// ---- namespaces -----------------------------------------------------------------------------------

// A namespace argument: exactly a dict, or None (or absent) for `dflt`.
static ks_obj_dict_t *namespace_arg(size_t n_args, const ks_obj_t *args, size_t i, ks_obj_dict_t *dflt) {
    if (n_args <= i || args[i] == ks_const_none) {
        return dflt;
    }
    if (!ks_obj_is_exact_type(args[i], &ks_type_dict)) {
        ks_raise_TypeError(nullptr);
    }
    return KS_OBJ_TO_PTR<ks_obj_dict_t>(args[i]);
}

// Runs a code object's function with `globals` as its globals and the given namespaces
// current. Each run gets its own copy of the module context over those globals: the
// functions a run defines share the context they were made in, so retargeting the one
// context would move the functions of earlier runs into the globals of the latest.
static ks_obj_t run_code(ks_obj_t code, ks_obj_dict_t *globals, ks_obj_dict_t *locals) {
    const ks_obj_fun_bc_t *compiled = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(KS_OBJ_TO_PTR<code_obj_t>(code)->module_fun);
    ks_module_context_t *context = m_new<ks_module_context_t>(1);
    *context = *compiled->context;
    context->module.globals = globals;
    ks_obj_t fun = ks_obj_new_fun_bc(nullptr, compiled->bytecode, context, compiled->child_table);
    return ks_call_function_0_with_namespaces(fun, globals, locals);
}

// The source's bytes: a str or bytes, or any object with a readable buffer.
static ks_lexer_t *lexer_for(ks_obj_t source, qstr source_name) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(source, &info, KS_BUFFER_READ);
    return ks_lexer_new_from_str_len(source_name, static_cast<const char *>(info.buf), info.len, 0);
}

// ---- the functions ----------------------------------------------------------------------------------

// compile(source, filename, mode[, flags[, dont_inherit]]): extra arguments are accepted
// and not examined.
static ks_obj_t builtin_compile(size_t, const ks_obj_t *args) {
    qstr filename = ks_obj_str_get_qstr(args[1]);
    qstr mode = ks_obj_str_get_qstr(args[2]);
    ks_parse_input_kind_t kind;
    if (mode == KS_QSTR_exec) {
        kind = KS_PARSE_FILE_INPUT;
    } else if (mode == KS_QSTR_eval) {
        kind = KS_PARSE_EVAL_INPUT;
    } else if (mode == KS_QSTR_single) {
        kind = KS_PARSE_SINGLE_INPUT;
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("bad compile mode"));
    }
    ks_lexer_t *lex = lexer_for(args[0], filename);
    ks_obj_t fun = ks_parse_compile_execute(lex, kind, nullptr, nullptr);
    code_obj_t *code = ks_obj_malloc<code_obj_t>(&ks_type_code);
    code->module_fun = fun;
    return KS_OBJ_FROM_PTR(code);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_compile_obj, 3, 6, builtin_compile);

// eval and exec: None means the current namespaces, and the locals default to the given
// globals.
static ks_obj_t eval_or_exec(size_t n_args, const ks_obj_t *args, ks_parse_input_kind_t kind) {
    bool globals_given = n_args > 1 && args[1] != ks_const_none;
    ks_obj_dict_t *globals = namespace_arg(n_args, args, 1, ks_globals_get());
    ks_obj_dict_t *locals = namespace_arg(n_args, args, 2, globals_given ? globals : ks_locals_get());
    if (is_code(args[0])) {
        return run_code(args[0], globals, locals);
    }
    return ks_parse_compile_execute(lexer_for(args[0], KS_QSTR__lt_string_gt_), kind, globals, locals);
}

static ks_obj_t builtin_eval(size_t n_args, const ks_obj_t *args) {
    return eval_or_exec(n_args, args, KS_PARSE_EVAL_INPUT);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_eval_obj, 1, 3, builtin_eval);

static ks_obj_t builtin_exec(size_t n_args, const ks_obj_t *args) {
    eval_or_exec(n_args, args, KS_PARSE_FILE_INPUT);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_exec_obj, 1, 3, builtin_exec);
