// The compiler's driver: ks_compile runs the passes over every unit, the per-unit pass
// (what each kind of unit compiles to), the error recorder, the dispatch from rule id to
// compile function, the name operations and labels.
//
// Units are found during the scope pass and appended to one list, so a unit always comes
// after the unit that encloses it: when its names are closed over, the enclosing units'
// names are already complete. The parse tree and every scope are freed on every way out,
// including a raise from below (memory, nesting depth, code size).
#include <string.h>

#include "py/compile_internal.h"
#include "py/emitglue.h"
#include "py/malloc.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

// ---- the dispatch table ------------------------------------------------------------------------
typedef void (*compile_function_t)(compiler_t *, ks_parse_node_struct_t *);

// The compile function of each rule that can stand on its own in the tree, by rule id.
struct compile_entry_t {
    unsigned rule;
    compile_function_t fun;
};
constexpr compile_entry_t compile_entries[] = {
    {KS_RULE_file_input, compile_generic_all_nodes},
    {KS_RULE_file_input_2, compile_generic_all_nodes},
    {KS_RULE_decorated, compile_decorated},
    {KS_RULE_funcdef, compile_funcdef},
    {KS_RULE_simple_stmt_2, compile_generic_all_nodes},
    {KS_RULE_expr_stmt, compile_expr_stmt},
    {KS_RULE_testlist_star_expr, compile_generic_tuple},
    {KS_RULE_del_stmt, compile_del_stmt},
    {KS_RULE_pass_stmt, compile_pass_stmt},
    {KS_RULE_break_stmt, compile_break_cont_stmt},
    {KS_RULE_continue_stmt, compile_break_cont_stmt},
    {KS_RULE_return_stmt, compile_return_stmt},
    {KS_RULE_yield_stmt, compile_yield_stmt},
    {KS_RULE_raise_stmt, compile_raise_stmt},
    {KS_RULE_import_name, compile_import_name},
    {KS_RULE_import_from, compile_import_from},
    {KS_RULE_global_stmt, compile_global_nonlocal_stmt},
    {KS_RULE_nonlocal_stmt, compile_global_nonlocal_stmt},
    {KS_RULE_assert_stmt, compile_assert_stmt},
    {KS_RULE_async_stmt, compile_async_stmt},
    {KS_RULE_if_stmt, compile_if_stmt},
    {KS_RULE_while_stmt, compile_while_stmt},
    {KS_RULE_for_stmt, compile_for_stmt},
    {KS_RULE_try_stmt, compile_try_stmt},
    {KS_RULE_with_stmt, compile_with_stmt},
    {KS_RULE_suite_block_stmts, compile_generic_all_nodes},
    {KS_RULE_namedexpr_test, compile_namedexpr},
    {KS_RULE_test_if_expr, compile_test_if_expr},
    {KS_RULE_lambdef, compile_lambdef},
    {KS_RULE_lambdef_nocond, compile_lambdef},
    {KS_RULE_or_test, compile_or_and_test},
    {KS_RULE_and_test, compile_or_and_test},
    {KS_RULE_not_test_2, compile_not_test_2},
    {KS_RULE_comparison, compile_comparison},
    {KS_RULE_star_expr, compile_star_expr},
    {KS_RULE_expr, compile_binary_op},
    {KS_RULE_xor_expr, compile_binary_op},
    {KS_RULE_and_expr, compile_binary_op},
    {KS_RULE_shift_expr, compile_term},
    {KS_RULE_arith_expr, compile_term},
    {KS_RULE_term, compile_term},
    {KS_RULE_factor_2, compile_factor_2},
    {KS_RULE_power, compile_power},
    {KS_RULE_atom_expr_await, compile_atom_expr_await},
    {KS_RULE_atom_expr_normal, compile_atom_expr_normal},
    {KS_RULE_atom_paren, compile_atom_paren},
    {KS_RULE_atom_bracket, compile_atom_bracket},
    {KS_RULE_atom_brace, compile_atom_brace},
    {KS_RULE_trailer_paren, compile_trailer_paren},
    {KS_RULE_trailer_bracket, compile_trailer_bracket},
    {KS_RULE_trailer_period, compile_trailer_period},
    {KS_RULE_subscriptlist, compile_generic_tuple},
    {KS_RULE_subscript_2, compile_subscript},
    {KS_RULE_subscript_3, compile_subscript},
    {KS_RULE_testlist, compile_generic_tuple},
    {KS_RULE_dictorsetmaker_item, compile_dictorsetmaker_item},
    {KS_RULE_classdef, compile_classdef},
    {KS_RULE_yield_expr, compile_yield_expr},
    {KS_RULE_const_object, compile_const_object},
};
constexpr size_t COMPILE_TABLE_LEN = KS_RULE_const_object + 1;

// The table indexed by rule id, checked at build time to hold every rule in its place.
struct compile_table_t {
    compile_function_t fun[COMPILE_TABLE_LEN];
};
constexpr compile_table_t make_compile_table(void) {
    compile_table_t t = {};
    for (const compile_entry_t &e : compile_entries) {
        t.fun[e.rule] = e.fun;
    }
    return t;
}
constexpr compile_table_t compile_table = make_compile_table();
constexpr bool compile_table_is_full(void) {
    for (size_t i = 0; i < COMPILE_TABLE_LEN; i++) {
        if (compile_table.fun[i] == nullptr) {
            return false;
        }
    }
    return KS_ARRAY_SIZE(compile_entries) == COMPILE_TABLE_LEN;
}
static_assert(compile_table_is_full(), "every rule the compiler dispatches on has exactly one entry");

// ---- name operations ------------------------------------------------------------------------------
enum id_op_t { ID_OP_LOAD, ID_OP_STORE, ID_OP_DELETE };

// The code for a name, by how the scope pass classified it.
void compile_id_op(compiler_t *comp, qstr qst, id_op_t op) {
    id_info_t *id = scope_find(comp->scope_cur, qst);
    KS_ASSERT(id != nullptr);
    emit_t *e = comp->emit;
    switch (id->kind) {
        case ID_INFO_KIND_GLOBAL_IMPLICIT:
        case ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED:
        case ID_INFO_KIND_GLOBAL_EXPLICIT: {
            int kind = id->kind == ID_INFO_KIND_GLOBAL_EXPLICIT ? KS_EMIT_IDOP_GLOBAL_GLOBAL : KS_EMIT_IDOP_GLOBAL_NAME;
            if (op == ID_OP_LOAD) {
                ks_emit_bc_load_global(e, qst, kind);
            } else if (op == ID_OP_STORE) {
                ks_emit_bc_store_global(e, qst, kind);
            } else {
                ks_emit_bc_delete_global(e, qst, kind);
            }
            break;
        }
        default: {
            int kind = id->kind == ID_INFO_KIND_LOCAL ? KS_EMIT_IDOP_LOCAL_FAST : KS_EMIT_IDOP_LOCAL_DEREF;
            if (op == ID_OP_LOAD) {
                ks_emit_bc_load_local(e, qst, id->local_num, kind);
            } else if (op == ID_OP_STORE) {
                ks_emit_bc_store_local(e, qst, id->local_num, kind);
            } else {
                ks_emit_bc_delete_local(e, qst, id->local_num, kind);
            }
            break;
        }
    }
}

// ---- one unit, one pass ---------------------------------------------------------------------------

// Whether a module's root is statements (file and prompt input always are: their rules wrap
// every expression in a statement) rather than an expression to evaluate.
bool is_statement_root(ks_parse_node_t pn) {
    if (ks_parse_node_is_null(pn) || ks_parse_node_is_token_kind(pn, KS_TOKEN_NEWLINE)) {
        return true;
    }
    if (!ks_parse_node_is_struct(pn)) {
        return false;
    }
    switch (ks_parse_node_struct_kind(ks_parse_node_to_struct(pn))) {
        case KS_RULE_file_input:
        case KS_RULE_file_input_2:
        case KS_RULE_decorated:
        case KS_RULE_funcdef:
        case KS_RULE_simple_stmt_2:
        case KS_RULE_expr_stmt:
        case KS_RULE_del_stmt:
        case KS_RULE_pass_stmt:
        case KS_RULE_break_stmt:
        case KS_RULE_continue_stmt:
        case KS_RULE_return_stmt:
        case KS_RULE_yield_stmt:
        case KS_RULE_raise_stmt:
        case KS_RULE_import_name:
        case KS_RULE_import_from:
        case KS_RULE_global_stmt:
        case KS_RULE_nonlocal_stmt:
        case KS_RULE_assert_stmt:
        case KS_RULE_async_stmt:
        case KS_RULE_if_stmt:
        case KS_RULE_while_stmt:
        case KS_RULE_for_stmt:
        case KS_RULE_try_stmt:
        case KS_RULE_with_stmt:
        case KS_RULE_suite_block_stmts:
        case KS_RULE_classdef:
            return true;
        default:
            return false;
    }
}

// Eval input is an eval_input node, or its expression alone when the input ended without a
// newline (the rule passes its single child through): either returns the value.
void compile_module_body(compiler_t *comp, scope_t *scope) {
    if (ks_parse_node_is_struct_kind(scope->pn, KS_RULE_eval_input)) {
        compile_node(comp, pn_nodes(scope->pn)[0]);
    } else if (!is_statement_root(scope->pn)) {
        compile_node(comp, scope->pn);
    } else {
        compile_node(comp, scope->pn);
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    }
}

void compile_function_body(compiler_t *comp, scope_t *scope) {
    ks_parse_node_t *nodes = pn_nodes(scope->pn);  // funcdef: name, params, return annotation, body
    if (comp->pass == KS_PASS_SCOPE) {
        compile_scope_params(comp, scope);
    }
    compile_node(comp, nodes[3]);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
}

void compile_lambda_body(compiler_t *comp, scope_t *scope) {
    ks_parse_node_t *nodes = pn_nodes(scope->pn);  // lambdef: params, body
    if (comp->pass == KS_PASS_SCOPE) {
        compile_scope_params(comp, scope);
    }
    compile_node(comp, nodes[1]);
    // A lambda that yields is a generator: its expression's value is not its result.
    if (scope->scope_flags & KS_SCOPE_FLAG_GENERATOR) {
        ks_emit_bc_pop_top(comp->emit);
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    }
}

// The comprehension's only parameter is the outermost iterable, under the empty name so it
// cannot clash with the source's names.
void compile_comprehension_body(compiler_t *comp, scope_t *scope) {
    ks_parse_node_t *nodes = pn_nodes(scope->pn);  // element, comp_for
    emit_t *e = comp->emit;
    if (comp->pass == KS_PASS_SCOPE) {
        scope_find_or_add_id(scope, KS_QSTR_, ID_INFO_KIND_LOCAL)->flags = ID_FLAG_IS_PARAM;
        scope->num_pos_args = 1;
    }
    ks_emit_bc_set_source_line(e, ks_parse_node_to_struct(scope->pn)->source_line);
    if (scope->kind == SCOPE_LIST_COMP) {
        ks_emit_bc_build(e, 0, KS_EMIT_BUILD_LIST);
    } else if (scope->kind == SCOPE_DICT_COMP) {
        ks_emit_bc_build(e, 0, KS_EMIT_BUILD_MAP);
    } else if (scope->kind == SCOPE_SET_COMP) {
        ks_emit_bc_build(e, 0, KS_EMIT_BUILD_SET);
    }
    if (scope->kind == SCOPE_GEN_EXPR) {
        // The caller made the iterator: null first says the second slot holds it.
        ks_emit_bc_load_null(e);
        compile_load_id(comp, KS_QSTR_);
        ks_emit_bc_load_null(e);
        ks_emit_bc_load_null(e);
    } else {
        compile_load_id(comp, KS_QSTR_);
        ks_emit_bc_get_iter(e, true);
    }
    compile_scope_comp_iter(comp, ks_parse_node_to_struct(nodes[1]), nodes[0], 0);
    if (scope->kind == SCOPE_GEN_EXPR) {
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    }
}

// A class body binds __module__ and __qualname__, runs its statements and returns the
// __class__ cell when a method needs one (the class builder fills it), else None.
void compile_class_body(compiler_t *comp, scope_t *scope) {
    ks_parse_node_t *nodes = pn_nodes(scope->pn);  // classdef: name, bases, body
    emit_t *e = comp->emit;
    if (comp->pass == KS_PASS_SCOPE) {
        scope_find_or_add_id(scope, KS_QSTR___class__, ID_INFO_KIND_LOCAL);
    }
    compile_load_id(comp, KS_QSTR___name__);
    compile_store_id(comp, KS_QSTR___module__);
    ks_emit_bc_load_const_str(e, pn_qstr(nodes[0]));
    compile_store_id(comp, KS_QSTR___qualname__);
    compile_node(comp, nodes[2]);
    id_info_t *id = scope_find(scope, KS_QSTR___class__);
    if (id->kind == ID_INFO_KIND_CELL) {
        ks_emit_bc_load_local(e, KS_QSTR___class__, id->local_num, KS_EMIT_IDOP_LOCAL_FAST);
    } else {
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    }
}

// Runs one pass over one unit; false when the emitter asks for the emit pass again.
bool compile_scope(compiler_t *comp, scope_t *scope, ks_pass_kind_t pass) {
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    // A unit starts outside any loop or block, whatever surrounded its definition.
    comp->break_label = KS_COMPILE_NO_LABEL;
    comp->continue_label = KS_COMPILE_NO_LABEL;
    comp->cur_except_level = 0;
    comp->break_continue_except_level = 0;
    ks_emit_bc_start_pass(comp->emit, pass, scope);
    if (pass == KS_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }

    switch (scope->kind) {
        case SCOPE_MODULE:
            compile_module_body(comp, scope);
            break;
        case SCOPE_FUNCTION:
            compile_function_body(comp, scope);
            break;
        case SCOPE_LAMBDA:
            compile_lambda_body(comp, scope);
            break;
        case SCOPE_CLASS:
            compile_class_body(comp, scope);
            break;
        default:
            compile_comprehension_body(comp, scope);
            break;
    }
    ks_emit_bc_return_value(comp->emit);

    bool complete = ks_emit_bc_end_pass(comp->emit);
    KS_ASSERT(comp->cur_except_level == 0 || comp->compile_error != KS_OBJ_NULL);
    return complete;
}

// Fixed-width fields that only the slot numbering decides: a closure passes one cell per
// free variable (a one-byte count) and the cell list holds one-byte slot numbers.
void check_slots_fit(compiler_t *comp, scope_t *scope, size_t num_free) {
    if (!compile_check_fits(comp, scope->pn, num_free, KS_BC_MAX_CLOSED)) {
        return;
    }
    for (size_t i = 0; i < scope->id_info_len; i++) {
        const id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !compile_check_fits(comp, scope->pn, id->local_num, KS_BC_MAX_CELL_SLOT)) {
            return;
        }
    }
}

// The scope pass over every unit (units found on the way are appended and visited in turn),
// the close-over rule for what each unit only reads, then the slots. Returns the largest
// number of labels a unit used.
size_t run_scope_passes(compiler_t *comp) {
    size_t max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, KS_PASS_SCOPE);
        for (size_t i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        comp->scope_cur = s;
        check_slots_fit(comp, s, scope_compute_slots(s));
    }
    return max_num_labels;
}

void run_code_passes(compiler_t *comp) {
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, KS_PASS_STACK_SIZE);
        if (comp->compile_error == KS_OBJ_NULL) {
            compile_scope(comp, s, KS_PASS_CODE_SIZE);
        }
        if (comp->compile_error == KS_OBJ_NULL) {
            while (!compile_scope(comp, s, KS_PASS_EMIT)) {
            }
        }
    }
}

// The module's constant tables: the qstr numbers at their indices, then the constant
// objects in index order.
void populate_module_context(ks_emit_common_t *common, ks_module_context_t *context) {
    size_t n_obj;
    ks_obj_t *objs;
    ks_obj_list_get(common->const_obj_list, &n_obj, &objs);
    ks_module_tables_t tables = ks_module_tables_new(common->qstr_map.used, n_obj);
    uint16_t *qstr_table = tables.qstr_table;
    ks_obj_t *obj_table = tables.obj_table;
    const ks_map_t *map = &common->qstr_map;
    for (size_t i = 0; i < map->alloc; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            qstr_table[KS_OBJ_SMALL_INT_VALUE(map->table[i].value)] = uint16_t(KS_OBJ_QSTR_VALUE(map->table[i].key));
        }
    }
    for (size_t i = 0; i < n_obj; i++) {
        obj_table[i] = objs[i];
    }
    context->constants.qstr_table = qstr_table;
    context->constants.obj_table = obj_table;
}

void free_compiler_state(compiler_t *comp, ks_parse_tree_t *tree) {
    if (comp->emit != nullptr) {
        ks_emit_bc_free(comp->emit);
        comp->emit = nullptr;
    }
    ks_parse_tree_clear(tree);
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }
    comp->scope_head = comp->scope_tail = nullptr;
}

// Everything that can raise: the passes and the tables. Returns the module's raw code, or
// null with comp->compile_error set.
ks_raw_code_t *compile_all(compiler_t *comp, ks_parse_tree_t *tree, qstr source_file, ks_module_context_t *context) {
    ks_emit_common_init(&comp->emit_common);
    ks_emit_common_use_qstr(&comp->emit_common, source_file);  // index 0: tracebacks name the file
    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, tree->root, 0, KS_EMIT_OPT_NONE);
    comp->emit = ks_emit_bc_new(&comp->emit_common);

    size_t max_num_labels = run_scope_passes(comp);
    ks_emit_bc_set_max_num_labels(comp->emit, max_num_labels);
    run_code_passes(comp);

    if (comp->compile_error != KS_OBJ_NULL) {
        compile_error_set_line(comp, comp->scope_cur->pn);
        ks_obj_exception_add_traceback(comp->compile_error, source_file, comp->compile_error_line,
                                       comp->scope_cur->simple_name);
        return nullptr;
    }
    populate_module_context(&comp->emit_common, context);
    return module_scope->raw_code;
}

}  // namespace

// ---- errors, labels, units --------------------------------------------------------------------------

void compile_error_set_line(compiler_t *comp, ks_parse_node_t pn) {
    if (comp->compile_error != KS_OBJ_NULL && comp->compile_error_line == 0 && ks_parse_node_is_struct(pn)) {
        comp->compile_error_line = ks_parse_node_to_struct(pn)->source_line;
    }
}

void compile_syntax_error(compiler_t *comp, ks_parse_node_t pn, ks_rom_error_text_t msg) {
    if (comp->compile_error == KS_OBJ_NULL) {
        comp->compile_error = ks_obj_new_exception_msg(&ks_type_SyntaxError, msg);
        compile_error_set_line(comp, pn);
    }
}

bool compile_check_fits(compiler_t *comp, ks_parse_node_t pn, size_t n, size_t max) {
    if (n <= max) {
        return true;
    }
    compile_syntax_error(comp, pn, KS_ERROR_TEXT("too many args"));
    return false;
}

size_t comp_next_label(compiler_t *comp) {
    // Code with this many branches in one unit would not fit the 15-bit jumps either.
    if (comp->next_label >= KS_COMPILE_MAX_LABELS) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("bytecode overflow"));
    }
    return comp->next_label++;
}

scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, ks_parse_node_t pn, qstr name, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, name, emit_options);
    scope->raw_code = ks_emit_glue_new_raw_code();
    scope->parent = comp->scope_cur;
    if (comp->scope_tail == nullptr) {
        comp->scope_head = scope;
    } else {
        comp->scope_tail->next = scope;
    }
    comp->scope_tail = scope;
    return scope;
}

// ---- nodes ------------------------------------------------------------------------------------------

void compile_node(compiler_t *comp, ks_parse_node_t pn) {
    ks_cstack_check();
    if (ks_parse_node_is_null(pn)) {
        return;
    }
    if (ks_parse_node_is_small_int(pn)) {
        ks_emit_bc_load_const_small_int(comp->emit, ks_parse_node_leaf_small_int(pn));
        return;
    }
    if (ks_parse_node_is_leaf(pn)) {
        uintptr_t arg = ks_parse_node_leaf_arg(pn);
        switch (ks_parse_node_leaf_kind(pn)) {
            case KS_PARSE_NODE_ID:
                compile_load_id(comp, qstr(arg));
                return;
            case KS_PARSE_NODE_STRING:
                ks_emit_bc_load_const_str(comp->emit, qstr(arg));
                return;
            default:
                break;
        }
        switch (arg) {
            case KS_TOKEN_NEWLINE:
                return;  // a blank line of file or prompt input
            case KS_TOKEN_ELLIPSIS:
            case KS_TOKEN_KW_FALSE:
            case KS_TOKEN_KW_NONE:
            case KS_TOKEN_KW_TRUE:
                ks_emit_bc_load_const_tok(comp->emit, ks_token_kind_t(arg));
                return;
            default:
                compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
                return;
        }
    }
    ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    unsigned rule = ks_parse_node_struct_kind(pns);
    if (rule >= COMPILE_TABLE_LEN) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
        return;
    }
    ks_emit_bc_set_source_line(comp->emit, pns->source_line);
    bool had_error = comp->compile_error != KS_OBJ_NULL;
    compile_table.fun[rule](comp, pns);
    if (!had_error) {
        compile_error_set_line(comp, pn);  // an error inside this node without a line of its own
    }
}

void compile_generic_all_nodes(compiler_t *comp, ks_parse_node_struct_t *pns) {
    size_t n = ks_parse_node_struct_num_nodes(pns);
    for (size_t i = 0; i < n && comp->compile_error == KS_OBJ_NULL; i++) {
        compile_node(comp, pns->nodes[i]);
    }
}

void apply_to_single_or_list(compiler_t *comp, ks_parse_node_t pn, unsigned rule_id,
                             void (*f)(compiler_t *, ks_parse_node_t)) {
    ks_parse_node_t *nodes;
    size_t n = ks_parse_node_extract_list(&pn, rule_id, &nodes);
    for (size_t i = 0; i < n; i++) {
        f(comp, nodes[i]);
    }
}

// ---- names --------------------------------------------------------------------------------------------

void compile_load_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_note_load(comp->scope_cur, qst);
    } else {
        compile_id_op(comp, qst, ID_OP_LOAD);
    }
}

void compile_store_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_note_modification(comp->scope_cur, qst);
    } else {
        compile_id_op(comp, qst, ID_OP_STORE);
    }
}

void compile_delete_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_note_modification(comp->scope_cur, qst);
    } else {
        compile_id_op(comp, qst, ID_OP_DELETE);
    }
}

// ---- blocks ---------------------------------------------------------------------------------------------

void compile_increase_except_level(compiler_t *comp, size_t label, int kind) {
    ks_emit_bc_setup_block(comp->emit, label, kind);
    comp->cur_except_level++;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

void compile_decrease_except_level(compiler_t *comp) {
    KS_ASSERT(comp->cur_except_level > 0);
    comp->cur_except_level--;
    ks_emit_bc_end_finally(comp->emit);
}

// ---- the entry ------------------------------------------------------------------------------------------

ks_obj_t ks_compile(ks_parse_tree_t *tree, qstr source_file, bool is_repl) {
    compiler_t comp_state;
    memset(&comp_state, 0, sizeof(comp_state));
    compiler_t *comp = &comp_state;
    comp->is_repl = is_repl;
    comp->break_label = KS_COMPILE_NO_LABEL;
    comp->continue_label = KS_COMPILE_NO_LABEL;

    ks_module_context_t *context = static_cast<ks_module_context_t *>(m_malloc(sizeof(ks_module_context_t)));
    context->module.globals = ks_globals_get();

    // Errors from below (MemoryError, nesting too deep, code too large) pass through here so
    // that the tree and the scopes are freed on every way out.
    nlr_buf_t nlr;
    ks_raw_code_t *rc = nullptr;
    if (nlr_push(&nlr) == 0) {
        rc = compile_all(comp, tree, source_file, context);
        nlr_pop();
    } else {
        free_compiler_state(comp, tree);
        nlr_jump(nlr.ret_val);
    }
    free_compiler_state(comp, tree);
    if (rc == nullptr) {
        ks_raise_o(comp->compile_error);
    }
    return ks_make_function_from_proto_fun(rc, context, nullptr);
}
