// Statements: assignment targets and deletion, expression statements, flow control,
// imports, global and nonlocal, assert, the loops and the block statements (try, with and
// their async forms).
//
// Loops record their break and continue labels and the except level at their start, so a
// break or continue knows how many try/with blocks it leaves. Blocks whose handler code runs
// with a pending return or jump on the stack (finally bodies, except-as clean-up) account
// for those extra words explicitly, since the emitter only counts what it sees.
#include <string.h>

#include "py/compile_internal.h"
#include "py/malloc.h"
#include "py/stackctrl.h"

namespace {

// ---- loops ----------------------------------------------------------------------------------------
struct loop_labels_t {
    // What the enclosing loop had in the compiler state. Nesting needs no separate stack: each
    // open loop keeps its outer loop's values in a native local, and the compiler state describes
    // just the innermost one.
    uint16_t old_break, old_continue, old_level;
    // This loop's own labels as plain numbers. compile_for_stmt ors its flag into the copy in the
    // compiler state only, so these can go straight to the label assignment.
    uint16_t break_label, continue_label;
};

// Makes a new loop the innermost one: saves the outer labels and level, takes two fresh labels and
// publishes them. The caller must place both labels itself where code can reach them and pair the
// call with end_loop, or a later break would land in the wrong loop.
loop_labels_t begin_loop(compiler_t *comp) {
    loop_labels_t l;
    l.old_break = comp->break_label;
    l.old_continue = comp->continue_label;
    l.old_level = comp->break_continue_except_level;
    l.break_label = uint16_t(comp_next_label(comp));
    l.continue_label = uint16_t(comp_next_label(comp));
    comp->break_label = l.break_label;
    comp->continue_label = l.continue_label;
    // Marks how many blocks were already open outside the loop. For a loop inside one try the
    // level is 1; a break inside a with in its body sees a current level of 2 and so leaves 2 - 1
    // = 1 block, not the outer try.
    comp->break_continue_except_level = comp->cur_except_level;
    return l;
}

// A loop's `else` part belongs to the enclosing loop, so this comes before it.
void end_loop(compiler_t *comp, const loop_labels_t &l) {
    // Once these are back, a break compiled in the else part leaves the outer loop, or is reported
    // as outside a loop when the outer label is KS_COMPILE_NO_LABEL.
    comp->break_label = l.old_break;
    comp->continue_label = l.old_continue;
    comp->break_continue_except_level = l.old_level;
}

// ---- assignment targets ----------------------------------------------------------------------------

// Stores TOS into a tuple or list of targets, at most one of them starred.
void c_assign_tuple(compiler_t *comp, ks_parse_node_t pn, size_t n, ks_parse_node_t *items) {
    // SIZE_MAX means no star was found. No index below n equals it, so the later test of i against
    // star is then false for every item.
    size_t star = SIZE_MAX;
    for (size_t i = 0; i < n; i++) {
        if (!ks_parse_node_is_struct_kind(items[i], KS_RULE_star_expr)) {
            continue;
        }
        // Returning here, before any unpack is emitted, is enough on error: the recorded
        // SyntaxError already decides the outcome of the compilation.
        if (star != SIZE_MAX) {
            compile_syntax_error(comp, items[i], KS_ERROR_TEXT("multiple *x in assignment"));
            return;
        }
        star = i;
    }
    if (star == SIZE_MAX) {
        // The count may be 0, for an empty pair of brackets, or 1, for a bracketed single target;
        // the value is unpacked and its length checked against the count either way.
        ks_emit_bc_unpack_sequence(comp->emit, n);
    } else {
        // Both counts become operands of one instruction, so each is checked by itself. For a, *b,
        // c, d the star is at 1 and n is 4: one item before it and 4 - 1 - 1 = 2 after it.
        if (!compile_check_fits(comp, pn, star, KS_BC_MAX_UNPACK_EX) ||
            !compile_check_fits(comp, pn, n - star - 1, KS_BC_MAX_UNPACK_EX)) {
            return;
        }
        ks_emit_bc_unpack_ex(comp->emit, star, n - star - 1);
    }
    for (size_t i = 0; i < n; i++) {
        // A starred item is replaced by the target inside the star, since c_assign rejects a
        // star_expr node. The stores run left to right, each taking the top word, so the first
        // target's value has to be on top after the unpack.
        ks_parse_node_t target = i == star ? pn_nodes(items[i])[0] : items[i];
        c_assign(comp, target, ASSIGN_STORE);
    }
}

// `a.b` and `a[i]` as targets: every trailer but the last is evaluated as an expression.
// An augmented assignment loads with the object (and index) kept, then stores through them.
void c_assign_atom_expr(compiler_t *comp, ks_parse_node_struct_t *pns, assign_kind_t kind) {
    emit_t *e = comp->emit;
    // For the store half of an augmented assignment the object is still on the stack from the load
    // half. Compiling it again would run its side effects twice, as in f().x += 1.
    if (kind != ASSIGN_AUG_STORE) {
        compile_node(comp, pns->nodes[0]);
    }
    ks_parse_node_t last = pns->nodes[1];
    if (ks_parse_node_is_struct_kind(last, KS_RULE_atom_expr_trailers)) {
        ks_parse_node_struct_t *trailers = ks_parse_node_to_struct(last);
        // In a.b[i].c the list holds three trailers: .b and [i] are evaluated here, and .c is left
        // as the place to store to. A single trailer comes without a list and is used as it is.
        size_t n = ks_parse_node_struct_num_nodes(trailers);
        if (kind != ASSIGN_AUG_STORE) {
            for (size_t i = 0; i + 1 < n; i++) {
                compile_node(comp, trailers->nodes[i]);
            }
        }
        last = trailers->nodes[n - 1];
    }
    if (ks_parse_node_is_struct_kind(last, KS_RULE_trailer_bracket)) {
        if (kind == ASSIGN_AUG_STORE) {
            // The stack is (object, index, result). Rotating the top word under the other two
            // gives (result, object, index), the same order the plain store builds.
            ks_emit_bc_rot_three(e);
            ks_emit_bc_subscr(e, KS_EMIT_SUBSCR_STORE);
        } else {
            // For a plain store the value was pushed before the object, so adding the index
            // completes (value, object, index). For an augmented load there is no value yet, just
            // (object, index).
            compile_node(comp, pn_nodes(last)[0]);
            if (kind == ASSIGN_AUG_LOAD) {
                // Keeps one pair for the later store: (object, index) becomes (object, index,
                // object, index), and the load turns the upper pair into the current value.
                ks_emit_bc_dup_top_two(e);
                ks_emit_bc_subscr(e, KS_EMIT_SUBSCR_LOAD);
            } else {
                ks_emit_bc_subscr(e, KS_EMIT_SUBSCR_STORE);
            }
        }
        return;
    }
    if (ks_parse_node_is_struct_kind(last, KS_RULE_trailer_period)) {
        qstr attr = pn_qstr(pn_nodes(last)[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            // The load consumes one copy of the object and leaves (object, value), so the store
            // half finds the object below the result.
            ks_emit_bc_dup_top(e);
            ks_emit_bc_attr(e, attr, KS_EMIT_ATTR_LOAD);
        } else {
            if (kind == ASSIGN_AUG_STORE) {
                // Turns (object, result) into (result, object), the order a plain attribute store
                // has.
                ks_emit_bc_rot_two(e);
            }
            ks_emit_bc_attr(e, attr, KS_EMIT_ATTR_STORE);
        }
        return;
    }
    // Reached when the last trailer is a call, as in f() = 1. A call further left, as in f().x =
    // 1, is fine because it is evaluated as part of the object.
    compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("can't assign to expression"));
}

// ---- deletion --------------------------------------------------------------------------------------

void c_del_target(compiler_t *comp, ks_parse_node_t pn);

// `del a.b` and `del a[i]`: the object, every trailer but the last, then the deletion.
bool c_del_atom_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // Uses the same split as c_assign_atom_expr, with no value on the stack. A false result means
    // the last trailer was a call; c_del_target turns it into the error, so nothing is reported
    // here.
    compile_node(comp, pns->nodes[0]);
    ks_parse_node_t last = pns->nodes[1];
    if (ks_parse_node_is_struct_kind(last, KS_RULE_atom_expr_trailers)) {
        ks_parse_node_struct_t *trailers = ks_parse_node_to_struct(last);
        size_t n = ks_parse_node_struct_num_nodes(trailers);
        for (size_t i = 0; i + 1 < n; i++) {
            compile_node(comp, trailers->nodes[i]);
        }
        last = trailers->nodes[n - 1];
    }
    if (ks_parse_node_is_struct_kind(last, KS_RULE_trailer_bracket)) {
        compile_node(comp, pn_nodes(last)[0]);
        // The stack holds (object, index) here, and the deletion takes both.
        ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_DELETE);
        return true;
    }
    if (ks_parse_node_is_struct_kind(last, KS_RULE_trailer_period)) {
        ks_emit_bc_attr(comp->emit, pn_qstr(pn_nodes(last)[0]), KS_EMIT_ATTR_DELETE);
        return true;
    }
    return false;
}

// `del (a, b)` and `del [a, b]`: each item in turn.
bool c_del_sequence(compiler_t *comp, ks_parse_node_t inner) {
    // Empty parentheses or brackets hold nothing to delete and are refused, although the same
    // forms are accepted as assignment targets.
    if (ks_parse_node_is_null(inner)) {
        return false;
    }
    // A single item comes without a list node, as in del [a].
    if (!ks_parse_node_is_struct_kind(inner, KS_RULE_testlist_comp)) {
        c_del_target(comp, inner);
        return true;
    }
    ks_parse_node_struct_t *pns = ks_parse_node_to_struct(inner);
    if (testlist_comp_has_comp_for(pns)) {
        return false;
    }
    // Goes back through c_del_target, so nested groups such as del (a, [b, c.d]) work and an item
    // that cannot be deleted is reported at its own node.
    for (size_t i = 0; i < ks_parse_node_struct_num_nodes(pns); i++) {
        c_del_target(comp, pns->nodes[i]);
    }
    return true;
}

// Deletes one target by its shape: a name, an object with trailers, or a bracketed group. Whatever
// matches none of them, or is refused by its helper, ends in the one error below.
void c_del_target(compiler_t *comp, ks_parse_node_t pn) {
    // c_del_sequence calls back into this function for each level of brackets, so the source
    // decides how deep the native stack goes.
    ks_cstack_check();
    bool done = false;
    if (ks_parse_node_is_id(pn)) {
        compile_delete_id(comp, pn_qstr(pn));
        done = true;
    } else if (ks_parse_node_is_struct_kind(pn, KS_RULE_atom_expr_normal)) {
        done = c_del_atom_expr(comp, ks_parse_node_to_struct(pn));
    } else if (ks_parse_node_is_struct_kind(pn, KS_RULE_atom_paren) || ks_parse_node_is_struct_kind(pn, KS_RULE_atom_bracket)) {
        done = c_del_sequence(comp, pn_nodes(pn)[0]);
    }
    if (!done) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("can't delete expression"));
    }
}

// ---- expression statements --------------------------------------------------------------------------

// An expression statement: printed at the prompt's top level, otherwise evaluated and
// dropped; a lone constant (a docstring, a number) costs nothing.
void compile_expr_only(compiler_t *comp, ks_parse_node_t pn) {
    emit_t *e = comp->emit;
    // Tested before the constant shortcut below, so a number typed at the prompt is still printed.
    // Inside a function or class body defined at the prompt the unit is not the module, and values
    // are dropped as usual.
    if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
        // The callable is pushed before its argument, as the call with one positional argument
        // expects. The call's own result is then popped, which leaves the stack as it was.
        compile_load_id(comp, KS_QSTR___repl_print__);
        compile_node(comp, pn);
        ks_emit_bc_call_function(e, 1, 0, 0);
        ks_emit_bc_pop_top(e);
        return;
    }
    // Names are leaves too but must still be compiled, because loading an undefined one raises
    // NameError at run time.
    if ((ks_parse_node_is_leaf(pn) && !ks_parse_node_is_id(pn)) || ks_parse_node_is_struct_kind(pn, KS_RULE_const_object)) {
        return;
    }
    compile_node(comp, pn);
    ks_emit_bc_pop_top(e);
}

// `a, b = c, d` with two plain targets and two plain values: no tuple is built.
bool compile_double_assign(compiler_t *comp, ks_parse_node_t pn_lhs, ks_parse_node_t pn_rhs) {
    // Each test that can fail comes before the first emitted instruction, so after a false result
    // compile_plain_assign can start the general form from nothing.
    if (!ks_parse_node_is_struct_kind(pn_lhs, KS_RULE_testlist_star_expr) ||
        !ks_parse_node_is_struct_kind(pn_rhs, KS_RULE_testlist_star_expr)) {
        return false;
    }
    ks_parse_node_struct_t *lhs = ks_parse_node_to_struct(pn_lhs);
    ks_parse_node_struct_t *rhs = ks_parse_node_to_struct(pn_rhs);
    if (ks_parse_node_struct_num_nodes(lhs) != 2 || ks_parse_node_struct_num_nodes(rhs) != 2) {
        return false;
    }
    for (size_t i = 0; i < 2; i++) {
        // With a star on either side the number of values need not match the number of targets one
        // to one, so this shortcut does not apply.
        if (ks_parse_node_is_struct_kind(lhs->nodes[i], KS_RULE_star_expr) ||
            ks_parse_node_is_struct_kind(rhs->nodes[i], KS_RULE_star_expr)) {
            return false;
        }
    }
    // Both values are on the stack before the first store, which is what makes a, b = b, a swap.
    // The stack (c, d) is rotated to (d, c), so the first target gets c and the second gets d:
    // evaluation and stores both go left to right.
    compile_node(comp, rhs->nodes[0]);
    compile_node(comp, rhs->nodes[1]);
    ks_emit_bc_rot_two(comp->emit);
    c_assign(comp, lhs->nodes[0], ASSIGN_STORE);
    c_assign(comp, lhs->nodes[1], ASSIGN_STORE);
    return true;
}

// The value is compiled before the target, so in a[i] = f() the call runs before a and i are
// loaded. c_assign relies on finding the value already on the stack.
void compile_plain_assign(compiler_t *comp, ks_parse_node_t pn_lhs, ks_parse_node_t pn_rhs) {
    if (compile_double_assign(comp, pn_lhs, pn_rhs)) {
        return;
    }
    compile_node(comp, pn_rhs);
    c_assign(comp, pn_lhs, ASSIGN_STORE);
}

// Compiles the target twice, once to load and once to store, with the object and index kept in
// between. For a[i] += 1 the stack goes (a, i, a[i]), (a, i, a[i], 1), (a, i, result), then empty.
// Tuple and list targets fail in c_assign, which accepts them for a plain store only.
void compile_aug_assign(compiler_t *comp, ks_parse_node_t pn_lhs, ks_parse_node_struct_t *pns_aug) {
    c_assign(comp, pn_lhs, ASSIGN_AUG_LOAD);
    compile_node(comp, pns_aug->nodes[1]);
    unsigned tok = unsigned(ks_parse_node_leaf_arg(pns_aug->nodes[0]));
    static_assert(KS_TOKEN_DEL_DBL_STAR_EQUAL - KS_TOKEN_DEL_PIPE_EQUAL == KS_BINARY_OP_INPLACE_POWER - KS_BINARY_OP_INPLACE_OR);
    // Maps the token to its operator by distance from the start of the range: the |= token gives
    // offset 0 and so KS_BINARY_OP_INPLACE_OR. Both enums must therefore list the operators in the
    // same order; the assertion ties down the two ends.
    ks_emit_bc_binary_op(comp->emit, ks_binary_op_t(KS_BINARY_OP_INPLACE_OR + (tok - KS_TOKEN_DEL_PIPE_EQUAL)));
    c_assign(comp, pn_lhs, ASSIGN_AUG_STORE);
}

// `t1 = t2 = v`: v once, then stored left to right.
void compile_assign_chain(compiler_t *comp, ks_parse_node_t pn_lhs, ks_parse_node_struct_t *chain) {
    emit_t *e = comp->emit;
    // The list holds what follows the first target, with the value last. For t1 = t2 = v it is
    // (t2, v), so this is 1: the index of the value and also the number of further targets.
    size_t rhs = ks_parse_node_struct_num_nodes(chain) - 1;
    compile_node(comp, chain->nodes[rhs]);
    // Each store consumes one copy of the value, so a copy is made before every store except the
    // last. With three targets that is two copies and three stores, and nothing is left over.
    if (rhs > 0) {
        ks_emit_bc_dup_top(e);
    }
    c_assign(comp, pn_lhs, ASSIGN_STORE);
    for (size_t i = 0; i < rhs; i++) {
        if (i + 1 < rhs) {
            ks_emit_bc_dup_top(e);
        }
        c_assign(comp, chain->nodes[i], ASSIGN_STORE);
    }
}

// `x: annotation` without a value declares x local in a function; annotations are never
// evaluated.
void compile_annotation(compiler_t *comp, ks_parse_node_t pn_lhs, ks_parse_node_struct_t *pns_ann) {
    // With a value the statement is an ordinary assignment, in every kind of unit and in every
    // pass.
    if (!ks_parse_node_is_null(pns_ann->nodes[1])) {
        compile_plain_assign(comp, pn_lhs, pns_ann->nodes[1]);
        return;
    }
    // Without a value no code is emitted. The name is noted in the scope pass alone; a target such
    // as a.b, or a bare annotation in a module or class body, has no effect at all.
    if (comp->pass == KS_PASS_SCOPE && comp->scope_cur->kind == SCOPE_FUNCTION && ks_parse_node_is_id(pn_lhs)) {
        scope_note_modification(comp->scope_cur, pn_qstr(pn_lhs));
    }
}

// ---- imports --------------------------------------------------------------------------------------

// The interned dotted name `a.b.c` of a dotted_name node.
qstr dotted_name_qstr(ks_parse_node_struct_t *pns) {
    size_t n = ks_parse_node_struct_num_nodes(pns);
    // Starts with the dots between the parts: a.b.c has 2 dots and 3 letters, so 5 bytes. No room
    // is kept for a terminator because the length is passed along with the text.
    size_t len = n - 1;
    for (size_t i = 0; i < n; i++) {
        len += qstr_len(pn_qstr(pns->nodes[i]));
    }
    // A scratch buffer for joining the parts; it is freed as soon as the name is interned, and
    // only the qstr leaves this function.
    char *buf = static_cast<char *>(m_malloc_unscanned(len));
    char *p = buf;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            *p++ = '.';
        }
        size_t part_len;
        const uint8_t *part = qstr_data(pn_qstr(pns->nodes[i]), &part_len);
        memcpy(p, part, part_len);
        p += part_len;
    }
    qstr q = qstr_from_strn(buf, len);
    m_free(buf);
    return q;
}

// IMPORT_NAME of a module name (level and fromlist already pushed); *q_base receives the
// name to bind: the first component, or the `as` name, for which the module's attributes
// are followed down to the last component.
void do_import_name(compiler_t *comp, ks_parse_node_t pn, qstr *q_base) {
    emit_t *e = comp->emit;
    bool is_as = false;
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_dotted_as_name)) {
        *q_base = pn_qstr(pn_nodes(pn)[1]);
        // Must come after the as-name has been read, because pn stops pointing at the as-node
        // here. From this point the module name is handled the same with or without an as-name.
        pn = pn_nodes(pn)[0];
        is_as = true;
    }
    if (ks_parse_node_is_null(pn)) {
        *q_base = KS_QSTR_;  // from . import x
        ks_emit_bc_import(e, KS_QSTR_, KS_EMIT_IMPORT_NAME);
        return;
    }
    // A name without dots leaves nothing to follow after the import, so an as-name only changes
    // the name that is bound.
    if (ks_parse_node_is_id(pn)) {
        if (!is_as) {
            *q_base = pn_qstr(pn);
        }
        ks_emit_bc_import(e, pn_qstr(pn), KS_EMIT_IMPORT_NAME);
        return;
    }
    ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);  // dotted_name
    if (!is_as) {
        *q_base = pn_qstr(pns->nodes[0]);
    }
    // The import gets the full dotted name in both cases, so a.b.c is imported down to c even when
    // only a is bound afterwards.
    ks_emit_bc_import(e, dotted_name_qstr(pns), KS_EMIT_IMPORT_NAME);
    if (is_as) {
        // With no fromlist the import yields the top package, so the walk starts at the second
        // part. For import a.b.c as m it loads b from a, then c from b, each load replacing the
        // module on the stack, and m is bound to c.
        for (size_t i = 1; i < ks_parse_node_struct_num_nodes(pns); i++) {
            ks_emit_bc_attr(e, pn_qstr(pns->nodes[i]), KS_EMIT_ATTR_LOAD);
        }
    }
}

// One item of an import statement. It pushes the level and then the fromlist, the order
// do_import_name relies on: 0 for an absolute import and None for no names. The module left on the
// stack is then stored under the name do_import_name picked.
void compile_dotted_as_name(compiler_t *comp, ks_parse_node_t pn) {
    ks_emit_bc_load_const_small_int(comp->emit, 0);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    qstr q_base = 0;
    do_import_name(comp, pn, &q_base);
    compile_store_id(comp, q_base);
}

// The level of a relative import (a `.` counts 1, a `...` token 3); *pn_module becomes the
// module name without the dots (null for `from . import`).
size_t import_level(ks_parse_node_t *pn_module) {
    ks_parse_node_t pn_rel;
    // Dots alone, as in from .. import x: the whole node is dots and no module name remains.
    if (ks_parse_node_is_token(*pn_module) || ks_parse_node_is_struct_kind(*pn_module, KS_RULE_one_or_more_period_or_ellipsis)) {
        pn_rel = *pn_module;
        *pn_module = KS_PARSE_NODE_NULL;
    } else if (ks_parse_node_is_struct_kind(*pn_module, KS_RULE_import_from_2b)) {
        pn_rel = pn_nodes(*pn_module)[0];
        *pn_module = pn_nodes(*pn_module)[1];
    } else {
        // A plain or dotted name: the import is absolute and *pn_module stays untouched.
        return 0;
    }
    ks_parse_node_t *dots;
    // A lone dot token counts as a list of one. Four dots are read as one ... token and one .
    // token, giving 3 + 1 = 4.
    size_t n = ks_parse_node_extract_list(&pn_rel, KS_RULE_one_or_more_period_or_ellipsis, &dots);
    size_t level = 0;
    for (size_t i = 0; i < n; i++) {
        level += ks_parse_node_is_token_kind(dots[i], KS_TOKEN_DEL_PERIOD) ? 1 : 3;
    }
    return level;
}

// ---- global and nonlocal ----------------------------------------------------------------------------

void compile_declare_global(compiler_t *comp, ks_parse_node_t pn, id_info_t *id) {
    // Repeating a global declaration is harmless. A name that already has another kind in this
    // unit, such as a parameter or a name assigned earlier, cannot become global any more.
    if (id->kind != ID_INFO_KIND_UNDECIDED && id->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    // The module body must reach it the same way.
    id_info_t *module_id = scope_find_global(comp->scope_cur, id->qst);
    // The lookup may find no entry for the name; then only the current unit's entry changes.
    if (module_id != nullptr) {
        module_id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

void compile_declare_nonlocal(compiler_t *comp, ks_parse_node_t pn, id_info_t *id) {
    if (id->kind == ID_INFO_KIND_UNDECIDED) {
        // A trial value: scope_check_to_close_over replaces it when an enclosing function has the
        // name. If it is still there afterwards, no such binding exists and the declaration is an
        // error.
        id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
        scope_check_to_close_over(comp->scope_cur, id);
        if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("no binding for nonlocal found"));
        }
    } else if (id->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("identifier redefined as nonlocal"));
    }
}

// ---- exceptions ---------------------------------------------------------------------------------------

// One `except [T [as n]]:` clause of a handler (the exception is on the stack). A bound name
// is unbound again however the clause is left: its body runs inside a finally block.
void compile_except_clause(compiler_t *comp, ks_parse_node_struct_t *pns_except, size_t l_after_handler) {
    emit_t *e = comp->emit;
    // Where a failed match continues. For a bare except nothing jumps here, but the label is still
    // placed so that both forms end alike.
    size_t l_next_clause = comp_next_label(comp);
    qstr name = 0;
    if (!ks_parse_node_is_null(pns_except->nodes[0])) {
        ks_parse_node_t pn_type = pns_except->nodes[0];
        if (ks_parse_node_is_struct_kind(pn_type, KS_RULE_try_stmt_as_name)) {
            name = pn_qstr(pn_nodes(pn_type)[1]);
            pn_type = pn_nodes(pn_type)[0];
        }
        // The match consumes a copy: (exc, exc, type) becomes (exc, matched), and the jump takes
        // the flag. The exception itself stays for the body or for the next clause.
        ks_emit_bc_dup_top(e);
        compile_node(comp, pn_type);
        ks_emit_bc_binary_op(e, KS_BINARY_OP_EXCEPTION_MATCH);
        ks_emit_bc_pop_jump_if(e, false, l_next_clause);
    }
    if (name == 0) {
        // No name wants the exception, so it is dropped before the body runs. In the named form
        // the store consumes it instead.
        ks_emit_bc_pop_top(e);
        compile_node(comp, pns_except->nodes[1]);
    } else {
        compile_store_id(comp, name);
        size_t l_cleanup = comp_next_label(comp);
        // Opened after the name is bound and closed after it is deleted. The block also raises the
        // except level, so a break in the body counts it and runs the clean-up on its way out.
        compile_increase_except_level(comp, l_cleanup, KS_EMIT_SETUP_BLOCK_FINALLY);
        compile_node(comp, pns_except->nodes[1]);
        // Marks a normal end of the body. END_FINALLY looks at this word once the clean-up is done
        // and simply goes on; an exception arriving at the label leaves itself in the same place.
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_label_assign(e, l_cleanup);
        ks_emit_bc_adjust_stack_size(e, 1);  // a pending return is two words, not one
        // Storing None first makes sure the name exists, so the deletion cannot fail when the body
        // has already deleted it. It also drops the reference to the exception.
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        compile_store_id(comp, name);
        compile_delete_id(comp, name);
        ks_emit_bc_adjust_stack_size(e, -1);
        compile_decrease_except_level(comp);
    }
    // Leaves the handler past the remaining clauses and past the else part, which must not run
    // after an exception was handled.
    ks_emit_bc_pop_except_jump(e, l_after_handler);
    ks_emit_bc_label_assign(e, l_next_clause);
    ks_emit_bc_adjust_stack_size(e, 1);  // the next clause sees the exception again
}

// Lays out the body, the handler, the else part and the end in that order. The body's normal exit
// jumps over the handler to l_else; a finished clause jumps to l_end. The else part stands outside
// the except block, so an exception raised in it is not caught by these clauses.
void compile_try_except(compiler_t *comp, ks_parse_node_t pn_body, size_t n_except, ks_parse_node_t *pn_excepts,
                        ks_parse_node_t pn_else) {
    emit_t *e = comp->emit;
    size_t l_handler = comp_next_label(comp);
    size_t l_else = comp_next_label(comp);
    compile_increase_except_level(comp, l_handler, KS_EMIT_SETUP_BLOCK_EXCEPT);
    compile_node(comp, pn_body);
    ks_emit_bc_pop_except_jump(e, l_else);

    ks_emit_bc_label_assign(e, l_handler);
    ks_emit_bc_start_except_handler(e);
    size_t l_end = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        ks_parse_node_struct_t *pns_except = ks_parse_node_to_struct(pn_excepts[i]);
        // A bare except matches everything, so a clause after it could never be reached.
        if (ks_parse_node_is_null(pns_except->nodes[0]) && i + 1 != n_except) {
            compile_syntax_error(comp, pn_excepts[i], KS_ERROR_TEXT("default 'except' must be last"));
            // The pass goes on after an error, so the block opened above still has to be closed;
            // otherwise the except level would stay one too high for the rest of the unit.
            compile_decrease_except_level(comp);
            return;
        }
        compile_except_clause(comp, pns_except, l_end);
    }
    compile_decrease_except_level(comp);  // no clause matched: END_FINALLY re-raises
    ks_emit_bc_end_except_handler(e);

    ks_emit_bc_label_assign(e, l_else);
    compile_node(comp, pn_else);
    ks_emit_bc_label_assign(e, l_end);
}

// The finally block is the outer one and holds the entire try with its clauses and else part, so
// the finally body also runs when a handler or the else part raises or returns.
void compile_try_finally(compiler_t *comp, ks_parse_node_t pn_body, size_t n_except, ks_parse_node_t *pn_excepts,
                         ks_parse_node_t pn_else, ks_parse_node_t pn_finally) {
    emit_t *e = comp->emit;
    size_t l_finally = comp_next_label(comp);
    compile_increase_except_level(comp, l_finally, KS_EMIT_SETUP_BLOCK_FINALLY);
    if (n_except == 0) {
        // This and the -3 below cancel out: the depth after the body is unchanged, and only the
        // highest depth the emitter has seen can grow.
        ks_emit_bc_adjust_stack_size(e, 3);  // room for an UNWIND_JUMP's state
        compile_node(comp, pn_body);
        ks_emit_bc_adjust_stack_size(e, -3);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_excepts, pn_else);
    }
    // A normal end puts None where an exception would lie, so the finally body starts at the same
    // depth on both ways and END_FINALLY can tell them apart.
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    ks_emit_bc_label_assign(e, l_finally);
    // The body may run above a pending return or jump (two words) instead of the None.
    ks_emit_bc_adjust_stack_size(e, 1);
    compile_node(comp, pn_nodes(pn_finally)[0]);
    ks_emit_bc_adjust_stack_size(e, -1);
    compile_decrease_except_level(comp);
}

// ---- with -----------------------------------------------------------------------------------------------

// Enters the first item, compiles the rest and the body inside it, then leaves it.
void compile_with_items(compiler_t *comp, size_t n, ks_parse_node_t *items, ks_parse_node_t body) {
    ks_cstack_check();
    // The end of the recursion. with a, b: body is compiled as with a: with b: body, so the body
    // lies inside every block.
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    emit_t *e = comp->emit;
    size_t l_end = comp_next_label(comp);
    if (ks_parse_node_is_struct_kind(items[0], KS_RULE_with_item)) {
        ks_parse_node_t *parts = pn_nodes(items[0]);  // expression, target
        compile_node(comp, parts[0]);
        // The block is open before the target is stored, so the context manager is still exited
        // when that store raises.
        compile_increase_except_level(comp, l_end, KS_EMIT_SETUP_BLOCK_WITH);
        c_assign(comp, parts[1], ASSIGN_STORE);
    } else {
        compile_node(comp, items[0]);
        compile_increase_except_level(comp, l_end, KS_EMIT_SETUP_BLOCK_WITH);
        // Without an as-target nobody takes the value that entering left on the stack.
        ks_emit_bc_pop_top(e);
    }
    // The inner items finish their clean-up before the lines below emit this one's, which gives
    // the exit order: last entered, first left.
    compile_with_items(comp, n - 1, items + 1, body);
    ks_emit_bc_with_cleanup(e, l_end);
    compile_decrease_except_level(comp);
}

// ---- async forms ------------------------------------------------------------------------------------------

// Calls the method of TOS without arguments and awaits the result.
void compile_await_object_method(compiler_t *comp, qstr method) {
    // The method call replaces the object with the call's result, which compile_await then awaits.
    // A caller that still needs the object must duplicate it first, as both users do.
    ks_emit_bc_load_method(comp->emit, method, false);
    ks_emit_bc_call_method(comp->emit, 0, 0, 0);
    compile_await(comp);
}

// async for t in it: B else: E  (for_stmt children: target, iterable, body, else)
void compile_async_for_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    // One round runs from the continue label: __anext__ is awaited inside an except block, then
    // l_body runs and jumps back. The handler sits between them; it goes to l_else when the
    // iterator is finished and to l_reraise for other exceptions.
    size_t l_else = comp_next_label(comp);
    size_t l_handler = comp_next_label(comp);
    size_t l_body = comp_next_label(comp);
    size_t l_reraise = comp_next_label(comp);

    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_load_method(e, KS_QSTR___aiter__, false);
    ks_emit_bc_call_method(e, 0, 0, 0);
    // Stack: the async iterator, for the whole loop.

    loop_labels_t loop = begin_loop(comp);
    ks_emit_bc_label_assign(e, loop.continue_label);
    // Opened after begin_loop and closed before the body, so it protects only the fetch and the
    // store to the target. A StopAsyncIteration raised by the body is not mistaken for the end of
    // the loop, and a break directly in the body has no block to unwind.
    compile_increase_except_level(comp, l_handler, KS_EMIT_SETUP_BLOCK_EXCEPT);
    // The call consumes one reference to the iterator; the other stays for the next round.
    ks_emit_bc_dup_top(e);
    compile_await_object_method(comp, KS_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    ks_emit_bc_pop_except_jump(e, l_body);

    // StopAsyncIteration ends the loop; anything else is raised again.
    ks_emit_bc_label_assign(e, l_handler);
    ks_emit_bc_start_except_handler(e);
    // The match works on a copy, so l_reraise still finds the exception on the stack when the type
    // is a different one.
    ks_emit_bc_dup_top(e);
    ks_emit_bc_load_global(e, KS_QSTR_StopAsyncIteration, KS_EMIT_IDOP_GLOBAL_GLOBAL);
    ks_emit_bc_binary_op(e, KS_BINARY_OP_EXCEPTION_MATCH);
    ks_emit_bc_pop_jump_if(e, false, l_reraise);
    // The exception has only signalled the end, so it is dropped and the loop goes on to its else
    // part.
    ks_emit_bc_pop_top(e);
    ks_emit_bc_pop_except_jump(e, l_else);
    ks_emit_bc_label_assign(e, l_reraise);
    ks_emit_bc_adjust_stack_size(e, 1);  // the exception, when jumped to
    compile_decrease_except_level(comp);
    ks_emit_bc_end_except_handler(e);

    ks_emit_bc_label_assign(e, l_body);
    compile_node(comp, pns->nodes[2]);
    ks_emit_bc_jump(e, loop.continue_label);
    end_loop(comp, loop);

    ks_emit_bc_label_assign(e, l_else);
    compile_node(comp, pns->nodes[3]);
    // Placed after the else part, so a break skips it, but before the pop, so both ways drop the
    // iterator. The break label carries no break-from-for flag here, which is why this pop is
    // needed on the break path too.
    ks_emit_bc_label_assign(e, loop.break_label);
    ks_emit_bc_pop_top(e);  // the async iterator
}

// __aexit__ of the context manager for an exception: stack (..., ctx, exc) becomes
// (..., None) when the exit suppresses it, else (..., exc).
void compile_async_exit_with_exception(compiler_t *comp, size_t l_end) {
    emit_t *e = comp->emit;
    // With c for the context manager and x for the exception, (c, x) becomes (c, x, x), then (x,
    // c, x), then (x, x, c). One x stays at the bottom as the result for l_end, and c is on top
    // for the method load.
    ks_emit_bc_dup_top(e);
    ks_emit_bc_rot_three(e);
    ks_emit_bc_rot_two(e);
    ks_emit_bc_load_method(e, KS_QSTR___aexit__, false);
    // The load leaves (x, x, method, c). Two rotations carry the method and c below the upper x,
    // giving (x, method, c, x), so the arguments can be built on top of the pair the call needs.
    ks_emit_bc_rot_three(e);
    ks_emit_bc_rot_three(e);
    ks_emit_bc_dup_top(e);
    ks_emit_bc_attr(e, KS_QSTR___class__, KS_EMIT_ATTR_LOAD);
    ks_emit_bc_rot_two(e);
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    // Stack: (..., exc, __aexit__, ctx, type(exc), exc, None)
    ks_emit_bc_call_method(e, 3, 0, 0);
    compile_await(comp);
    // A false result means the exception is not suppressed: it is still on the stack below the
    // flag, and END_FINALLY raises it again.
    ks_emit_bc_pop_jump_if(e, false, l_end);
    // Suppressed: None takes the exception's place, which END_FINALLY treats as a normal end, and
    // execution goes on after the statement.
    ks_emit_bc_pop_top(e);
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    ks_emit_bc_jump(e, l_end);
}

// The async counterpart of compile_with_items, nesting the items the same way. Awaiting has to
// happen in the unit's own code, so the calls to __aenter__ and __aexit__ are spelled out here for
// each of the three ways out: normal end, exception, and pending return or jump.
void compile_async_with_items(compiler_t *comp, size_t n, ks_parse_node_t *items, ks_parse_node_t body) {
    ks_cstack_check();
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    emit_t *e = comp->emit;
    size_t l_finally = comp_next_label(comp);
    size_t l_aexit_no_exc = comp_next_label(comp);
    size_t l_ret_unwind = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);

    bool has_target = ks_parse_node_is_struct_kind(items[0], KS_RULE_with_item);
    compile_node(comp, has_target ? pn_nodes(items[0])[0] : items[0]);
    // One copy is used up by __aenter__; the other stays below the body until __aexit__ is called
    // on it.
    ks_emit_bc_dup_top(e);
    compile_await_object_method(comp, KS_QSTR___aenter__);
    if (has_target) {
        c_assign(comp, pn_nodes(items[0])[1], ASSIGN_STORE);
    } else {
        ks_emit_bc_pop_top(e);
    }

    // Stack: (..., ctx). __aexit__ is loaded only when it is needed, keeping the stack short.
    compile_increase_except_level(comp, l_finally, KS_EMIT_SETUP_BLOCK_FINALLY);
    ks_emit_bc_adjust_stack_size(e, 3);  // room for an UNWIND_JUMP's state
    compile_async_with_items(comp, n - 1, items + 1, body);
    ks_emit_bc_adjust_stack_size(e, -3);

    // Normal exit: (..., None, ctx) to l_aexit_no_exc. Exceptions fall into the code below;
    // a pending return or jump, (..., ctx, X, INT), goes to l_ret_unwind.
    ks_emit_bc_async_with_setup_finally(e, l_aexit_no_exc, l_finally, l_ret_unwind);
    compile_async_exit_with_exception(comp, l_end);
    // The emitter stands at l_end with one word counted. The next label is reached with three,
    // (ctx, X, INT), so two are added.
    ks_emit_bc_adjust_stack_size(e, 2);

    ks_emit_bc_label_assign(e, l_ret_unwind);
    // Two rotations bring the context manager to the top: (ctx, X, INT) becomes (INT, ctx, X),
    // then (X, INT, ctx). From there the normal exit's code serves both, as it only touches what
    // lies above the manager.
    ks_emit_bc_rot_three(e);
    ks_emit_bc_rot_three(e);
    ks_emit_bc_label_assign(e, l_aexit_no_exc);
    ks_emit_bc_load_method(e, KS_QSTR___aexit__, false);
    // Three None values stand for the exception's type, value and traceback: there is no exception
    // on this path.
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    ks_emit_bc_dup_top(e);
    ks_emit_bc_dup_top(e);
    ks_emit_bc_call_method(e, 3, 0, 0);
    compile_await(comp);
    // Without an exception there is nothing to suppress, so the result of __aexit__ is ignored.
    ks_emit_bc_pop_top(e);
    // The pending pair was counted as two words here, while l_end is counted with one, as after
    // the exception path.
    ks_emit_bc_adjust_stack_size(e, -1);

    // Stack: (..., None), (..., exc) or (..., X, INT): END_FINALLY goes on accordingly.
    ks_emit_bc_label_assign(e, l_end);
    compile_decrease_except_level(comp);
}

// ---- for loops ------------------------------------------------------------------------------------------------

// The parts of `range(...)` when a for loop can count instead: 1 to 3 plain arguments, the
// step (if any) a non-zero small-integer literal.
bool range_loop_parts(ks_parse_node_t pn_iter, ks_parse_node_t parts[3]) {
    if (!ks_parse_node_is_struct_kind(pn_iter, KS_RULE_atom_expr_normal)) {
        return false;
    }
    ks_parse_node_t *it = pn_nodes(pn_iter);
    // The call must be the only trailer. In range(9)[2:] the second node is a list of trailers, so
    // the loop takes the general form.
    if (!ks_parse_node_is_id(it[0]) || pn_qstr(it[0]) != KS_QSTR_range ||
        !ks_parse_node_is_struct_kind(it[1], KS_RULE_trailer_paren)) {
        return false;
    }
    ks_parse_node_t pn_args = pn_nodes(it[1])[0];
    ks_parse_node_t *args;
    size_t n = ks_parse_node_extract_list(&pn_args, KS_RULE_arglist, &args);
    // A wrong number of arguments is no error here: the loop is compiled as a real call, which
    // raises at run time.
    if (n < 1 || n > 3) {
        return false;
    }
    // Starred arguments hide how many values there are, and keyword arguments are not positional,
    // so neither can be assigned to start, end and step at compile time.
    for (size_t i = 0; i < n; i++) {
        if (ks_parse_node_is_struct_kind(args[i], KS_RULE_arglist_star) ||
            ks_parse_node_is_struct_kind(args[i], KS_RULE_arglist_dbl_star) ||
            ks_parse_node_is_struct_kind(args[i], KS_RULE_argument)) {
            return false;
        }
    }
    // Fills in the defaults: range(5) gives (0, 5, 1), range(2, 8) gives (2, 8, 1), and three
    // arguments are taken as they are.
    parts[0] = n == 1 ? ks_parse_node_new_small_int(0) : args[0];
    parts[1] = n == 1 ? args[0] : args[1];
    parts[2] = n == 3 ? args[2] : ks_parse_node_new_small_int(1);
    // The sign of the step chooses the comparison, so its value has to be known now. A zero step
    // is left to the real range, which raises ValueError.
    return ks_parse_node_is_small_int(parts[2]) && ks_parse_node_leaf_small_int(parts[2]) != 0;
}

// for x in range(start, end, step): a counter on the stack (with the end unless it is a
// literal), compared before every iteration; range itself is never called.
void compile_for_range(compiler_t *comp, ks_parse_node_struct_t *pns, const ks_parse_node_t parts[3]) {
    emit_t *e = comp->emit;
    ks_parse_node_t pn_start = parts[0], pn_end = parts[1], pn_step = parts[2];
    loop_labels_t loop = begin_loop(comp);
    size_t l_top = comp_next_label(comp);
    size_t l_test = comp_next_label(comp);

    // A literal end can be pushed afresh for each test. Any other expression must be evaluated
    // once only, so its value is kept below the counter: (end, counter).
    bool end_on_stack = !ks_parse_node_is_small_int(pn_end);
    if (end_on_stack) {
        compile_node(comp, pn_end);
    }
    compile_node(comp, pn_start);
    // The test comes first, so an empty range such as range(3, 3) never runs the body.
    ks_emit_bc_jump(e, l_test);
    ks_emit_bc_label_assign(e, l_top);
    // The target gets a copy. Assigning to the loop variable in the body does not change the
    // count, and after range(3) the variable keeps 2 although the counter has reached 3.
    ks_emit_bc_dup_top(e);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    // A continue lands before the increment; landing at the test would repeat the same value for
    // ever.
    ks_emit_bc_label_assign(e, loop.continue_label);
    compile_node(comp, pn_step);
    ks_emit_bc_binary_op(e, KS_BINARY_OP_INPLACE_ADD);
    ks_emit_bc_label_assign(e, l_test);
    if (end_on_stack) {
        // (end, counter) becomes (end, counter, end, counter) and, rotated, (end, counter,
        // counter, end). The comparison thus has the counter on the left and leaves the lower pair
        // in place.
        ks_emit_bc_dup_top_two(e);
        ks_emit_bc_rot_two(e);
    } else {
        ks_emit_bc_dup_top(e);
        compile_node(comp, pn_end);
    }
    // Counting up goes on while the counter is below the end, counting down while it is above.
    // With start 0, end 3 and step 1 the values 0, 1 and 2 pass and 3 stops the loop.
    bool up = ks_parse_node_leaf_small_int(pn_step) >= 0;
    ks_emit_bc_binary_op(e, up ? KS_BINARY_OP_LESS : KS_BINARY_OP_MORE);
    ks_emit_bc_pop_jump_if(e, true, l_top);
    end_loop(comp, loop);

    // The else part runs with the counter, and the end if it was kept, still on the stack. A break
    // arrives at the label below with the same words, so the pops there serve both ways.
    compile_node(comp, pns->nodes[3]);
    ks_emit_bc_label_assign(e, loop.break_label);
    ks_emit_bc_pop_top(e);  // the counter
    if (end_on_stack) {
        ks_emit_bc_pop_top(e);
    }
}

}  // namespace

// ---- assignment -------------------------------------------------------------------------------------------------

void c_assign(compiler_t *comp, ks_parse_node_t pn, assign_kind_t kind) {
    // Targets nest through c_assign_tuple, as in (a, (b, c)) = x, and each level comes back here.
    ks_cstack_check();
    // A name needs nothing kept on the stack between the two halves of an augmented assignment, so
    // its second half is the same store as a plain one.
    if (ks_parse_node_is_id(pn)) {
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, pn_qstr(pn));
        } else {
            compile_store_id(comp, pn_qstr(pn));
        }
        return;
    }
    if (ks_parse_node_is_struct(pn)) {
        ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
        switch (ks_parse_node_struct_kind(pns)) {
            case KS_RULE_atom_expr_normal:
                c_assign_atom_expr(comp, pns, kind);
                return;
            case KS_RULE_testlist_star_expr:
            case KS_RULE_exprlist:
                // For an augmented assignment the case falls out of the switch to the error at the
                // end: a, b += x has no meaning.
                if (kind == ASSIGN_STORE) {
                    c_assign_tuple(comp, pn, ks_parse_node_struct_num_nodes(pns), pns->nodes);
                    return;
                }
                break;
            case KS_RULE_atom_paren:
            case KS_RULE_atom_bracket: {
                ks_parse_node_t inner = pns->nodes[0];
                if (kind != ASSIGN_STORE) {
                    break;
                }
                if (ks_parse_node_is_null(inner)) {
                    c_assign_tuple(comp, pn, 0, nullptr);  // () = x and [] = x unpack nothing
                    return;
                }
                if (!ks_parse_node_is_struct_kind(inner, KS_RULE_testlist_comp)) {
                    c_assign_tuple(comp, pn, 1, &pns->nodes[0]);  // [x] = ...
                    return;
                }
                ks_parse_node_struct_t *items = ks_parse_node_to_struct(inner);
                // A comprehension has the same node kind as a list of items but produces a value,
                // so it is no target.
                if (testlist_comp_has_comp_for(items)) {
                    break;
                }
                c_assign_tuple(comp, pn, ks_parse_node_struct_num_nodes(items), items->nodes);
                return;
            }
            default:
                break;
        }
    }
    // The common end for the refused cases above and for every other node, such as a literal or an
    // operator expression.
    compile_syntax_error(comp, pn, KS_ERROR_TEXT("can't assign to expression"));
}

// ---- statements ------------------------------------------------------------------------------------------------

void compile_expr_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // The second child's kind selects the form: nothing for a bare expression, a marker node for
    // an annotation, an augmented assignment or a chain, and otherwise the value of a simple
    // assignment itself.
    ks_parse_node_t pn_lhs = pns->nodes[0];
    ks_parse_node_t pn_rhs = pns->nodes[1];
    if (ks_parse_node_is_null(pn_rhs)) {
        compile_expr_only(comp, pn_lhs);
    } else if (ks_parse_node_is_struct_kind(pn_rhs, KS_RULE_annassign)) {
        compile_annotation(comp, pn_lhs, ks_parse_node_to_struct(pn_rhs));
    } else if (ks_parse_node_is_struct_kind(pn_rhs, KS_RULE_expr_stmt_augassign)) {
        compile_aug_assign(comp, pn_lhs, ks_parse_node_to_struct(pn_rhs));
    } else if (ks_parse_node_is_struct_kind(pn_rhs, KS_RULE_expr_stmt_assign_list)) {
        compile_assign_chain(comp, pn_lhs, ks_parse_node_to_struct(pn_rhs));
    } else {
        compile_plain_assign(comp, pn_lhs, pn_rhs);
    }
}

void compile_del_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], KS_RULE_exprlist, c_del_target);
}

void compile_pass_stmt(compiler_t *, ks_parse_node_struct_t *) {}

void compile_break_cont_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    uint16_t label = ks_parse_node_struct_kind(pns) == KS_RULE_break_stmt ? comp->break_label : comp->continue_label;
    // A plain comparison is enough: the value stays the same even with the break-from-for flag set
    // in it.
    if (label == KS_COMPILE_NO_LABEL) {
        compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // The blocks opened since the loop began; the unwinding jump runs their finally and exit code
    // on its way. With level 1 at the loop's start and 3 here, two are left. Blocks close in
    // reverse order, so inside the loop the difference is not negative.
    size_t depth = size_t(comp->cur_except_level - comp->break_continue_except_level);
    if (!compile_check_fits(comp, ks_parse_node_t(pns), depth, KS_BC_MAX_UNWIND)) {
        return;
    }
    // The label is passed on with its flag, which tells the emitter that a break leaves an
    // iterating for loop.
    ks_emit_bc_unwind_jump(comp->emit, label, depth);
}

void compile_return_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // Module and class bodies are units too, but they have no caller to hand a value to.
    if (!scope_is_func_like(comp->scope_cur->kind)) {
        compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (ks_parse_node_is_null(pns->nodes[0])) {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    ks_emit_bc_return_value(comp->emit);
}

void compile_yield_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    // The value sent into the generator is the result of the yield expression; as a statement it
    // has no user.
    ks_emit_bc_pop_top(comp->emit);
}

void compile_raise_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t arg = pns->nodes[0];
    if (ks_parse_node_is_null(arg)) {
        // The operand is the number of values pushed: 0 raises the active exception again, 1
        // raises the value, and 2 adds the cause on top of it.
        ks_emit_bc_raise_varargs(comp->emit, 0);
    } else if (ks_parse_node_is_struct_kind(arg, KS_RULE_raise_stmt_arg)) {
        compile_node(comp, pn_nodes(arg)[0]);  // raise e from c
        compile_node(comp, pn_nodes(arg)[1]);
        ks_emit_bc_raise_varargs(comp->emit, 2);
    } else {
        compile_node(comp, arg);
        ks_emit_bc_raise_varargs(comp->emit, 1);
    }
}

void compile_import_name(compiler_t *comp, ks_parse_node_struct_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], KS_RULE_dotted_as_names, compile_dotted_as_name);
}

void compile_import_from(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    ks_parse_node_t pn_module = pns->nodes[0];
    // Also strips the dots from pn_module, so it must run before the module name is used below.
    size_t level = import_level(&pn_module);
    qstr unused;

    if (ks_parse_node_is_token_kind(pns->nodes[1], KS_TOKEN_OP_STAR)) {
        // The names a star brings in are unknown at compile time, while a function's names are
        // settled by then.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("import * not at module level"));
            return;
        }
        ks_emit_bc_load_const_small_int(e, ks_int_t(level));
        ks_emit_bc_load_const_str(e, KS_QSTR__star_);
        // The fromlist becomes the tuple ('*',), pushed above the level, where the import expects
        // it.
        ks_emit_bc_build(e, 1, KS_EMIT_BUILD_TUPLE);
        do_import_name(comp, pn_module, &unused);
        // The star import takes the module off the stack itself, so no pop follows as it does for
        // named imports.
        ks_emit_bc_import(e, KS_QSTRnull, KS_EMIT_IMPORT_STAR);
        return;
    }

    ks_emit_bc_load_const_small_int(e, ks_int_t(level));
    ks_parse_node_t *names;
    size_t n = ks_parse_node_extract_list(&pns->nodes[1], KS_RULE_import_as_names, &names);
    for (size_t i = 0; i < n; i++) {
        // The fromlist carries the names as the module knows them. For from m import a as x, b it
        // is ('a', 'b'), while x and b are what gets bound below.
        ks_emit_bc_load_const_str(e, pn_qstr(pn_nodes(names[i])[0]));
    }
    ks_emit_bc_build(e, n, KS_EMIT_BUILD_TUPLE);
    do_import_name(comp, pn_module, &unused);
    for (size_t i = 0; i < n; i++) {
        ks_parse_node_t *parts = pn_nodes(names[i]);  // import_as_name: name, as-name
        // Pushes the attribute above the module, which stays for the next name. The store takes
        // the attribute, and the module itself is dropped after the loop.
        ks_emit_bc_import(e, pn_qstr(parts[0]), KS_EMIT_IMPORT_FROM);
        compile_store_id(comp, pn_qstr(ks_parse_node_is_null(parts[1]) ? parts[0] : parts[1]));
    }
    ks_emit_bc_pop_top(e);
}

void compile_declare_global_or_nonlocal(compiler_t *comp, ks_parse_node_t pn, id_info_t *id, bool is_global) {
    if (is_global) {
        compile_declare_global(comp, pn, id);
    } else {
        compile_declare_nonlocal(comp, pn, id);
    }
}

void compile_global_nonlocal_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // These statements only change the kind of a name and emit nothing, so later passes simply use
    // what the scope pass recorded.
    if (comp->pass != KS_PASS_SCOPE) {
        return;
    }
    bool is_global = ks_parse_node_struct_kind(pns) == KS_RULE_global_stmt;
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    ks_parse_node_t *names;
    size_t n = ks_parse_node_extract_list(&pns->nodes[0], KS_RULE_name_list, &names);
    for (size_t i = 0; i < n; i++) {
        // A name new to the unit enters as undecided, which both kinds of declaration accept. A
        // name used earlier is judged by the kind it already has.
        id_info_t *id = scope_find_or_add_id(comp->scope_cur, pn_qstr(names[i]), ID_INFO_KIND_UNDECIDED);
        // The statement is passed as the error's place because a name is a leaf and has no line of
        // its own.
        compile_declare_global_or_nonlocal(comp, ks_parse_node_t(pns), id, is_global);
    }
}

void compile_assert_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    size_t l_end = comp_next_label(comp);
    // Jumps past everything when the condition holds, so the message is evaluated only on failure.
    c_if_cond(comp, pns->nodes[0], true, l_end);
    ks_emit_bc_load_global(e, KS_QSTR_AssertionError, KS_EMIT_IDOP_GLOBAL_GLOBAL);
    // With a message the class is called with it and the instance is raised; without one the class
    // itself is raised.
    if (!ks_parse_node_is_null(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        ks_emit_bc_call_function(e, 1, 0, 0);
    }
    ks_emit_bc_raise_varargs(e, 1);
    ks_emit_bc_label_assign(e, l_end);
}

void compile_async_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_struct_t *inner = ks_parse_node_to_struct(pns->nodes[0]);
    unsigned rule = ks_parse_node_struct_kind(inner);
    // Handled before the test below, since an async def may stand in any unit, while async for and
    // async with need one that can be suspended.
    if (rule == KS_RULE_funcdef) {
        compile_async_funcdef(comp, inner);
        return;
    }
    if (!(comp->scope_cur->scope_flags & KS_SCOPE_FLAG_GENERATOR)) {
        compile_syntax_error(comp, ks_parse_node_t(inner), KS_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (rule == KS_RULE_for_stmt) {
        compile_async_for_stmt(comp, inner);
    } else {
        ks_parse_node_t *items;
        size_t n = ks_parse_node_extract_list(&inner->nodes[0], KS_RULE_with_stmt_list, &items);
        compile_async_with_items(comp, n, items, inner->nodes[1]);
    }
}

// if/elif/else: a branch whose condition is constant false is left out; after a constant
// true condition nothing further is compiled.
void compile_if_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    size_t l_end = comp_next_label(comp);
    ks_parse_node_t *elifs;
    size_t n_elif = ks_parse_node_extract_list(&pns->nodes[2], KS_RULE_if_stmt_elif_list, &elifs);
    bool has_else = !ks_parse_node_is_null(pns->nodes[3]);

    // The if branch and each elif branch: (condition, suite) pairs.
    for (size_t i = 0; i <= n_elif; i++) {
        ks_parse_node_t *branch = i == 0 ? pns->nodes : pn_nodes(elifs[i - 1]);
        // Neither the condition nor the suite is compiled. Control from the previous branch's
        // l_fail falls through to the next branch or the else part.
        if (ks_parse_node_is_const_false(branch[0])) {
            continue;
        }
        size_t l_fail = comp_next_label(comp);
        c_if_cond(comp, branch[0], false, l_fail);
        compile_node(comp, branch[1]);
        if (ks_parse_node_is_const_true(branch[0])) {
            // Earlier branches may already have emitted jumps to l_end, so it has to be placed
            // before leaving early.
            ks_emit_bc_label_assign(e, l_end);
            return;
        }
        // The last branch without an else simply falls through to l_end, so a jump there would be
        // wasted.
        if (i < n_elif || has_else) {
            ks_emit_bc_jump(e, l_end);  // over the branches that follow
        }
        ks_emit_bc_label_assign(e, l_fail);
    }
    compile_node(comp, pns->nodes[3]);
    ks_emit_bc_label_assign(e, l_end);
}

void compile_while_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    loop_labels_t loop = begin_loop(comp);
    // With a constant false condition only the else part is compiled. The continue label is then
    // never placed, which is fine because no body exists to use it.
    if (!ks_parse_node_is_const_false(pns->nodes[0])) {
        size_t l_top = comp_next_label(comp);
        if (!ks_parse_node_is_const_true(pns->nodes[0])) {
            // The condition is compiled once, at the bottom, and the loop is entered through it.
            // Each round then costs one conditional jump. A constant true condition can enter the
            // body directly.
            ks_emit_bc_jump(e, loop.continue_label);
        }
        ks_emit_bc_label_assign(e, l_top);
        compile_node(comp, pns->nodes[1]);
        ks_emit_bc_label_assign(e, loop.continue_label);
        c_if_cond(comp, pns->nodes[0], true, l_top);
    }
    end_loop(comp, loop);
    compile_node(comp, pns->nodes[2]);
    // Behind the else part, so a break skips it while a condition that turns false runs it.
    ks_emit_bc_label_assign(e, loop.break_label);
}

void compile_for_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t parts[3];
    // The counting form is tried only for a plain name as target. Whatever range_loop_parts
    // refuses goes through the iterator below.
    if (ks_parse_node_is_id(pns->nodes[0]) && range_loop_parts(pns->nodes[1], parts)) {
        compile_for_range(comp, pns, parts);
        return;
    }
    emit_t *e = comp->emit;
    loop_labels_t loop = begin_loop(comp);
    // Set on the shared copy alone; loop.break_label keeps the plain number for the label
    // assignment. Unlike in the other for forms no pop follows the break label, so a flagged break
    // has to drop the iterator itself.
    comp->break_label = uint16_t(comp->break_label | KS_EMIT_BREAK_FROM_FOR);
    size_t l_pop = comp_next_label(comp);

    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_get_iter(e, true);
    ks_emit_bc_label_assign(e, loop.continue_label);
    // Leaves for l_pop when the iterator is exhausted; otherwise the next item is on top for the
    // store.
    ks_emit_bc_for_iter(e, l_pop);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    ks_emit_bc_jump(e, loop.continue_label);
    ks_emit_bc_label_assign(e, l_pop);
    ks_emit_bc_for_iter_end(e);
    // From here the else part's break and continue belong to the outer loop.
    end_loop(comp, loop);

    compile_node(comp, pns->nodes[3]);
    ks_emit_bc_label_assign(e, loop.break_label);
}

// try_stmt children: the body, then a finally node, an except list (or one except) with
// else and/or finally, or an except list alone.
void compile_try_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t pn_rest = pns->nodes[1];
    if (ks_parse_node_is_struct_kind(pn_rest, KS_RULE_try_stmt_finally)) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, KS_PARSE_NODE_NULL, pn_rest);
        return;
    }
    ks_parse_node_t pn_excepts = pn_rest, pn_else = KS_PARSE_NODE_NULL, pn_finally = KS_PARSE_NODE_NULL;
    // The three children are the clauses, the else part and the finally part. Either of the last
    // two may be null, and a null finally selects the form without an outer block.
    if (ks_parse_node_is_struct_kind(pn_rest, KS_RULE_try_stmt_except_and_more)) {
        ks_parse_node_t *more = pn_nodes(pn_rest);
        pn_excepts = more[0];
        pn_else = more[1];
        pn_finally = more[2];
    }
    ks_parse_node_t *excepts;
    // A single except clause is not wrapped in a list; the extraction then yields a count of 1, so
    // both forms share the code below.
    size_t n_except = ks_parse_node_extract_list(&pn_excepts, KS_RULE_try_stmt_except_list, &excepts);
    if (ks_parse_node_is_null(pn_finally)) {
        compile_try_except(comp, pns->nodes[0], n_except, excepts, pn_else);
    } else {
        compile_try_finally(comp, pns->nodes[0], n_except, excepts, pn_else, pn_finally);
    }
}

void compile_with_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t *items;
    // A single item counts as a list of one, so compile_with_items sees at least one item on the
    // first call and reaches 0 only through its own recursion.
    size_t n = ks_parse_node_extract_list(&pns->nodes[0], KS_RULE_with_stmt_list, &items);
    compile_with_items(comp, n, items, pns->nodes[1]);
}
