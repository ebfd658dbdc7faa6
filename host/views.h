// The simulator's text views of the compiler's first two stages, for the `tokens` and
// `parse` commands and the tests that compare their output (token_view.cpp, tree_view.cpp).
#pragma once

#include <stddef.h>

#include "py/parse.h"
#include "py/print.h"

// The token kind's name without the KS_TOKEN_ prefix ("NAME", "OP_PLUS", ...); "?" for
// numbers that are not kinds.
const char *ks_token_kind_name(unsigned kind);

// The tree under `pn` as indented text, one node a line: structure nodes as their rule name,
// id and source line, leaves as their kind and value. Deep trees raise RuntimeError
// "maximum recursion depth exceeded" rather than overflow the native stack.
void ks_parse_node_print(const ks_print_t *print, ks_parse_node_t pn, size_t indent);

// Command-line tools: print the tokens, or the parse tree (file input), of the file argv[1].
int ks_tool_dump_tokens(int argc, char **argv);
int ks_tool_dump_parse(int argc, char **argv);
