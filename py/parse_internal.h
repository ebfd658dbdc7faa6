// The parser's working state, shared by the parse loop (parse.cpp) and the node builder with
// its simplifications and constant folding (parse_fold.cpp). Nothing outside these two
// files includes it.
//
// Both stacks and the node chunks live on the collected heap; the parser record itself is a
// local of ks_parse, so the collector finds them through the native stack. Structure nodes
// never move once carved (chunks only grow in place), so the result stack may hold
// pointers to them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/lexer.h"
#include "py/map.h"
#include "py/parse.h"

// A frame of the rule stack: the rule being matched and where it stands.
struct ks_rule_stack_t {
    size_t src_line_and_rule;  // source line in bits 0-23, rule id in bits 24-31
    size_t arg_i;              // index of the rule's next argument
};

struct ks_parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    ks_rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    ks_parse_node_t *result_stack;

    ks_lexer_t *lexer;
    ks_parse_tree_t tree;        // finished chunks gather in tree.chunk
    ks_parse_chunk_t *cur_chunk; // the chunk being carved, or null
    ks_map_t consts;             // names bound by const(): qstr word -> constant object
    ks_parse_input_kind_t input_kind;
};

constexpr size_t KS_PARSE_SRC_LINE_MASK = 0xFFFFFF;

inline unsigned ks_parser_frame_rule(const ks_rule_stack_t *frame) { return unsigned(frame->src_line_and_rule >> 24); }

// ---- parse.cpp: stacks, nodes and errors ---------------------------------------------------------
void ks_parser_push_result(ks_parser_t *parser, ks_parse_node_t pn);
ks_parse_node_t ks_parser_pop_result(ks_parser_t *parser);
// The node `pos` places below the top of the result stack (0 is the top).
inline ks_parse_node_t ks_parser_peek_result(const ks_parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}
// The rule of the frame `pos` places below the top of the rule stack, or KS_RULE_NUMBER_OF
// when the stack is not that deep.
unsigned ks_parser_peek_rule(const ks_parser_t *parser, size_t pos);
// Pops the top `n` frames of the rule stack.
void ks_parser_drop_rules(ks_parser_t *parser, size_t n);

// A structure node of `rule_id` with `num_nodes` children taken from the top of the result
// stack (the top is the last child), pushed in their place.
void ks_parser_build_struct(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t num_nodes);
// A small-integer leaf for a small integer, otherwise a const_object node holding `obj`.
ks_parse_node_t ks_parser_node_from_obj(ks_parser_t *parser, size_t src_line, ks_obj_t obj);
// Hands a structure node's bytes back when it is the last thing carved from the current chunk.
void ks_parser_give_back(ks_parser_t *parser, ks_parse_node_t pn);

// SyntaxError `msg` with one traceback entry: the source name and `line`.
[[noreturn]] void ks_parser_raise_at(ks_parser_t *parser, const ks_obj_type_t *type, ks_rom_error_text_t msg,
                                     size_t line);

// ---- parse_fold.cpp: building nodes ------------------------------------------------------------------
// The node of a completed rule over its `num_args` children on the result stack, after the
// simplifications and folds that apply to that rule; the result replaces the children.
void ks_parser_push_rule_node(ks_parser_t *parser, size_t src_line, unsigned rule_id, size_t num_args);
