// What a completed rule becomes: before a structure node is built from the children on the
// result stack, the parser drops what the compiler does not need (redundant parentheses,
// the helper nodes of tuples) and folds constants, so the tree is smaller and the compiler
// walks less. Each simplification below belongs to one rule; the first that applies decides.
//
// Folding is deliberately narrow: numeric operators on numbers, `not`, the short circuits of
// `and`/`or`, tuples of constants, names bound with const() and number attributes of the
// errno module. A fold that raises (division by zero, an unsupported operand, an overflow)
// or yields a complex number is abandoned and the node is left for run time, where the same
// operation then raises or computes as the program says.
#include "py/malloc.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/objtuple.h"
#include "py/parse_internal.h"
#include "py/runtime.h"

// ---- numbers and operations --------------------------------------------------------------------

// A number leaf or node: a small integer, or a const_object holding an int or a float.
static bool number_of(ks_parse_node_t pn, ks_obj_t *obj) {
    if (ks_parse_node_is_small_int(pn)) {
        *obj = ks_obj_t(pn);
        return true;
    }
    if (!ks_parse_node_is_struct_kind(pn, KS_RULE_const_object)) {
        return false;
    }
    ks_obj_t o = ks_parse_node_const_object(ks_parse_node_to_struct(pn));
    *obj = o;
    return ks_obj_is_int(o) || ks_obj_is_float(o);
}

static bool is_complex(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_complex); }

// The operation's result, or false when it raised or gave a complex number. The handler
// covers one operation only, so nothing the caller keeps is modified under it.
static bool try_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs, ks_obj_t *result) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return false;
    }
    ks_obj_t r = ks_binary_op(op, lhs, rhs);
    nlr_pop();
    *result = r;
    return !is_complex(r);
}

static bool try_unary_op(ks_unary_op_t op, ks_obj_t arg, ks_obj_t *result) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return false;
    }
    ks_obj_t r = ks_unary_op(op, arg);
    nlr_pop();
    *result = r;
    return !is_complex(r);
}

// The child `i` of the `n` on top of the result stack (0 is the first).
static ks_parse_node_t child(const ks_parser_t *parser, size_t n, size_t i) {
    return ks_parser_peek_result(parser, n - 1 - i);
}

// Replaces the `n` children by one folded value.
static void replace_children(ks_parser_t *parser, size_t src_line, size_t n, ks_obj_t value) {
    ks_parse_node_t pn = ks_parser_node_from_obj(parser, src_line, value);
    parser->result_stack_top -= n;
    ks_parser_push_result(parser, pn);
}

// ---- tuples of constants -----------------------------------------------------------------------

static bool all_const(const ks_parser_t *parser, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (!ks_parse_node_is_const(child(parser, n, i))) {
            return false;
        }
    }
    return true;
}

// The `n` constant children become one tuple object. Item nodes carved last give their
// bytes back, so folding `(1.5, 2.5)` leaves only the tuple's node in the chunk.
static void fold_tuple(ks_parser_t *parser, size_t src_line, size_t n) {
    ks_obj_t tuple = ks_obj_new_tuple(n, nullptr);
    ks_obj_tuple_t *t = KS_OBJ_TO_PTR<ks_obj_tuple_t>(tuple);
    for (size_t i = 0; i < n; i++) {
        t->items[i] = ks_parse_node_convert_to_obj(child(parser, n, i));
    }
    for (size_t i = 0; i < n; i++) {
        ks_parser_give_back(parser, ks_parser_pop_result(parser));
    }
    ks_parser_push_result(parser, ks_parser_node_from_obj(parser, src_line, tuple));
}

// Where a list of constants is a tuple value: `x = 1, 2`, `return 1, 'a'`, `d[1, 2]`, `(1, 2)`.
static bool is_tuple_context(const ks_parser_t *parser, unsigned rule_id) {
    switch (rule_id) {
        case KS_RULE_testlist_star_expr:
        case KS_RULE_testlist:
        case KS_RULE_subscriptlist:
            return true;
        case KS_RULE_testlist_comp:
            return ks_parser_peek_rule(parser, 0) == KS_RULE_atom_paren;
        default:
            return false;
    }
}

// ---- the simplifications, one a rule ------------------------------------------------------------

// (x) is x; () and tuples keep the node.
static bool simplify_atom_paren(ks_parser_t *parser) {
    ks_parse_node_t pn = ks_parser_peek_result(parser, 0);
    return pn != KS_PARSE_NODE_NULL && !ks_parse_node_is_struct_kind(pn, KS_RULE_testlist_comp);
}

// testlist_comp has two children here: the first item and what followed it.
static bool simplify_testlist_comp(ks_parser_t *parser, size_t src_line, size_t *num_args) {
    ks_parse_node_t rest = ks_parser_peek_result(parser, 0);
    if (ks_parse_node_is_struct_kind(rest, KS_RULE_testlist_comp_3b)) {
        ks_parser_pop_result(parser);  // (x,): the comma node goes, one item stays
        *num_args = 1;
        return false;
    }
    if (ks_parse_node_is_struct_kind(rest, KS_RULE_testlist_comp_3c)) {
        // It holds every item already; below it lies its copy in the first item's place.
        ks_parser_pop_result(parser);
        ks_parser_pop_result(parser);
        ks_parse_node_struct_t *pns = ks_parse_node_to_struct(rest);
        pns->kind_num_nodes = uint32_t(KS_RULE_testlist_comp | (ks_parse_node_struct_num_nodes(pns) << 8));
        pns->source_line = uint32_t(src_line);
        ks_parser_push_result(parser, rest);
        return true;
    }
    return false;
}

// The items after the first comma, plus the first item that lies just below them. Inside
// (..) with only constants they are the tuple itself, and the pending frames of
// testlist_comp_3b and testlist_comp are dropped so that the tuple is the parentheses'
// content. Otherwise the node is pushed twice, so that testlist_comp still finds two children.
static void build_testlist_comp_3c(ks_parser_t *parser, size_t src_line, size_t num_args) {
    size_t n = num_args + 1;
    if (ks_parser_peek_rule(parser, 0) == KS_RULE_testlist_comp_3b &&
        ks_parser_peek_rule(parser, 1) == KS_RULE_testlist_comp && ks_parser_peek_rule(parser, 2) == KS_RULE_atom_paren &&
        all_const(parser, n)) {
        fold_tuple(parser, src_line, n);
        ks_parser_drop_rules(parser, 2);
        return;
    }
    ks_parser_build_struct(parser, src_line, KS_RULE_testlist_comp_3c, n);
    ks_parser_push_result(parser, ks_parser_peek_result(parser, 0));
}

// `or` stops at a true constant and skips false ones; `and` the other way round. The last
// operand always stays.
static bool fold_or_and(ks_parser_t *parser, unsigned rule_id, size_t *num_args) {
    bool is_or = rule_id == KS_RULE_or_test;
    size_t n = *num_args;
    size_t base = parser->result_stack_top - n;
    size_t out = base;
    for (size_t i = 0; i < n; i++) {
        ks_parse_node_t pn = parser->result_stack[base + i];
        bool last = i + 1 == n;
        if (!last && (is_or ? ks_parse_node_is_const_false(pn) : ks_parse_node_is_const_true(pn))) {
            continue;
        }
        parser->result_stack[out++] = pn;
        if (is_or ? ks_parse_node_is_const_true(pn) : ks_parse_node_is_const_false(pn)) {
            break;
        }
    }
    parser->result_stack_top = out;
    *num_args = out - base;
    return *num_args == 1;
}

// not <constant> is the token True or False.
static bool fold_not(ks_parser_t *parser) {
    ks_parse_node_t pn = ks_parser_peek_result(parser, 0);
    if (!ks_parse_node_is_const(pn)) {
        return false;
    }
    unsigned tok = ks_parse_node_is_const_true(pn) ? KS_TOKEN_KW_FALSE : KS_TOKEN_KW_TRUE;
    ks_parser_pop_result(parser);
    ks_parser_push_result(parser, ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, tok));
    return true;
}

// NAME = const(value): the name is bound at compile time. A name starting with _ exists only
// in this parse (the statement vanishes); any other is also assigned as usual.
static bool fold_const_assign(ks_parser_t *parser) {
    ks_parse_node_t target = ks_parser_peek_result(parser, 1);
    ks_parse_node_t rhs = ks_parser_peek_result(parser, 0);
    if (!ks_parse_node_is_id(target) || !ks_parse_node_is_struct_kind(rhs, KS_RULE_atom_expr_normal)) {
        return false;
    }
    const ks_parse_node_struct_t *call = ks_parse_node_to_struct(rhs);
    if (call->nodes[0] != ks_parse_node_new_leaf(KS_PARSE_NODE_ID, KS_QSTR_const) ||
        !ks_parse_node_is_struct_kind(call->nodes[1], KS_RULE_trailer_paren)) {
        return false;
    }
    ks_parse_node_t value = ks_parse_node_to_struct(call->nodes[1])->nodes[0];
    if (!ks_parse_node_is_const(value)) {
        ks_parser_raise_at(parser, &ks_type_SyntaxError, KS_ERROR_TEXT("not a constant"), call->source_line);
    }
    qstr name = ks_parse_node_leaf_arg(target);
    ks_map_lookup(&parser->consts, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        ks_parse_node_convert_to_obj(value);
    if (qstr_str(name)[0] == '_') {
        ks_parser_pop_result(parser);
        ks_parser_pop_result(parser);
        ks_parser_build_struct(parser, call->source_line, KS_RULE_pass_stmt, 0);
        return true;
    }
    parser->result_stack[parser->result_stack_top - 1] = value;
    return false;
}

// expr, xor_expr, and_expr, power: number op number op ... with one operator for the rule.
static bool fold_same_op(ks_parser_t *parser, size_t src_line, ks_binary_op_t op, size_t n) {
    ks_obj_t acc, rhs;
    for (size_t i = 0; i < n; i++) {
        if (!number_of(child(parser, n, i), &rhs)) {
            return false;
        }
    }
    number_of(child(parser, n, 0), &acc);
    for (size_t i = 1; i < n; i++) {
        number_of(child(parser, n, i), &rhs);
        if (!try_binary_op(op, acc, rhs, &acc)) {
            return false;
        }
    }
    replace_children(parser, src_line, n, acc);
    return true;
}

// The operator tokens OP_PIPE..OP_DBL_STAR are in the order of KS_BINARY_OP_OR..POWER.
static ks_binary_op_t binary_op_of_token(ks_parse_node_t pn) {
    return ks_binary_op_t(ks_parse_node_leaf_arg(pn) - KS_TOKEN_OP_PIPE + KS_BINARY_OP_OR);
}
static_assert(KS_TOKEN_OP_DBL_STAR - KS_TOKEN_OP_PIPE == KS_BINARY_OP_POWER - KS_BINARY_OP_OR);

// shift_expr, arith_expr, term: number, operator token, number, ...
static bool fold_mixed_ops(ks_parser_t *parser, size_t src_line, size_t n) {
    ks_obj_t acc, rhs;
    for (size_t i = 0; i < n; i += 2) {
        if (!number_of(child(parser, n, i), &rhs)) {
            return false;
        }
    }
    number_of(child(parser, n, 0), &acc);
    for (size_t i = 1; i + 1 < n; i += 2) {
        number_of(child(parser, n, i + 1), &rhs);
        if (!try_binary_op(binary_op_of_token(child(parser, n, i)), acc, rhs, &acc)) {
            return false;
        }
    }
    replace_children(parser, src_line, n, acc);
    return true;
}

// + - ~ on a number; ~ only on an int.
static bool fold_unary(ks_parser_t *parser, size_t src_line) {
    ks_obj_t operand, result;
    if (!number_of(ks_parser_peek_result(parser, 0), &operand)) {
        return false;
    }
    ks_unary_op_t op;
    switch (ks_parse_node_leaf_arg(ks_parser_peek_result(parser, 1))) {
        case KS_TOKEN_OP_PLUS: op = KS_UNARY_OP_POSITIVE; break;
        case KS_TOKEN_OP_MINUS: op = KS_UNARY_OP_NEGATIVE; break;
        default:
            if (!ks_obj_is_int(operand)) {
                return false;
            }
            op = KS_UNARY_OP_INVERT;
            break;
    }
    if (!try_unary_op(op, operand, &result)) {
        return false;
    }
    replace_children(parser, src_line, 2, result);
    return true;
}

// Modules whose number attributes are compile-time constants.
extern const ks_obj_dict_t ks_module_errno_globals;

struct const_module_t {
    qstr name;
    const ks_obj_dict_t *globals;
};

static const ks_obj_dict_t *const_module_globals(qstr name) {
    const const_module_t modules[] = {
        {KS_QSTR_errno, &ks_module_errno_globals},
    };
    for (const const_module_t &m : modules) {
        if (m.name == name) {
            return m.globals;
        }
    }
    return nullptr;
}

// X.Y where X is such a module and Y one of its numbers: the number itself.
static bool fold_module_const(ks_parser_t *parser, size_t src_line, size_t n) {
    if (n != 2) {
        return false;
    }
    ks_parse_node_t module = child(parser, n, 0);
    ks_parse_node_t trailer = child(parser, n, 1);
    if (!ks_parse_node_is_id(module) || !ks_parse_node_is_struct_kind(trailer, KS_RULE_trailer_period)) {
        return false;
    }
    const ks_obj_dict_t *globals = const_module_globals(ks_parse_node_leaf_arg(module));
    if (globals == nullptr) {
        return false;
    }
    ks_parse_node_t attr = ks_parse_node_to_struct(trailer)->nodes[0];
    ks_map_elem_t *elem = ks_map_lookup(const_cast<ks_map_t *>(&globals->map),
                                        KS_OBJ_NEW_QSTR(ks_parse_node_leaf_arg(attr)), KS_MAP_LOOKUP);
    if (elem == nullptr || !(ks_obj_is_int(elem->value) || ks_obj_is_float(elem->value))) {
        return false;
    }
    replace_children(parser, src_line, n, elem->value);
    return true;
}

// Runs the simplification of `rule_id`: true when it has pushed the rule's result itself;
// otherwise the children (perhaps fewer of them, in *num_args) still await their node.
static bool simplify(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t *num_args) {
    switch (rule_id) {
        case KS_RULE_atom_paren: return simplify_atom_paren(parser);
        case KS_RULE_testlist_comp: return simplify_testlist_comp(parser, src_line, num_args);
        case KS_RULE_testlist_comp_3c: build_testlist_comp_3c(parser, src_line, *num_args); return true;
        case KS_RULE_or_test:
        case KS_RULE_and_test: return fold_or_and(parser, rule_id, num_args);
        case KS_RULE_not_test_2: return fold_not(parser);
        case KS_RULE_expr_stmt: return fold_const_assign(parser);
        case KS_RULE_expr: return fold_same_op(parser, src_line, KS_BINARY_OP_OR, *num_args);
        case KS_RULE_xor_expr: return fold_same_op(parser, src_line, KS_BINARY_OP_XOR, *num_args);
        case KS_RULE_and_expr: return fold_same_op(parser, src_line, KS_BINARY_OP_AND, *num_args);
        case KS_RULE_power: return fold_same_op(parser, src_line, KS_BINARY_OP_POWER, *num_args);
        case KS_RULE_shift_expr:
        case KS_RULE_arith_expr:
        case KS_RULE_term: return fold_mixed_ops(parser, src_line, *num_args);
        case KS_RULE_factor_2: return fold_unary(parser, src_line);
        case KS_RULE_atom_expr_normal: return fold_module_const(parser, src_line, *num_args);
        default: return false;
    }
}

void ks_parser_push_rule_node(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t num_args) {
    if (simplify(parser, src_line, rule_id, &num_args)) {
        return;
    }
    if (is_tuple_context(parser, rule_id) && all_const(parser, num_args)) {
        fold_tuple(parser, src_line, num_args);
        return;
    }
    ks_parser_build_struct(parser, src_line, rule_id, num_args);
}
