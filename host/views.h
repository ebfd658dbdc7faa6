// The text views of the compiler's first two stages, for the `tokens` and `parse` commands
// (tool_views.cpp) and the tests that compare their output (token_view.cpp, tree_view.cpp).
// They need only the core.
#pragma once

#include <stddef.h>

#include "py/lexer.h"
#include "py/parse.h"
#include "py/print.h"

// The token kind's name without the KS_TOKEN_ prefix ("NAME", "OP_PLUS", ...); "?" for
// numbers that are not kinds.
const char *ks_token_kind_name(unsigned kind);

// The tree under `pn` as indented text, one node a line: structure nodes as their rule name,
// id and source line, leaves as their kind and value. Deep trees raise RuntimeError
// "maximum recursion depth exceeded" rather than overflow the native stack.
void ks_parse_node_print(const ks_print_t *print, ks_parse_node_t pn, size_t indent);

// The lexer's current token as one line: KIND line:column, then its text when it has one.
void ks_token_print(const ks_print_t *print, const ks_lexer_t *lex);
