// `quillon tokens FILE` and `quillon parse FILE`: the token stream and the parse tree of a
// source file, in the text views of host/views.h.
#include "host/tool_main.h"
#include "host/views.h"

#include "py/nlr.h"
#include "py/print.h"

int ks_tool_dump_tokens(int argc, char **argv) {
    if (argc < 2) {
        ks_printf(&tool_print, "usage: tokens FILE\n");
        return 2;
    }
    ks_lexer_t *lex = ks_lexer_new_from_file(qstr_from_str(argv[1]));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        ks_lexer_free(lex);  // closes the file before the error is reported
        nlr_jump(nlr.ret_val);
    }
    for (;;) {
        ks_token_print(&tool_print, lex);
        if (lex->tok_kind == KS_TOKEN_END) {
            break;
        }
        ks_lexer_to_next(lex);
    }
    nlr_pop();
    ks_lexer_free(lex);
    return 0;
}

int ks_tool_dump_parse(int argc, char **argv) {
    if (argc < 2) {
        ks_printf(&tool_print, "usage: parse FILE\n");
        return 2;
    }
    // The parser owns the lexer and frees it on every exit, so nothing is left to close here.
    ks_parse_tree_t tree = ks_parse(ks_lexer_new_from_file(qstr_from_str(argv[1])), KS_PARSE_FILE_INPUT);
    ks_parse_node_print(&tool_print, tree.root, 0);
    ks_parse_tree_clear(&tree);
    return 0;
}
