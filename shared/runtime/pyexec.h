// The executor and the two prompts. parse_compile_execute compiles and runs every piece of
// source text the supervisor runs (a file, a typed statement, a pasted block, a block a
// tool sends) and turns the way it ended into a result code; the friendly prompt is for
// people, the raw prompt for tools.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/parse.h"

typedef enum : uint8_t {
    PYEXEC_MODE_FRIENDLY_REPL,
    PYEXEC_MODE_RAW_REPL,
} pyexec_mode_kind_t;

// Survives soft reboots; the run cycle runs the main program after one only in the friendly
// mode.
extern pyexec_mode_kind_t pyexec_mode_kind;

// Result codes: 0 normal end, 1 an exception, 130 a keyboard interrupt, or these bits.
enum : int {
    PYEXEC_FORCED_EXIT = 0x100,
    PYEXEC_EXIT_REQUESTED = 0x100,  // OR'ed with SystemExit's value (0 to 255)
    PYEXEC_RELOAD_REQUESTED = 0x800,
};

// Execution flags.
enum : unsigned {
    EXEC_ECHO_EOT = 0x01,     // 0x04 after the output and after the error text (raw prompt)
    EXEC_REPL_MODE = 0x04,    // expression statements print through __repl_print__
    EXEC_FROM_BUFFER = 0x10,  // source: a vstr_t
    EXEC_FROM_FILE = 0x20,    // source: a file name
    EXEC_FROM_READER = 0x40,  // source: a ks_reader_t, closed on error
};

struct pyexec_result_t {
    int return_code;
    ks_obj_t exception;             // when return_code is not 0
    int exception_line;             // innermost traceback entry, -1 without traceback
    char exception_filename[33];
};

int parse_compile_execute(const void *source, ks_parse_input_kind_t input_kind, unsigned exec_flags,
                          pyexec_result_t *result);
// Runs one file as the main program; the result also goes to *result.
int pyexec_file(const char *filename, pyexec_result_t *result);
// Each returns 0 after switching to the other mode, 0x100 for a soft reboot, or the
// executor's result when it asked to exit or reload.
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);

void readline_init0(void);

