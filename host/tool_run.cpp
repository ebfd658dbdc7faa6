// `quillon run FILE` and `quillon -c CODE`: compile and run one program as the board runs
// its main program, in a fresh interpreter with the board's default heap and Python stack.
// The exit status is 0 after a normal end and 1 after an uncaught exception, whose
// traceback is printed to the console first.
#include "host/tool_main.h"

#include <string.h>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared/runtime/interrupt_char.h"

// The traceback, or (when printing it raises in turn, say for want of memory) a short
// placeholder, as the board's executor prints.
static void print_exception(ks_obj_t exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_print_exception(&ks_plat_print, exc);
        nlr_pop();
    } else {
        ks_print_str(&ks_plat_print, "<exception str() failed>\n");
    }
}

// Runs what the lexer reads as a module body in the main module's namespace; Ctrl-C on the
// console stops it, as it stops code.py on the board.
static int run_lexer(ks_lexer_t *lex, qstr source_name) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
        ks_obj_t module_fun = ks_compile(&tree, source_name, false);
        ks_hal_set_interrupt_char(0x03);
        ks_call_function_0(module_fun);
        ks_hal_set_interrupt_char(-1);
        nlr_pop();
        return 0;
    }
    ks_hal_set_interrupt_char(-1);
    ks_obj_t exc = ks_obj_t(nlr.ret_val);
    if (ks_obj_exception_match(exc, &ks_type_SystemExit)) {
        return 0;
    }
    print_exception(exc);
    return 1;
}

int tool_run_file(int argc, char **argv) {
    if (argc < 2) {
        ks_print_str(&ks_plat_print, "usage: quillon run FILE.py\n");
        return 2;
    }
    qstr name = qstr_from_str(argv[1]);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_lexer_t *lex = ks_lexer_new_from_file(name);
        ks_store_global(KS_QSTR___file__, KS_OBJ_NEW_QSTR(name));  // as the executor does for code.py
        nlr_pop();
        return run_lexer(lex, name);
    }
    print_exception(ks_obj_t(nlr.ret_val));
    return 1;
}

int tool_run_code(int argc, char **argv) {
    if (argc < 2) {
        ks_print_str(&ks_plat_print, "usage: quillon -c CODE\n");
        return 2;
    }
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, argv[1], strlen(argv[1]), 0);
    return run_lexer(lex, KS_QSTR__lt_stdin_gt_);
}
