// Expressions: conditions compiled to jumps, boolean and comparison chains, operators,
// tuple, list, dict and set displays, subscripts and slices, attribute and call trailers
// (with the method-call, super() and OrderedDict forms), `:=`, yield and await, and the
// loops inside a comprehension's own unit.
//
// Operator tokens map to operations by offset: the lexer keeps the binary operator tokens
// and the augmented assignments in the order of the binary operations.
#include "py/compile_internal.h"
#include "py/stackctrl.h"

namespace {

// Small-integer bits hold the star bitmap of a call; its top bit would be the sign.
constexpr size_t MAX_STAR_ARG_POSITION = 30;
enum : size_t {
    STAR_FLAG_SINGLE = 1,
    STAR_FLAG_DOUBLE = 2,
};

// ---- calls ------------------------------------------------------------------------------------------

struct call_counts_t {
    size_t n_positional;
    size_t n_keyword;
    size_t star_flags;
    ks_uint_t star_args;  // bit i: positional value i is a * iterable
};

// A positional argument (plain, a generator expression or `:=`) must not follow a keyword
// or ** argument.
bool check_positional_allowed(compiler_t *comp, ks_parse_node_t pn, const call_counts_t &c) {
    if (c.star_flags & STAR_FLAG_DOUBLE) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("positional arg after **"));
        return false;
    }
    if (c.n_keyword > 0) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("positional arg after keyword arg"));
        return false;
    }
    return true;
}

// `name=value`, a generator expression, or `name := value`.
bool compile_argument(compiler_t *comp, ks_parse_node_struct_t *pns_arg, call_counts_t &c) {
    ks_parse_node_t pn = ks_parse_node_t(pns_arg);
    ks_parse_node_t rhs = pns_arg->nodes[1];
    if (ks_parse_node_is_struct_kind(rhs, KS_RULE_argument_3)) {
        if (!check_positional_allowed(comp, pn, c)) {
            return false;
        }
        compile_namedexpr_helper(comp, pns_arg->nodes[0], pn_nodes(rhs)[0]);
        c.n_positional++;
        return true;
    }
    if (ks_parse_node_is_struct_kind(rhs, KS_RULE_comp_for)) {
        if (!check_positional_allowed(comp, pn, c)) {
            return false;
        }
        compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
        c.n_positional++;
        return true;
    }
    if (!ks_parse_node_is_id(pns_arg->nodes[0])) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("LHS of keyword arg must be an id"));
        return false;
    }
    ks_emit_bc_load_const_str(comp->emit, pn_qstr(pns_arg->nodes[0]));
    compile_node(comp, rhs);
    c.n_keyword++;
    return true;
}

// `name=value` and `**m`: they go after every positional value.
bool is_keyword_arg(ks_parse_node_t arg) {
    if (ks_parse_node_is_struct_kind(arg, KS_RULE_arglist_dbl_star)) {
        return true;
    }
    if (!ks_parse_node_is_struct_kind(arg, KS_RULE_argument)) {
        return false;
    }
    ks_parse_node_t rhs = pn_nodes(arg)[1];
    return !ks_parse_node_is_struct_kind(rhs, KS_RULE_argument_3) && !ks_parse_node_is_struct_kind(rhs, KS_RULE_comp_for);
}

bool compile_call_arg(compiler_t *comp, ks_parse_node_t arg, call_counts_t &c) {
    if (ks_parse_node_is_struct_kind(arg, KS_RULE_arglist_star)) {
        if (c.star_flags & STAR_FLAG_DOUBLE) {
            compile_syntax_error(comp, arg, KS_ERROR_TEXT("* arg after **"));
            return false;
        }
        if (c.n_positional >= MAX_STAR_ARG_POSITION) {
            compile_syntax_error(comp, arg, KS_ERROR_TEXT("too many args"));
            return false;
        }
        c.star_flags |= STAR_FLAG_SINGLE;
        c.star_args |= ks_uint_t(1) << c.n_positional;
        compile_node(comp, pn_nodes(arg)[0]);
        c.n_positional++;
        return true;
    }
    if (ks_parse_node_is_struct_kind(arg, KS_RULE_arglist_dbl_star)) {
        // A ** mapping travels as a keyword pair with a null key.
        c.star_flags |= STAR_FLAG_DOUBLE;
        ks_emit_bc_load_null(comp->emit);
        compile_node(comp, pn_nodes(arg)[0]);
        c.n_keyword++;
        return true;
    }
    if (ks_parse_node_is_struct_kind(arg, KS_RULE_argument)) {
        return compile_argument(comp, ks_parse_node_to_struct(arg), c);
    }
    if (!check_positional_allowed(comp, arg, c)) {
        return false;
    }
    compile_node(comp, arg);
    c.n_positional++;
    return true;
}

// ---- displays ------------------------------------------------------------------------------------------

// The items of a brace display after the first: a dict's are key: value pairs, a set's
// plain values.
bool compile_brace_tail(compiler_t *comp, ks_parse_node_struct_t *pns, size_t n, ks_parse_node_t *items, bool is_dict) {
    for (size_t i = 0; i < n; i++) {
        bool is_pair = ks_parse_node_is_struct_kind(items[i], KS_RULE_dictorsetmaker_item);
        compile_node(comp, items[i]);
        if (is_dict && !is_pair) {
            compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("expecting key:value for dict"));
            return false;
        }
        if (!is_dict && is_pair) {
            compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("expecting just a value for set"));
            return false;
        }
        if (is_dict) {
            ks_emit_bc_store_map(comp->emit);
        }
    }
    return true;
}

// A dictorsetmaker node: the first item and a list of more items, or a comprehension.
void compile_dictorsetmaker(compiler_t *comp, ks_parse_node_struct_t *pns, bool create_map) {
    emit_t *e = comp->emit;
    bool is_dict = ks_parse_node_is_struct_kind(pns->nodes[0], KS_RULE_dictorsetmaker_item);
    ks_parse_node_struct_t *tail = ks_parse_node_to_struct(pns->nodes[1]);
    if (ks_parse_node_struct_kind(tail) == KS_RULE_comp_for) {
        compile_comprehension(comp, pns, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    ks_parse_node_t *items;
    size_t n = ks_parse_node_extract_list(&tail->nodes[0], KS_RULE_dictorsetmaker_list2, &items);
    if (is_dict && create_map) {
        ks_emit_bc_build(e, 1 + n, KS_EMIT_BUILD_MAP);
    }
    compile_node(comp, pns->nodes[0]);
    if (is_dict) {
        ks_emit_bc_store_map(e);
    }
    if (compile_brace_tail(comp, pns, n, items, is_dict) && !is_dict) {
        ks_emit_bc_build(e, 1 + n, KS_EMIT_BUILD_SET);
    }
}

// `{...}`. Without create_map the dict's items are stored into the mapping already on the
// stack (the OrderedDict form).
void compile_atom_brace_helper(compiler_t *comp, ks_parse_node_struct_t *pns, bool create_map) {
    emit_t *e = comp->emit;
    ks_parse_node_t pn = pns->nodes[0];
    if (ks_parse_node_is_null(pn)) {
        if (create_map) {
            ks_emit_bc_build(e, 0, KS_EMIT_BUILD_MAP);
        }
    } else if (ks_parse_node_is_struct_kind(pn, KS_RULE_dictorsetmaker_item)) {
        if (create_map) {
            ks_emit_bc_build(e, 1, KS_EMIT_BUILD_MAP);
        }
        compile_node(comp, pn);
        ks_emit_bc_store_map(e);
    } else if (ks_parse_node_is_struct_kind(pn, KS_RULE_dictorsetmaker)) {
        compile_dictorsetmaker(comp, ks_parse_node_to_struct(pn), create_map);
    } else {
        compile_node(comp, pn);
        ks_emit_bc_build(e, 1, KS_EMIT_BUILD_SET);
    }
}

// A dict display (no set, no comprehension): what OrderedDict({...}) may fill in order.
bool is_dict_display(ks_parse_node_t pn_brace) {
    if (!ks_parse_node_is_struct_kind(pn_brace, KS_RULE_atom_brace)) {
        return false;
    }
    ks_parse_node_t pn = pn_nodes(pn_brace)[0];
    if (ks_parse_node_is_null(pn) || ks_parse_node_is_struct_kind(pn, KS_RULE_dictorsetmaker_item)) {
        return true;
    }
    return ks_parse_node_is_struct_kind(pn, KS_RULE_dictorsetmaker) &&
           ks_parse_node_is_struct_kind(pn_nodes(pn)[0], KS_RULE_dictorsetmaker_item) &&
           ks_parse_node_is_struct_kind(pn_nodes(pn)[1], KS_RULE_dictorsetmaker_list);
}

// ---- trailers ---------------------------------------------------------------------------------------------

// super() inside a function: super, __class__ (a cell of the class body) and the first
// parameter; super().m(...) loads the method directly. Returns the trailers consumed, or 0
// with an error recorded.
size_t compile_super_call(compiler_t *comp, size_t num_trail, ks_parse_node_struct_t **trail) {
    emit_t *e = comp->emit;
    compile_load_id(comp, KS_QSTR___class__);
    scope_t *scope = comp->scope_cur;
    const id_info_t *self = nullptr;
    for (size_t i = 0; i < scope->id_info_len && self == nullptr; i++) {
        if (scope->id_info[i].flags & ID_FLAG_IS_PARAM) {
            self = &scope->id_info[i];
        }
    }
    if (self == nullptr) {
        compile_syntax_error(comp, ks_parse_node_t(trail[0]), KS_ERROR_TEXT("super() can't find self"));
        return 0;
    }
    compile_load_id(comp, self->qst);
    if (num_trail >= 3 && ks_parse_node_struct_kind(trail[1]) == KS_RULE_trailer_period &&
        ks_parse_node_struct_kind(trail[2]) == KS_RULE_trailer_paren) {
        ks_emit_bc_load_method(e, pn_qstr(trail[1]->nodes[0]), true);
        compile_trailer_paren_helper(comp, trail[2]->nodes[0], true, 0);
        return 3;
    }
    ks_emit_bc_call_function(e, 2, 0, 0);
    return 1;
}

bool is_super_call(compiler_t *comp, ks_parse_node_t atom, ks_parse_node_struct_t *first) {
    return comp->scope_cur->kind == SCOPE_FUNCTION && ks_parse_node_is_id(atom) && pn_qstr(atom) == KS_QSTR_super &&
           ks_parse_node_struct_kind(first) == KS_RULE_trailer_paren && ks_parse_node_is_null(first->nodes[0]);
}

bool is_ordered_dict_call(ks_parse_node_t atom, ks_parse_node_struct_t *first) {
    return ks_parse_node_is_id(atom) && pn_qstr(atom) == KS_QSTR_OrderedDict &&
           ks_parse_node_struct_kind(first) == KS_RULE_trailer_paren && is_dict_display(first->nodes[0]);
}

// The atom, then its trailers (null when there are none): `a.m(...)` becomes a method call.
void compile_atom_and_trailers(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t atom = pns->nodes[0];
    compile_node(comp, atom);
    if (ks_parse_node_is_null(pns->nodes[1])) {
        return;
    }
    size_t num_trail = 1;
    ks_parse_node_struct_t **trail = reinterpret_cast<ks_parse_node_struct_t **>(&pns->nodes[1]);
    if (ks_parse_node_struct_kind(trail[0]) == KS_RULE_atom_expr_trailers) {
        num_trail = ks_parse_node_struct_num_nodes(trail[0]);
        trail = reinterpret_cast<ks_parse_node_struct_t **>(trail[0]->nodes);
    }

    size_t i = 0;
    if (is_super_call(comp, atom, trail[0])) {
        i = compile_super_call(comp, num_trail, trail);
        if (i == 0) {
            return;
        }
    } else if (is_ordered_dict_call(atom, trail[0])) {
        // Called without arguments, then filled item by item so the display's order holds.
        ks_emit_bc_call_function(comp->emit, 0, 0, 0);
        compile_atom_brace_helper(comp, ks_parse_node_to_struct(trail[0]->nodes[0]), false);
        i = 1;
    }
    for (; i < num_trail; i++) {
        if (i + 1 < num_trail && ks_parse_node_struct_kind(trail[i]) == KS_RULE_trailer_period &&
            ks_parse_node_struct_kind(trail[i + 1]) == KS_RULE_trailer_paren) {
            ks_emit_bc_load_method(comp->emit, pn_qstr(trail[i]->nodes[0]), false);
            compile_trailer_paren_helper(comp, trail[i + 1]->nodes[0], true, 0);
            i++;
        } else {
            compile_node(comp, ks_parse_node_t(trail[i]));
        }
    }
}

// ---- slices --------------------------------------------------------------------------------------------------

// The stop and step of a slice whose start is on the stack; subscript_3's child.
void compile_slice_rest(compiler_t *comp, ks_parse_node_t pn) {
    emit_t *e = comp->emit;
    if (ks_parse_node_is_null(pn)) {  // [a:]
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_build(e, 2, KS_EMIT_BUILD_SLICE);
        return;
    }
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_subscript_3c)) {  // [a::c]
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_parse_node_t step = pn_nodes(pn)[0];
        if (ks_parse_node_is_null(step)) {
            ks_emit_bc_build(e, 2, KS_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            ks_emit_bc_build(e, 3, KS_EMIT_BUILD_SLICE);
        }
        return;
    }
    if (ks_parse_node_is_struct_kind(pn, KS_RULE_subscript_3d)) {  // [a:b:c]
        compile_node(comp, pn_nodes(pn)[0]);
        ks_parse_node_t step = pn_nodes(pn_nodes(pn)[1])[0];  // sliceop's child
        if (ks_parse_node_is_null(step)) {
            ks_emit_bc_build(e, 2, KS_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            ks_emit_bc_build(e, 3, KS_EMIT_BUILD_SLICE);
        }
        return;
    }
    compile_node(comp, pn);  // [a:b]
    ks_emit_bc_build(e, 2, KS_EMIT_BUILD_SLICE);
}

}  // namespace

// ---- shared helpers ------------------------------------------------------------------------------------------

void c_if_cond(compiler_t *comp, ks_parse_node_t pn, bool jump_if, size_t label) {
    ks_cstack_check();
    emit_t *e = comp->emit;
    if (ks_parse_node_is_const_false(pn) || ks_parse_node_is_const_true(pn)) {
        if (ks_parse_node_is_const_true(pn) == jump_if) {
            ks_emit_bc_jump(e, label);
        }
        return;
    }
    if (ks_parse_node_is_struct(pn)) {
        ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
        unsigned rule = ks_parse_node_struct_kind(pns);
        size_t n = ks_parse_node_struct_num_nodes(pns);
        if (rule == KS_RULE_or_test || rule == KS_RULE_and_test) {
            // `or` jumping when true (and `and` when false) jumps from any operand; the other
            // sense needs a label past the chain for the early exits.
            if ((rule == KS_RULE_or_test) == jump_if) {
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                size_t l_skip = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, l_skip);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                ks_emit_bc_label_assign(e, l_skip);
            }
            return;
        }
        if (rule == KS_RULE_not_test_2) {
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    ks_emit_bc_pop_jump_if(e, jump_if, label);
}

// The call's area holds the positional values first, then the keyword pairs: a `*x` written
// after keywords is evaluated with the positional arguments, before them.
void compile_trailer_paren_helper(compiler_t *comp, ks_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra) {
    ks_parse_node_t *args;
    size_t n_args = ks_parse_node_extract_list(&pn_arglist, KS_RULE_arglist, &args);
    call_counts_t c = {n_positional_extra, 0, 0, 0};
    for (size_t i = 0; i < n_args; i++) {
        if (is_keyword_arg(args[i])) {
            // Noted for the order checks of the arguments that follow; compiled below.
            c.n_keyword++;
            if (ks_parse_node_is_struct_kind(args[i], KS_RULE_arglist_dbl_star)) {
                c.star_flags |= STAR_FLAG_DOUBLE;
            }
        } else if (!compile_call_arg(comp, args[i], c)) {
            return;
        }
    }
    c.n_keyword = 0;
    c.star_flags &= ~size_t(STAR_FLAG_DOUBLE);
    for (size_t i = 0; i < n_args; i++) {
        if (is_keyword_arg(args[i]) && !compile_call_arg(comp, args[i], c)) {
            return;
        }
    }
    // The call operand holds each count in one byte.
    if (!compile_check_fits(comp, pn_arglist, c.n_positional, KS_BC_MAX_CALL_ARGS) ||
        !compile_check_fits(comp, pn_arglist, c.n_keyword, KS_BC_MAX_CALL_ARGS)) {
        return;
    }
    if (c.star_flags != 0) {
        ks_emit_bc_load_const_small_int(comp->emit, ks_int_t(c.star_args));
    }
    if (is_method_call) {
        ks_emit_bc_call_method(comp->emit, c.n_positional, c.n_keyword, c.star_flags);
    } else {
        ks_emit_bc_call_function(comp->emit, c.n_positional, c.n_keyword, c.star_flags);
    }
}

namespace {

// Declares the target of `:=` in the comprehension `s`, after declaring it in every
// comprehension around `s` up to `owner`, the unit that binds it: each comprehension then
// finds it one level further out.
void declare_namedexpr_target(compiler_t *comp, ks_parse_node_t pn_name, scope_t *s, scope_t *owner,
                              bool owner_global_explicit) {
    if (s->parent != owner) {
        declare_namedexpr_target(comp, pn_name, s->parent, owner, owner_global_explicit);
    }
    qstr target = pn_qstr(pn_name);
    if (owner_global_explicit) {
        scope_find_or_add_id(s, target, ID_INFO_KIND_GLOBAL_EXPLICIT);
        return;
    }
    id_info_t *id = scope_find_or_add_id(s, target, ID_INFO_KIND_UNDECIDED);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = ID_INFO_KIND_UNDECIDED;  // read before: declare it afresh
    }
    scope_t *cur = comp->scope_cur;
    comp->scope_cur = s;
    compile_declare_global_or_nonlocal(comp, pn_name, id, owner->kind == SCOPE_MODULE);
    comp->scope_cur = cur;
}

}  // namespace

// `x := v`. In a comprehension x belongs to the unit around it (around all of them, for a
// comprehension inside a comprehension): it is bound there, and the comprehensions reach
// it as a global (when that unit is the module) or a nonlocal. A class body's
// comprehension has no such unit: names of a class body are no variables of the units
// inside it.
void compile_namedexpr_helper(compiler_t *comp, ks_parse_node_t pn_name, ks_parse_node_t pn_expr) {
    if (!ks_parse_node_is_id(pn_name)) {
        compile_syntax_error(comp, pn_name, KS_ERROR_TEXT("can't assign to expression"));
        return;
    }
    compile_node(comp, pn_expr);
    ks_emit_bc_dup_top(comp->emit);
    qstr target = pn_qstr(pn_name);
    scope_t *scope = comp->scope_cur;
    if (comp->pass == KS_PASS_SCOPE && scope_is_comp_like(scope->kind)) {
        scope_t *owner = scope->parent;
        while (scope_is_comp_like(owner->kind)) {
            owner = owner->parent;
        }
        if (owner->kind == SCOPE_CLASS) {
            compile_syntax_error(comp, pn_name, KS_ERROR_TEXT("no binding for nonlocal found"));
        } else {
            id_info_t *in_owner = scope_note_modification(owner, target);
            declare_namedexpr_target(comp, pn_name, scope, owner, in_owner->kind == ID_INFO_KIND_GLOBAL_EXPLICIT);
        }
    }
    compile_store_id(comp, target);
}

void compile_await(compiler_t *comp) {
    emit_t *e = comp->emit;
    ks_emit_bc_load_method(e, KS_QSTR___await__, false);
    ks_emit_bc_call_method(e, 0, 0, 0);
    ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    ks_emit_bc_yield(e, KS_EMIT_YIELD_FROM);
}

// One `for` level of a comprehension's body: the iterator's four slots are on the stack.
// The element goes into the collection below all the iterators (4 slots a level, plus the
// element itself), or is yielded by a generator expression.
void compile_scope_comp_iter(compiler_t *comp, ks_parse_node_struct_t *pns_comp_for, ks_parse_node_t pn_inner_expr,
                             size_t for_depth) {
    ks_cstack_check();
    emit_t *e = comp->emit;
    size_t l_top = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);
    ks_emit_bc_label_assign(e, l_top);
    ks_emit_bc_for_iter(e, l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);

    ks_parse_node_t pn_iter = pns_comp_for->nodes[2];
    while (ks_parse_node_is_struct_kind(pn_iter, KS_RULE_comp_if)) {
        c_if_cond(comp, pn_nodes(pn_iter)[0], false, l_top);
        pn_iter = pn_nodes(pn_iter)[1];
    }
    if (ks_parse_node_is_null(pn_iter)) {
        compile_node(comp, pn_inner_expr);
        if (comp->scope_cur->kind == SCOPE_GEN_EXPR) {
            ks_emit_bc_yield(e, KS_EMIT_YIELD_VALUE);
            ks_emit_bc_pop_top(e);
        } else {
            ks_emit_bc_store_comp(e, comp->scope_cur->kind, 4 * for_depth + 5);
        }
    } else {
        ks_parse_node_struct_t *inner_for = ks_parse_node_to_struct(pn_iter);
        compile_node(comp, inner_for->nodes[1]);
        ks_emit_bc_get_iter(e, true);
        compile_scope_comp_iter(comp, inner_for, pn_inner_expr, for_depth + 1);
    }
    ks_emit_bc_jump(e, l_top);
    ks_emit_bc_label_assign(e, l_end);
    ks_emit_bc_for_iter_end(e);
}

// ---- the rules ---------------------------------------------------------------------------------------------------

void compile_generic_tuple(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_generic_all_nodes(comp, pns);
    ks_emit_bc_build(comp->emit, ks_parse_node_struct_num_nodes(pns), KS_EMIT_BUILD_TUPLE);
}

void compile_namedexpr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

// x if cond else y
void compile_test_if_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    ks_parse_node_t *cond_else = pn_nodes(pns->nodes[1]);  // test_if_else: condition, else value
    size_t l_fail = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);
    c_if_cond(comp, cond_else[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_jump(e, l_end);
    ks_emit_bc_label_assign(e, l_fail);
    ks_emit_bc_adjust_stack_size(e, -1);  // the first value is not on this path
    compile_node(comp, cond_else[1]);
    ks_emit_bc_label_assign(e, l_end);
}

void compile_or_and_test(compiler_t *comp, ks_parse_node_struct_t *pns) {
    bool cond = ks_parse_node_struct_kind(pns) == KS_RULE_or_test;
    size_t l_end = comp_next_label(comp);
    size_t n = ks_parse_node_struct_num_nodes(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            ks_emit_bc_jump_if_or_pop(comp->emit, cond, l_end);
        }
    }
    ks_emit_bc_label_assign(comp->emit, l_end);
}

void compile_not_test_2(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_unary_op(comp->emit, KS_UNARY_OP_NOT);
}

// The operation of a comparison operator: a token, or a not-in / is / is-not node.
ks_binary_op_t comparison_op(ks_parse_node_t pn_op) {
    if (ks_parse_node_is_token(pn_op)) {
        unsigned tok = unsigned(ks_parse_node_leaf_arg(pn_op));
        if (tok == KS_TOKEN_KW_IN) {
            return KS_BINARY_OP_IN;
        }
        static_assert(KS_TOKEN_OP_NOT_EQUAL - KS_TOKEN_OP_LESS == KS_BINARY_OP_NOT_EQUAL - KS_BINARY_OP_LESS);
        return ks_binary_op_t(KS_BINARY_OP_LESS + (tok - KS_TOKEN_OP_LESS));
    }
    if (ks_parse_node_is_struct_kind(pn_op, KS_RULE_comp_op_not_in)) {
        return KS_BINARY_OP_NOT_IN;
    }
    return ks_parse_node_is_null(pn_nodes(pn_op)[0]) ? KS_BINARY_OP_IS : KS_BINARY_OP_IS_NOT;
}

// a < b < c: each middle operand is kept for the next comparison; a false link leaves the
// chain with its result, dropping the kept operand.
void compile_comparison(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    size_t n = ks_parse_node_struct_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    bool chain = n > 3;
    size_t l_fail = chain ? comp_next_label(comp) : 0;
    for (size_t i = 1; i + 1 < n; i += 2) {
        bool last = i + 2 >= n;
        compile_node(comp, pns->nodes[i + 1]);
        if (!last) {
            ks_emit_bc_dup_top(e);
            ks_emit_bc_rot_three(e);
        }
        ks_emit_bc_binary_op(e, comparison_op(pns->nodes[i]));
        if (!last) {
            ks_emit_bc_jump_if_or_pop(e, false, l_fail);
        }
    }
    if (chain) {
        size_t l_end = comp_next_label(comp);
        ks_emit_bc_jump(e, l_end);
        ks_emit_bc_label_assign(e, l_fail);
        ks_emit_bc_adjust_stack_size(e, 1);
        ks_emit_bc_rot_two(e);
        ks_emit_bc_pop_top(e);
        ks_emit_bc_label_assign(e, l_end);
    }
}

void compile_star_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("*x must be assignment target"));
}

// | ^ & chains: one operation for the whole rule.
void compile_binary_op(compiler_t *comp, ks_parse_node_struct_t *pns) {
    static_assert(KS_RULE_xor_expr - KS_RULE_expr == KS_BINARY_OP_XOR - KS_BINARY_OP_OR);
    static_assert(KS_RULE_and_expr - KS_RULE_expr == KS_BINARY_OP_AND - KS_BINARY_OP_OR);
    ks_binary_op_t op = ks_binary_op_t(KS_BINARY_OP_OR + (ks_parse_node_struct_kind(pns) - KS_RULE_expr));
    size_t n = ks_parse_node_struct_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        ks_emit_bc_binary_op(comp->emit, op);
    }
}

// Shift, arithmetic and term chains: operands with operator tokens between them.
void compile_term(compiler_t *comp, ks_parse_node_struct_t *pns) {
    static_assert(KS_TOKEN_OP_PERCENT - KS_TOKEN_OP_DBL_LESS == KS_BINARY_OP_MODULO - KS_BINARY_OP_LSHIFT);
    size_t n = ks_parse_node_struct_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        unsigned tok = unsigned(ks_parse_node_leaf_arg(pns->nodes[i]));
        ks_emit_bc_binary_op(comp->emit, ks_binary_op_t(KS_BINARY_OP_LSHIFT + (tok - KS_TOKEN_OP_DBL_LESS)));
    }
}

void compile_factor_2(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);
    unsigned tok = unsigned(ks_parse_node_leaf_arg(pns->nodes[0]));
    ks_unary_op_t op = tok == KS_TOKEN_OP_TILDE  ? KS_UNARY_OP_INVERT
                       : tok == KS_TOKEN_OP_PLUS ? KS_UNARY_OP_POSITIVE
                                                 : KS_UNARY_OP_NEGATIVE;
    ks_emit_bc_unary_op(comp->emit, op);
}

void compile_power(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_POWER);
}

void compile_atom_expr_await(compiler_t *comp, ks_parse_node_struct_t *pns) {
    scope_kind_t kind = comp->scope_cur->kind;
    if (kind != SCOPE_FUNCTION && kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("'await' outside function"));
        return;
    }
    compile_atom_and_trailers(comp, pns);
    compile_await(comp);
}

void compile_atom_expr_normal(compiler_t *comp, ks_parse_node_struct_t *pns) { compile_atom_and_trailers(comp, pns); }

void compile_atom_paren(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (ks_parse_node_is_null(pns->nodes[0])) {
        ks_emit_bc_build(comp->emit, 0, KS_EMIT_BUILD_TUPLE);
        return;
    }
    ks_parse_node_struct_t *items = ks_parse_node_to_struct(pns->nodes[0]);  // testlist_comp
    if (testlist_comp_has_comp_for(items)) {
        compile_comprehension(comp, items, SCOPE_GEN_EXPR);
    } else {
        compile_generic_tuple(comp, items);
    }
}

void compile_atom_bracket(compiler_t *comp, ks_parse_node_struct_t *pns) {
    emit_t *e = comp->emit;
    ks_parse_node_t pn = pns->nodes[0];
    if (ks_parse_node_is_null(pn)) {
        ks_emit_bc_build(e, 0, KS_EMIT_BUILD_LIST);
    } else if (ks_parse_node_is_struct_kind(pn, KS_RULE_testlist_comp)) {
        ks_parse_node_struct_t *items = ks_parse_node_to_struct(pn);
        if (testlist_comp_has_comp_for(items)) {
            compile_comprehension(comp, items, SCOPE_LIST_COMP);
        } else {
            compile_generic_all_nodes(comp, items);
            ks_emit_bc_build(e, ks_parse_node_struct_num_nodes(items), KS_EMIT_BUILD_LIST);
        }
    } else {
        compile_node(comp, pn);
        ks_emit_bc_build(e, 1, KS_EMIT_BUILD_LIST);
    }
}

void compile_atom_brace(compiler_t *comp, ks_parse_node_struct_t *pns) { compile_atom_brace_helper(comp, pns, true); }

void compile_trailer_paren(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

void compile_trailer_bracket(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_LOAD);
}

void compile_trailer_period(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_emit_bc_attr(comp->emit, pn_qstr(pns->nodes[0]), KS_EMIT_ATTR_LOAD);
}

// A slice: subscript_2 has its start first, subscript_3 starts at None.
void compile_subscript(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (ks_parse_node_struct_kind(pns) == KS_RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]);
        pns = ks_parse_node_to_struct(pns->nodes[1]);
    } else {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    }
    compile_slice_rest(comp, pns->nodes[0]);
}

// key: value, for STORE_MAP: the value is evaluated before its key.
void compile_dictorsetmaker_item(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);
    compile_node(comp, pns->nodes[0]);
}

void compile_yield_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    scope_t *scope = comp->scope_cur;
    if (scope->kind != SCOPE_FUNCTION && scope->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, ks_parse_node_t(pns), KS_ERROR_TEXT("'yield' outside function"));
        return;
    }
    emit_t *e = comp->emit;
    ks_parse_node_t arg = pns->nodes[0];
    if (ks_parse_node_is_struct_kind(arg, KS_RULE_yield_arg_from)) {
        if (scope->scope_flags & KS_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, arg, KS_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, pn_nodes(arg)[0]);
        ks_emit_bc_get_iter(e, false);
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
        ks_emit_bc_yield(e, KS_EMIT_YIELD_FROM);
        return;
    }
    if (ks_parse_node_is_null(arg)) {
        ks_emit_bc_load_const_tok(e, KS_TOKEN_KW_NONE);
    } else {
        compile_node(comp, arg);
    }
    ks_emit_bc_yield(e, KS_EMIT_YIELD_VALUE);
}

void compile_const_object(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_emit_bc_load_const_obj(comp->emit, ks_parse_node_const_object(pns));
}
