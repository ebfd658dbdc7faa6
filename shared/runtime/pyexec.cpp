// The executor and the prompts.
//
// Every prompt loop reads its input under an exception handler: an exception raised while
// waiting (a background task, a keyboard interrupt that arrived late, no memory for a huge
// block) is reported and the prompt goes on; nothing here lets a jump go unhandled, which
// would reset the board. Likewise printing the traceback runs under a handler, so an
// exception whose str() raises prints a placeholder instead.
//
// Raw prompt framing: "OK" when a block is taken, then the output, 0x04, the error text
// (if any) and 0x04 again, then ">" for the next block. Raw paste adds flow control: the
// board grants the host a window of 128 bytes at the start and one more window (0x01)
// after every 128 bytes it has read.
#include "shared/runtime/pyexec.h"

#include <string.h>

#include "main.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/modbuiltins.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/repl.h"
#include "shared/runtime/sys_stdio.h"
#include "supervisor/shared/serial.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

enum : int {
    CHAR_CTRL_A = 1,
    CHAR_CTRL_B = 2,
    CHAR_CTRL_C = 3,
    CHAR_CTRL_D = 4,
    CHAR_CTRL_E = 5,
};

static constexpr int RESULT_EXCEPTION = 1;
static constexpr int RESULT_KEYBOARD_INTERRUPT = 130;

static void write_str(const char *s) { ks_hal_stdout_tx_str(s); }
static void write_eot(void) { ks_hal_stdout_tx_strn("\x04", 1); }

// ---- the executor ----------------------------------------------------------------------------------------

static ks_lexer_t *make_lexer(const void *source, unsigned exec_flags) {
    if (exec_flags & EXEC_FROM_BUFFER) {
        const vstr_t *v = static_cast<const vstr_t *>(source);
        return ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, v->buf, v->len, 0);
    }
    if (exec_flags & EXEC_FROM_READER) {
        return ks_lexer_new(KS_QSTR__lt_stdin_gt_, *static_cast<const ks_reader_t *>(source));
    }
    return ks_lexer_new_from_file(qstr_from_str(static_cast<const char *>(source)));
}

// Prints exc's traceback and message; an exception while printing (a failing __str__, no
// memory) ends the text with a placeholder.
static void print_exception_protected(ks_obj_t exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_print_exception(&ks_plat_print, exc);
        nlr_pop();
    } else {
        ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        serial_write_compressed(KS_ERROR_TEXT("<exception str() failed>\n"));
    }
}

// SystemExit's value as the exit status: None 0, an integer its low 8 bits (so that no
// value can look like another result bit), anything else is printed and gives 1.
static int exit_status(ks_obj_t exc) {
    ks_obj_t value = ks_obj_exception_get_value(exc);
    if (value == ks_const_none) {
        return 0;
    }
    if (ks_obj_is_int(value)) {
        return int(ks_obj_get_int_truncated(value) & 0xFF);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_print_helper(&ks_plat_print, value, PRINT_STR);
        ks_print_str(&ks_plat_print, "\n");
        nlr_pop();
    } else {
        serial_write_compressed(KS_ERROR_TEXT("<exception str() failed>\n"));
    }
    return 1;
}

static int result_of_exception(ks_obj_t exc) {
    if (ks_obj_exception_match(exc, &ks_type_SystemExit)) {
        return PYEXEC_EXIT_REQUESTED | exit_status(exc);
    }
    if (exc == KS_STATE_VM(ks_reload_exception)) {
        return PYEXEC_RELOAD_REQUESTED;
    }
    print_exception_protected(exc);
    return ks_obj_exception_match(exc, &ks_type_KeyboardInterrupt) ? RESULT_KEYBOARD_INTERRUPT : RESULT_EXCEPTION;
}

static void store_result(pyexec_result_t *result, int ret, ks_obj_t exc) {
    result->return_code = ret;
    if (ret == 0) {
        return;
    }
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = 0;
    size_t n;
    size_t *values;
    ks_obj_exception_get_traceback(exc, &n, &values);
    if (n >= 3) {
        result->exception_line = int(values[1]);
        strncpy(result->exception_filename, qstr_str(qstr(values[0])), sizeof(result->exception_filename) - 1);
        result->exception_filename[sizeof(result->exception_filename) - 1] = 0;
    }
}

// Compiles and runs the source; the exception that ended it, or null after a normal end.
static ks_obj_t compile_and_run(const void *source, ks_parse_input_kind_t input_kind, unsigned exec_flags) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        ks_hal_set_interrupt_char(-1);
        return ks_obj_t(nlr.ret_val);
    }
    ks_lexer_t *lex = make_lexer(source, exec_flags);
    qstr source_name = lex->source_name;
    if (input_kind == KS_PARSE_FILE_INPUT) {
        ks_store_global(KS_QSTR___file__, KS_OBJ_NEW_QSTR(source_name));
    }
    ks_parse_tree_t tree = ks_parse(lex, input_kind);
    ks_obj_t module_fun = ks_compile(&tree, source_name, (exec_flags & EXEC_REPL_MODE) != 0);
    if (input_kind == KS_PARSE_FILE_INPUT) {
        gc_collect();
    }
    ks_hal_set_interrupt_char(CHAR_CTRL_C);
    ks_call_function_0(module_fun);
    ks_hal_set_interrupt_char(-1);
    // An interrupt that arrived at the very end counts as raised by the code.
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    nlr_pop();
    return KS_OBJ_NULL;
}

int parse_compile_execute(const void *source, ks_parse_input_kind_t input_kind, unsigned exec_flags,
                          pyexec_result_t *result) {
    ks_obj_t exc = compile_and_run(source, input_kind, exec_flags);
    int ret = 0;
    if (exc != KS_OBJ_NULL) {
        ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        if (exec_flags & EXEC_FROM_READER) {
            const ks_reader_t *reader = static_cast<const ks_reader_t *>(source);
            reader->close(reader->data);
        }
    }
    if (exec_flags & EXEC_ECHO_EOT) {
        write_eot();  // the end of the output
    }
    if (exc != KS_OBJ_NULL) {
        ret = result_of_exception(exc);
    }
    if (result != nullptr) {
        store_result(result, ret, exc);
    }
    if (exec_flags & EXEC_ECHO_EOT) {
        write_eot();  // the end of the error text
    }
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, KS_PARSE_FILE_INPUT, EXEC_FROM_FILE, result);
}

// ---- input under a handler ---------------------------------------------------------------------------------

// An exception that escapes while the prompt waits for input (from a background task):
// dropped from the pending slot, printed, and the prompt goes on.
static void report_input_exception(ks_obj_t exc) {
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    write_str("\r\n");
    print_exception_protected(exc);
}

// readline under a handler: after an exception the line is taken as it stands (0).
static int readline_protected(vstr_t *line, const char *prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int ret = readline(line, prompt);
        nlr_pop();
        return ret;
    }
    report_input_exception(ks_obj_t(nlr.ret_val));
    return 0;
}

// ---- the friendly prompt -------------------------------------------------------------------------------------

static bool leaves_prompt(int ret) { return (ret & (PYEXEC_EXIT_REQUESTED | PYEXEC_RELOAD_REQUESTED)) != 0; }

static void print_banner(void) {
    write_str("\r\n");
    write_str(QLN_BANNER);
    write_str("\r\n");
}

// Paste mode: raw bytes until Ctrl-D, echoed, no editing. False when cancelled (Ctrl-C or
// an exception while reading).
static bool read_paste(vstr_t *line) {
    serial_write_compressed(KS_ERROR_TEXT("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "));
    vstr_reset(line);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        report_input_exception(ks_obj_t(nlr.ret_val));
        return false;
    }
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            nlr_pop();
            write_str("\r\n");
            return false;
        }
        if (c == CHAR_CTRL_D) {
            nlr_pop();
            write_str("\r\n");
            return true;
        }
        vstr_add_byte(line, uint8_t(c));
        if (c == '\r') {
            write_str("\r\n=== ");
        } else {
            char ch = char(c);
            ks_hal_stdout_tx_strn(&ch, 1);
        }
    }
}

// More lines while the statement needs them: false when Ctrl-C abandoned it.
static bool read_continuation(vstr_t *line) {
    while (ks_repl_continue_with_input(vstr_null_terminated_str(line))) {
        vstr_add_byte(line, '\n');
        int ret = readline_protected(line, "... ");
        if (ret == CHAR_CTRL_C) {
            write_str("\r\n");
            return false;
        }
        if (ret == CHAR_CTRL_D) {
            break;  // Ctrl-D on an empty continuation line ends the statement now
        }
    }
    return true;
}

enum friendly_step_t { STEP_NEXT_LINE, STEP_RUN, STEP_BANNER, STEP_LEAVE };

// The keys that act on an empty line; STEP_LEAVE sets *ret.
static friendly_step_t friendly_key(int key, vstr_t *line, int *ret) {
    switch (key) {
        case CHAR_CTRL_A:
            write_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            *ret = 0;
            return STEP_LEAVE;
        case CHAR_CTRL_B: write_str("\r\n"); return STEP_BANNER;
        case CHAR_CTRL_C: write_str("\r\n"); return STEP_NEXT_LINE;
        case CHAR_CTRL_D:
            write_str("\r\n");
            *ret = PYEXEC_EXIT_REQUESTED;
            return STEP_LEAVE;
        case CHAR_CTRL_E:
            if (!read_paste(line)) {
                return STEP_NEXT_LINE;
            }
            *ret = parse_compile_execute(line, KS_PARSE_FILE_INPUT, EXEC_REPL_MODE | EXEC_FROM_BUFFER, nullptr);
            return leaves_prompt(*ret) ? STEP_LEAVE : STEP_NEXT_LINE;
        default:
            if (line->len == 0 || !read_continuation(line)) {
                return STEP_NEXT_LINE;
            }
            return STEP_RUN;
    }
}

int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    print_banner();
    for (;;) {
        KS_STATE_THREAD(gc_lock_depth) = 0;
        vstr_reset(&line);
        int ret = 0;
        friendly_step_t step = friendly_key(readline_protected(&line, ">>> "), &line, &ret);
        if (step == STEP_BANNER) {
            print_banner();
        } else if (step == STEP_RUN) {
            ret = parse_compile_execute(&line, KS_PARSE_SINGLE_INPUT, EXEC_REPL_MODE | EXEC_FROM_BUFFER, nullptr);
            if (leaves_prompt(ret)) {
                step = STEP_LEAVE;
            }
        }
        if (step == STEP_LEAVE) {
            vstr_clear(&line);
            return ret;
        }
    }
}

// ---- the raw prompt and raw paste -----------------------------------------------------------------------------

struct raw_paste_reader_t {
    uint8_t eof;
    uint16_t window_max;
    uint16_t window_remain;
};

static raw_paste_reader_t raw_paste;

static uint32_t ks_reader_stdin_readbyte(void *data) {
    raw_paste_reader_t *r = static_cast<raw_paste_reader_t *>(data);
    if (r->eof) {
        return KS_READER_EOF;
    }
    int c = ks_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
        r->eof = true;
        write_eot();
        if (c == CHAR_CTRL_C) {
            ks_obj_t kbd = KS_STATE_VM(ks_kbd_exception);
            ks_obj_exception_clear_traceback(kbd);
            ks_raise_o(kbd);
        }
        return KS_READER_EOF;
    }
    if (--r->window_remain == 0) {
        ks_hal_stdout_tx_strn("\x01", 1);  // the host may send another window
        r->window_remain = r->window_max;
    }
    return uint32_t(c);
}

// Ending early (an error): the host is told with 0x04 and the rest of its block is drained.
static void ks_reader_stdin_close(void *data) {
    raw_paste_reader_t *r = static_cast<raw_paste_reader_t *>(data);
    if (r->eof) {
        return;
    }
    r->eof = true;
    write_eot();
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
            return;
        }
    }
}

static int run_raw_paste(void) {
    ks_hal_stdout_tx_strn("R\x01\x80\x00\x01", 5);
    raw_paste = {false, 128, 128};
    ks_reader_t reader = {&raw_paste, ks_reader_stdin_readbyte, ks_reader_stdin_close};
    return parse_compile_execute(&reader, KS_PARSE_FILE_INPUT, EXEC_ECHO_EOT | EXEC_FROM_READER, nullptr);
}

enum raw_step_t { RAW_RUN, RAW_PROMPT, RAW_BANNER, RAW_LEAVE };

// After an exception while a block came in, the rest of the block is dropped up to its
// Ctrl-D, and the error is answered in the block's framing.
static raw_step_t raw_answer_error(ks_obj_t exc, vstr_t *line) {
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    vstr_clear(line);  // give back what a huge block took
    vstr_init(line, 32);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        while (ks_hal_stdin_rx_chr() != CHAR_CTRL_D) {
        }
        nlr_pop();
    }
    write_str("OK");
    write_eot();
    print_exception_protected(exc);
    write_eot();
    return RAW_PROMPT;
}

// Collects one block into line; RAW_LEAVE sets *ret.
static raw_step_t raw_read_block(vstr_t *line, int *ret) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return raw_answer_error(ks_obj_t(nlr.ret_val), line);
    }
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_A) {
            nlr_pop();
            if (line->len == 2 && line->buf[0] == CHAR_CTRL_E) {
                if (line->buf[1] == 'A') {
                    *ret = run_raw_paste();
                    return leaves_prompt(*ret) ? RAW_LEAVE : RAW_PROMPT;
                }
                ks_hal_stdout_tx_strn("R\x00", 2);  // raw paste not offered
                return RAW_PROMPT;
            }
            return RAW_BANNER;
        }
        if (c == CHAR_CTRL_B) {
            nlr_pop();
            write_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
            *ret = 0;
            return RAW_LEAVE;
        }
        if (c == CHAR_CTRL_C) {
            vstr_reset(line);
        } else if (c == CHAR_CTRL_D) {
            nlr_pop();
            return RAW_RUN;
        } else {
            vstr_add_byte(line, uint8_t(c));
        }
    }
}

int pyexec_raw_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    serial_write_compressed(KS_ERROR_TEXT("raw REPL; CTRL-B to exit\r\n"));
    for (;;) {
        vstr_reset(&line);
        write_str(">");
        int ret = 0;
        raw_step_t step = raw_read_block(&line, &ret);
        if (step == RAW_BANNER) {
            serial_write_compressed(KS_ERROR_TEXT("raw REPL; CTRL-B to exit\r\n"));
            continue;
        }
        if (step == RAW_RUN) {
            write_str("OK");
            if (line.len == 0) {
                write_str("\r\n");
                ret = PYEXEC_EXIT_REQUESTED;
                step = RAW_LEAVE;
            } else {
                ret = parse_compile_execute(&line, KS_PARSE_FILE_INPUT, EXEC_ECHO_EOT | EXEC_FROM_BUFFER, nullptr);
                if (leaves_prompt(ret)) {
                    step = RAW_LEAVE;
                }
            }
        }
        if (step == RAW_LEAVE) {
            vstr_clear(&line);
            return ret;
        }
    }
}
