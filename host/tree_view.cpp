// The debugging view of parse trees: the tree as indented text, and the simulator's
// `parse FILE` command that prints the tree of a source file. Tests compare this text, so
// its form is fixed: two spaces of indent a level, one node a line,
//
//   <rule>(<id>) line <n>                 a structure node, its children below it
//   const_object(58) line <n> <repr>      a folded or literal constant object
//   int <value> | id <name> | str <repr> | tok <kind> | NULL
//
// Printing recurses once a tree level and checks the native stack on each, so a tree too
// deep to print raises RuntimeError instead of overflowing.
#include "py/nlr.h"
#include "py/parse.h"
#include "py/print.h"
#include "host/views.h"
#include "py/stackctrl.h"


#define KS_GRAMMAR_RULE_NAME(name, kind, flags, ...) #name,
static const char *const rule_names[] = {KS_GRAMMAR(KS_GRAMMAR_RULE_NAME)};
#undef KS_GRAMMAR_RULE_NAME
static_assert(sizeof(rule_names) / sizeof(rule_names[0]) == KS_RULE_NUMBER_OF);

const char *ks_rule_name(unsigned rule_id) { return rule_id < KS_RULE_NUMBER_OF ? rule_names[rule_id] : "?"; }

static void print_leaf(const ks_print_t *print, ks_parse_node_t pn) {
    if (ks_parse_node_is_null(pn)) {
        ks_print_str(print, "NULL");
    } else if (ks_parse_node_is_small_int(pn)) {
        ks_printf(print, "int %d", int(ks_parse_node_leaf_small_int(pn)));
    } else if (ks_parse_node_is_id(pn)) {
        ks_printf(print, "id %q", unsigned(ks_parse_node_leaf_arg(pn)));
    } else if (ks_parse_node_is_string(pn)) {
        ks_print_str(print, "str ");
        ks_obj_print_helper(print, KS_OBJ_NEW_QSTR(ks_parse_node_leaf_arg(pn)), PRINT_REPR);
    } else {
        ks_printf(print, "tok %s", ks_token_kind_name(unsigned(ks_parse_node_leaf_arg(pn))));
    }
}

void ks_parse_node_print(const ks_print_t *print, ks_parse_node_t pn, size_t indent) {
    ks_cstack_check();
    for (size_t i = 0; i < indent; i++) {
        ks_print_str(print, "  ");
    }
    if (!ks_parse_node_is_struct(pn)) {
        print_leaf(print, pn);
        ks_print_str(print, "\n");
        return;
    }
    const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    unsigned rule_id = ks_parse_node_struct_kind(pns);
    ks_printf(print, "%s(%u) line %u", ks_rule_name(rule_id), rule_id, unsigned(pns->source_line));
    if (rule_id == KS_RULE_const_object) {
        ks_print_str(print, " ");
        ks_obj_print_helper(print, ks_parse_node_const_object(pns), PRINT_REPR);
        ks_print_str(print, "\n");
        return;
    }
    ks_print_str(print, "\n");
    for (size_t i = 0; i < ks_parse_node_struct_num_nodes(pns); i++) {
        ks_parse_node_print(print, pns->nodes[i], indent + 1);
    }
}
