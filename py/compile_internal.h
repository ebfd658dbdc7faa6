// What the compiler's files share: the compiler state of one ks_compile call, the error
// recorder, labels, name operations and the entry points each file offers the others.
//
// compile.cpp      the driver: units and passes, errors, node dispatch, names, labels
// compile_stmt.cpp statements: assignment and deletion, flow, loops, exceptions, imports
// compile_expr.cpp expressions: operators, displays, calls, trailers, comprehension bodies
// compile_def.cpp  definitions: functions, lambdas, classes, decorators, parameters, closures
//
// Only the first compile error is kept; compilation then runs to the end of the pass with
// the error recorded, and the driver reports it. Functions that recurse with the source's
// nesting (node dispatch, assignment targets, conditions) check the native stack first.
#pragma once

#include "py/compile.h"
#include "py/emitbc.h"
#include "py/grammar.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/scope.h"

// No label; also what break and continue hold outside a loop.
constexpr uint16_t KS_COMPILE_NO_LABEL = 0xFFFF;
// Labels stay below the break-from-for flag the emitter reads in a label.
constexpr size_t KS_COMPILE_MAX_LABELS = KS_EMIT_BREAK_FROM_FOR - 1;
static_assert(KS_COMPILE_NO_LABEL & KS_EMIT_BREAK_FROM_FOR, "no label keeps its value with the flag or-ed in");

typedef enum : uint8_t {
    ASSIGN_STORE = 0,
    ASSIGN_AUG_LOAD = 1,
    ASSIGN_AUG_STORE = 2,
} assign_kind_t;

struct compiler_t {
    bool is_repl;
    ks_pass_kind_t pass;
    bool have_star;              // a * or *args seen in the parameter list being compiled
    ks_obj_t compile_error;      // the first SyntaxError, or null
    size_t compile_error_line;   // its line, 0 until known
    size_t next_label;
    size_t num_dict_params;      // keyword-only defaults of the definition being compiled
    size_t num_default_params;   // positional defaults of it
    uint16_t break_label;        // may carry KS_EMIT_BREAK_FROM_FOR
    uint16_t continue_label;
    uint16_t cur_except_level;   // blocks (try, with) open at this point of the unit
    uint16_t break_continue_except_level;  // ... when the innermost loop began
    scope_t *scope_head;
    scope_t *scope_tail;
    scope_t *scope_cur;
    emit_t *emit;
    ks_emit_common_t emit_common;
};

// The children of a structure node.
inline ks_parse_node_t *pn_nodes(ks_parse_node_t pn) { return ks_parse_node_to_struct(pn)->nodes; }
inline qstr pn_qstr(ks_parse_node_t pn) { return qstr(ks_parse_node_leaf_arg(pn)); }
// A testlist_comp node (the items of parentheses or brackets) that is a comprehension.
inline bool testlist_comp_has_comp_for(ks_parse_node_struct_t *pns) {
    return ks_parse_node_struct_num_nodes(pns) == 2 && ks_parse_node_is_struct_kind(pns->nodes[1], KS_RULE_comp_for);
}

// ---- compile.cpp ---------------------------------------------------------------------------------
// Records a SyntaxError at `pn` (its line when it is a structure node) unless one is kept.
void compile_syntax_error(compiler_t *comp, ks_parse_node_t pn, ks_rom_error_text_t msg);
// Takes the line of `pn` for the kept error if it has none yet.
void compile_error_set_line(compiler_t *comp, ks_parse_node_t pn);
// False (and an error recorded at pn) when `n` exceeds `max`: operands the bytecode keeps in
// one byte, and counts the prelude keeps in 16 bits.
bool compile_check_fits(compiler_t *comp, ks_parse_node_t pn, size_t n, size_t max);
size_t comp_next_label(compiler_t *comp);
// A new unit for `pn` inside the current one, appended to the list of units.
scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, ks_parse_node_t pn, qstr name, uint16_t emit_options);

void compile_node(compiler_t *comp, ks_parse_node_t pn);
void compile_generic_all_nodes(compiler_t *comp, ks_parse_node_struct_t *pns);
// Applies f to `pn`, or to each child when it is a list node of `rule_id`.
void apply_to_single_or_list(compiler_t *comp, ks_parse_node_t pn, unsigned rule_id,
                             void (*f)(compiler_t *, ks_parse_node_t));

void compile_load_id(compiler_t *comp, qstr qst);
void compile_store_id(compiler_t *comp, qstr qst);
void compile_delete_id(compiler_t *comp, qstr qst);
// Blocks: the except level counts open try and with blocks; END_FINALLY closes one.
void compile_increase_except_level(compiler_t *comp, size_t label, int kind);
void compile_decrease_except_level(compiler_t *comp);

// ---- compile_stmt.cpp ----------------------------------------------------------------------------
void c_assign(compiler_t *comp, ks_parse_node_t pn, assign_kind_t kind);
void compile_expr_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_del_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_pass_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_break_cont_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_return_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_yield_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_raise_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_import_name(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_import_from(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_global_nonlocal_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_assert_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_async_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_if_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_while_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_for_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_try_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_with_stmt(compiler_t *comp, ks_parse_node_struct_t *pns);
// `global` / `nonlocal` of one name in the current unit (also used by `:=`).
void compile_declare_global_or_nonlocal(compiler_t *comp, ks_parse_node_t pn, id_info_t *id, bool is_global);

// ---- compile_expr.cpp ----------------------------------------------------------------------------
// Jumps to `label` when the condition's truth is `jump_if`, without building booleans.
void c_if_cond(compiler_t *comp, ks_parse_node_t pn, bool jump_if, size_t label);
// Calls the callable (and self) on the stack with the arguments of `pn_arglist`, after
// `n_positional_extra` positional values already pushed.
void compile_trailer_paren_helper(compiler_t *comp, ks_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra);
void compile_namedexpr_helper(compiler_t *comp, ks_parse_node_t pn_name, ks_parse_node_t pn_expr);
// Awaits TOS: its __await__() is delegated to with YIELD_FROM.
void compile_await(compiler_t *comp);
// The loops of a comprehension's body, `for_depth` levels deep.
void compile_scope_comp_iter(compiler_t *comp, ks_parse_node_struct_t *pns_comp_for, ks_parse_node_t pn_inner_expr,
                             size_t for_depth);
void compile_generic_tuple(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_namedexpr(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_test_if_expr(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_or_and_test(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_not_test_2(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_comparison(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_star_expr(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_binary_op(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_term(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_factor_2(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_power(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_atom_expr_await(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_atom_expr_normal(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_atom_paren(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_atom_bracket(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_atom_brace(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_trailer_paren(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_trailer_bracket(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_trailer_period(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_subscript(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_dictorsetmaker_item(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_yield_expr(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_const_object(compiler_t *comp, ks_parse_node_struct_t *pns);

// ---- compile_def.cpp -----------------------------------------------------------------------------
void compile_decorated(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_funcdef(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_lambdef(compiler_t *comp, ks_parse_node_struct_t *pns);
void compile_classdef(compiler_t *comp, ks_parse_node_struct_t *pns);
// The function of an `async def` (the funcdef node): compiled as a def, then marked async.
void compile_async_funcdef(compiler_t *comp, ks_parse_node_struct_t *pns_funcdef);
// A comprehension node (element, comp_for) of `kind`: its unit made and called on the
// outermost iterable.
void compile_comprehension(compiler_t *comp, ks_parse_node_struct_t *pns, scope_kind_t kind);
// Pass 1 of a function's or lambda's unit: its parameters become its first names.
void compile_scope_params(compiler_t *comp, scope_t *scope);
