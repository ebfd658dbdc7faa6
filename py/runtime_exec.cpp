// Compile and run: source text through the lexer, parser and compiler into a module
// function, run in given namespaces. Used by the import of source modules, exec, eval and
// compile; the prompt and the script runner have their own executor.
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"

// Puts the caller's namespaces back, on the way out or when an exception passes.
struct saved_namespaces_t {
    nlr_jump_callback_node_t node;  // first, so the node's address is the record's
    ks_obj_dict_t *globals;
    ks_obj_dict_t *locals;
};

static void restore_namespaces(void *ctx) {
    saved_namespaces_t *saved = static_cast<saved_namespaces_t *>(ctx);
    ks_globals_set(saved->globals);
    ks_locals_set(saved->locals);
}

ks_obj_t ks_call_function_0_with_namespaces(ks_obj_t fun, ks_obj_dict_t *globals, ks_obj_dict_t *locals) {
    saved_namespaces_t saved;
    saved.globals = ks_globals_get();
    saved.locals = ks_locals_get();
    nlr_push_jump_callback(&saved.node, restore_namespaces);
    ks_globals_set(globals);
    ks_locals_set(locals);
    ks_obj_t result = ks_call_function_0(fun);
    nlr_pop_jump_callback(true);
    return result;
}

ks_obj_t ks_parse_compile_execute(ks_lexer_t *lex, ks_parse_input_kind_t input_kind, ks_obj_dict_t *globals,
                                  ks_obj_dict_t *locals) {
    // The namespaces are current while compiling too: the module function takes its globals
    // from them.
    qstr source_name = lex->source_name;
    saved_namespaces_t saved;
    saved.globals = ks_globals_get();
    saved.locals = ks_locals_get();
    nlr_push_jump_callback(&saved.node, restore_namespaces);
    if (globals != nullptr) {
        ks_globals_set(globals);
        ks_locals_set(locals != nullptr ? locals : globals);
    }
    ks_parse_tree_t tree = ks_parse(lex, input_kind);
    ks_obj_t module_fun = ks_compile(&tree, source_name, input_kind == KS_PARSE_SINGLE_INPUT);
    ks_obj_t result = globals != nullptr ? ks_call_function_0(module_fun) : module_fun;
    nlr_pop_jump_callback(true);
    return result;
}
