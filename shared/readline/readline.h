// The friendly prompt's line editor: one line of a statement edited in place, with cursor
// movement, history, automatic indentation, name completion and UTF-8 characters. The
// terminal follows the buffer: every edit rewrites the rest of the line.
#pragma once

#include <stddef.h>

#include "py/seam.h"
#include "py/vstr.h"

constexpr size_t READLINE_HIST_SIZE = 8;

enum : int {
    ESEQ_NONE = 0,
    ESEQ_ESC = 1,
    ESEQ_ESC_BRACKET = 2,
    ESEQ_ESC_BRACKET_DIGIT = 3,
    ESEQ_ESC_O = 4,
};

// The edit state; one static instance.
struct readline_t {
    vstr_t *line;            // may already hold earlier lines of the statement
    size_t orig_line_len;    // nothing before it can be edited
    int escape_seq;
    int hist_cur;            // history entry shown now, -1 for none
    size_t cursor_pos;       // byte offset in line
    uint8_t utf8_cont_chars; // continuation bytes received for the character being typed
    char escape_seq_buf[1];  // the digit of ESC [ digit ~
    uint8_t auto_indent_state;
    const char *prompt;
};

enum : uint8_t {
    AUTO_INDENT_ENABLED = 0x01,
    AUTO_INDENT_JUST_ADDED = 0x02,
};

// readline(line, prompt), which edits one line, is named in py/seam.h.
// The two halves of readline, for callers that feed the bytes themselves: the start of a
// line (prints the prompt), then one byte at a time until the result is not -1.
void readline_init(vstr_t *line, const char *prompt);
int readline_process_char(int c);

// History: cleared for every new interpreter; newest first.
void readline_init0(void);
void readline_push_history(const char *line);
// Entry i (0: newest), or null.
const char *readline_history(size_t i);

// Moves the terminal cursor left by n columns.
void ks_hal_move_cursor_back(unsigned n);
