// The executor: runs a file, a typed statement or a raw-mode block, and the prompts.
#pragma once

#include "py/obj.h"

typedef enum {
    PYEXEC_MODE_FRIENDLY_REPL,
    PYEXEC_MODE_RAW_REPL,
} pyexec_mode_kind_t;

extern pyexec_mode_kind_t pyexec_mode_kind;

// Result codes: 0 normal end, 1 exception, 130 keyboard interrupt, or these bits.
enum : int {
    PYEXEC_FORCED_EXIT = 0x100,
    PYEXEC_EXIT_REQUESTED = 0x100,
    PYEXEC_RELOAD_REQUESTED = 0x800,
};

struct pyexec_result_t {
    int return_code;
    ks_obj_t exception;
    int exception_line;
    char exception_filename[33];
};

// Runs one file; the result goes to *result.
bool pyexec_file(const char *filename, pyexec_result_t *result);
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);
void readline_init0(void);
