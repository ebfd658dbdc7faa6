// The line editor. Bytes arrive one at a time (readline_process_char); escape sequences
// are decoded by a small state machine, UTF-8 characters are collected byte by byte and
// drawn once complete. Cursor positions are byte offsets into the buffer; terminal
// movements count characters (lead bytes), so multi-byte characters take one column.
//
// History entries are copies on the collected heap in tracked blocks (their list is a
// root), so they live exactly as long as the interpreter that the prompt runs in.
#include "shared/readline/readline.h"

#include <string.h>

#include "py/malloc.h"
#include "py/print.h"
#include "shared/runtime/repl.h"
#include "shared/runtime/sys_stdio.h"
#include "supervisor/shared/serial.h"

static readline_t rl;
static char *readline_hist[READLINE_HIST_SIZE];
static bool utf8_pending;  // a lead byte at the cursor still waits for continuation bytes

enum : int {
    CHAR_CTRL_A = 1,
    CHAR_CTRL_B = 2,
    CHAR_CTRL_C = 3,
    CHAR_CTRL_D = 4,
    CHAR_CTRL_E = 5,
    CHAR_BS = 8,
    CHAR_TAB = 9,
    CHAR_CTRL_L = 12,
    CHAR_CR = 13,
    CHAR_ESC = 27,
    CHAR_DEL = 127,
};

static constexpr int NOT_DONE = -1;

static void out(const char *s, size_t n) { ks_hal_stdout_tx_strn(s, n); }
static void out_str(const char *s) { out(s, strlen(s)); }

void ks_hal_move_cursor_back(unsigned n) {
    if (n <= 4) {
        out("\b\b\b\b", n);
    } else {
        ks_printf(&ks_plat_print, "\x1b[%uD", n);
    }
}

// ---- characters ---------------------------------------------------------------------------------

static bool is_cont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

static unsigned cont_bytes_of(char lead) {
    unsigned char b = static_cast<unsigned char>(lead);
    if (b >= 0xC0 && b <= 0xDF) {
        return 1;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 2;
    }
    if (b >= 0xF0 && b <= 0xF7) {
        return 3;
    }
    return 0;
}

static char *buf(void) { return rl.line->buf; }
static size_t len(void) { return rl.line->len; }

// Characters (not bytes) in buf[from..to).
static unsigned chars_between(size_t from, size_t to) {
    unsigned n = 0;
    for (size_t i = from; i < to; i++) {
        n += !is_cont(buf()[i]);
    }
    return n;
}

// Bytes of the character that starts at pos.
static size_t char_len_at(size_t pos) {
    size_t n = 1;
    while (pos + n < len() && is_cont(buf()[pos + n])) {
        n++;
    }
    return n;
}

// Start of the character that ends at pos.
static size_t char_start_before(size_t pos) {
    size_t p = pos - 1;
    while (p > rl.orig_line_len && is_cont(buf()[p])) {
        p--;
    }
    return p;
}

// ---- redrawing ---------------------------------------------------------------------------------------

// The terminal cursor is at rl.cursor_pos after an edit there: rewrite the rest of the line
// (erasing what is left over when it shrank) and park the cursor at new_pos.
static void redraw_from_cursor(bool shrank, size_t new_pos) {
    if (shrank) {
        out("\x1b[K", 3);
    }
    out(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    ks_hal_move_cursor_back(chars_between(new_pos, len()));
    rl.cursor_pos = new_pos;
}

static void insert_bytes(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        vstr_ins_byte(rl.line, rl.cursor_pos + i, uint8_t(s[i]));
    }
    redraw_from_cursor(false, rl.cursor_pos + n);
}

static void cursor_home(void) {
    ks_hal_move_cursor_back(chars_between(rl.orig_line_len, rl.cursor_pos));
    rl.cursor_pos = rl.orig_line_len;
}

static void cursor_end(void) {
    out(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    rl.cursor_pos = len();
}

static void cursor_left(void) {
    if (rl.cursor_pos > rl.orig_line_len) {
        rl.cursor_pos = char_start_before(rl.cursor_pos);
        ks_hal_move_cursor_back(1);
    }
}

static void cursor_right(void) {
    if (rl.cursor_pos < len()) {
        size_t n = char_len_at(rl.cursor_pos);
        out(buf() + rl.cursor_pos, n);
        rl.cursor_pos += n;
    }
}

static bool only_spaces_before_cursor(void) {
    for (size_t i = rl.orig_line_len; i < rl.cursor_pos; i++) {
        if (buf()[i] != ' ') {
            return false;
        }
    }
    return true;
}

static void backspace(void) {
    if (rl.cursor_pos <= rl.orig_line_len) {
        return;
    }
    size_t start;
    unsigned columns;
    if (only_spaces_before_cursor() && rl.cursor_pos - rl.orig_line_len > 3) {
        start = rl.cursor_pos - 4;  // one indentation level
        columns = 4;
    } else {
        start = char_start_before(rl.cursor_pos);
        columns = 1;
    }
    ks_hal_move_cursor_back(columns);
    vstr_cut_out_bytes(rl.line, start, rl.cursor_pos - start);
    rl.cursor_pos = start;
    redraw_from_cursor(true, start);
}

static void delete_at_cursor(void) {
    if (rl.cursor_pos < len()) {
        vstr_cut_out_bytes(rl.line, rl.cursor_pos, char_len_at(rl.cursor_pos));
        redraw_from_cursor(true, rl.cursor_pos);
    }
}

// Shows `text` as the whole edited part of the line, the cursor at its end.
static void replace_line(const char *text) {
    unsigned old_chars = chars_between(rl.orig_line_len, len());
    cursor_home();
    rl.line->len = rl.orig_line_len;
    vstr_add_str(rl.line, text);
    redraw_from_cursor(chars_between(rl.orig_line_len, len()) < old_chars, len());
}

static void history_older(void) {
    if (rl.hist_cur < int(READLINE_HIST_SIZE) - 1 && readline_hist[rl.hist_cur + 1] != nullptr) {
        rl.hist_cur++;
        replace_line(readline_hist[rl.hist_cur]);
    }
}

static void history_newer(void) {
    if (rl.hist_cur >= 0) {
        rl.hist_cur--;
        replace_line(rl.hist_cur >= 0 ? readline_hist[rl.hist_cur] : "");
    }
}

static void clear_screen(void) {
    out_str("\x1b[;H\x1b[2J");
    out_str(rl.prompt);
    out(buf() + rl.orig_line_len, len() - rl.orig_line_len);
    ks_hal_move_cursor_back(chars_between(rl.cursor_pos, len()));
}

// ---- typing -------------------------------------------------------------------------------------------

// A byte to insert: a lead byte opens a character at the cursor; its continuation bytes go
// behind it, and the character is drawn when it is complete.
static void insert_char(char c) {
    if (is_cont(c)) {
        if (!utf8_pending) {
            return;  // a stray continuation byte: it belongs to no character
        }
        rl.utf8_cont_chars++;
        vstr_ins_byte(rl.line, rl.cursor_pos + rl.utf8_cont_chars, uint8_t(c));
    } else {
        if (utf8_pending) {
            redraw_from_cursor(false, rl.cursor_pos + 1 + rl.utf8_cont_chars);  // a cut-off character
        }
        rl.utf8_cont_chars = 0;
        vstr_ins_byte(rl.line, rl.cursor_pos, uint8_t(c));
    }
    unsigned want = cont_bytes_of(buf()[rl.cursor_pos]);
    utf8_pending = rl.utf8_cont_chars < want;
    if (!utf8_pending) {
        size_t n = 1 + rl.utf8_cont_chars;
        rl.utf8_cont_chars = 0;
        redraw_from_cursor(false, rl.cursor_pos + n);
    }
}

static bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

static void tab(void) {
    if (len() > 0 && rl.cursor_pos > 0 && is_white(buf()[rl.cursor_pos - 1])) {
        insert_bytes("    ", 4);
        return;
    }
    const char *compl_str;
    int n = ks_repl_autocomplete(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len, &ks_plat_print,
                                 &compl_str);
    if (n > 0) {
        insert_bytes(compl_str, size_t(n));
    } else if (n < 0) {
        // The candidates took the screen: the prompt and the line again, cursor in place.
        out_str(rl.prompt);
        out(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
        out(buf() + rl.cursor_pos, len() - rl.cursor_pos);
        ks_hal_move_cursor_back(chars_between(rl.cursor_pos, len()));
    }
}

static int enter(void) {
    out("\r\n", 2);
    vstr_null_terminated_str(rl.line);
    readline_push_history(buf() + rl.orig_line_len);
    return 0;
}

static bool line_empty(void) { return rl.orig_line_len == len(); }

static int plain_byte(int c) {
    switch (c) {
        case CHAR_CTRL_A:
            if (line_empty()) {
                return CHAR_CTRL_A;
            }
            cursor_home();
            return NOT_DONE;
        case CHAR_CTRL_B: return line_empty() ? CHAR_CTRL_B : NOT_DONE;
        case CHAR_CTRL_C: return CHAR_CTRL_C;
        case CHAR_CTRL_D: return line_empty() ? CHAR_CTRL_D : NOT_DONE;
        case CHAR_CTRL_E:
            if (line_empty()) {
                return CHAR_CTRL_E;
            }
            cursor_end();
            return NOT_DONE;
        case CHAR_BS:
        case CHAR_DEL: backspace(); return NOT_DONE;
        case CHAR_TAB: tab(); return NOT_DONE;
        case CHAR_CTRL_L: clear_screen(); return NOT_DONE;
        case CHAR_CR: return enter();
        case CHAR_ESC: rl.escape_seq = ESEQ_ESC; return NOT_DONE;
        default:
            if (c >= 32) {
                insert_char(char(c));
            }
            return NOT_DONE;
    }
}

static void escape_byte(int c) {
    int state = rl.escape_seq;
    rl.escape_seq = ESEQ_NONE;
    if (state == ESEQ_ESC) {
        if (c == '[') {
            rl.escape_seq = ESEQ_ESC_BRACKET;
        } else if (c == 'O') {
            rl.escape_seq = ESEQ_ESC_O;
        }
    } else if (state == ESEQ_ESC_BRACKET) {
        switch (c) {
            case 'A': history_older(); break;
            case 'B': history_newer(); break;
            case 'C': cursor_right(); break;
            case 'D': cursor_left(); break;
            case 'F': cursor_end(); break;
            case 'H': cursor_home(); break;
            default:
                if (c >= '0' && c <= '9') {
                    rl.escape_seq_buf[0] = char(c);
                    rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
                }
                break;
        }
    } else if (state == ESEQ_ESC_BRACKET_DIGIT) {
        if (c == '~') {
            switch (rl.escape_seq_buf[0]) {
                case '1':
                case '7': cursor_home(); break;
                case '3': delete_at_cursor(); break;
                case '4':
                case '8': cursor_end(); break;
                default: break;
            }
        }
    } else if (state == ESEQ_ESC_O) {
        if (c == 'F') {
            cursor_end();
        } else if (c == 'H') {
            cursor_home();
        }
    }
}

// Right after automatic indentation a Tab keeps the indentation and switches it off for
// the statement, and a space takes three of the four spaces back: pasted text that brings
// its own indentation then replaces the automatic one.
static bool after_auto_indent(int c) {
    if (!(rl.auto_indent_state & AUTO_INDENT_JUST_ADDED)) {
        return false;
    }
    if (rl.escape_seq == ESEQ_NONE && c == CHAR_TAB) {
        rl.auto_indent_state = 0;
        return true;
    }
    if (rl.escape_seq == ESEQ_NONE && c == ' ') {
        rl.auto_indent_state = 0;
        vstr_cut_tail_bytes(rl.line, 3);
        rl.cursor_pos -= 3;
        ks_hal_move_cursor_back(3);
        return true;
    }
    rl.auto_indent_state &= uint8_t(~AUTO_INDENT_JUST_ADDED);
    return false;
}

int readline_process_char(int c) {
    if (after_auto_indent(c)) {
        return NOT_DONE;
    }
    if (rl.escape_seq != ESEQ_NONE) {
        escape_byte(c);
        return NOT_DONE;
    }
    return plain_byte(c);
}

// ---- automatic indentation -----------------------------------------------------------------------------

static bool only_spaces(size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        if (buf()[i] != ' ') {
            return false;
        }
    }
    return true;
}

// Start of the line that ends just before `end` (a '\n' or the buffer's end).
static size_t line_start(size_t end) {
    size_t i = end;
    while (i > 0 && buf()[i - 1] != '\n') {
        i--;
    }
    return i;
}

static void readline_auto_indent(void) {
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED) || len() < 2 || buf()[len() - 1] != '\n') {
        return;
    }
    size_t last_end = len() - 1;
    size_t last = line_start(last_end);
    size_t spaces = 0;
    while (last + spaces < last_end && buf()[last + spaces] == ' ') {
        spaces++;
    }
    if (last + spaces == last_end && last > 0) {
        size_t prev = line_start(last - 1);
        if (only_spaces(prev, last - 1)) {
            return;  // two blank lines end a block
        }
    }
    size_t levels = spaces / 4 + (buf()[len() - 2] == ':' ? 1 : 0);
    for (size_t i = 0; i < levels; i++) {
        vstr_add_strn(rl.line, "    ", 4);
        out("    ", 4);
        rl.cursor_pos += 4;
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

// ---- lines and history -----------------------------------------------------------------------------------

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = line->len;
    rl.utf8_cont_chars = 0;
    utf8_pending = false;
    rl.prompt = prompt;
    out_str(prompt);
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    }
    readline_auto_indent();
}

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int r = readline_process_char(ks_hal_stdin_rx_chr());
        if (r != NOT_DONE) {
            return r;
        }
    }
}

void readline_init0(void) { memset(readline_hist, 0, sizeof(readline_hist)); }

void readline_push_history(const char *line) {
    if (line[0] == 0 || (readline_hist[0] != nullptr && strcmp(readline_hist[0], line) == 0)) {
        return;
    }
    size_t n = strlen(line) + 1;
    char *copy = static_cast<char *>(m_tracked_calloc(n, 1));
    if (copy == nullptr) {
        return;  // no memory: the entry is not recorded
    }
    memcpy(copy, line, n);
    m_tracked_free(readline_hist[READLINE_HIST_SIZE - 1]);
    memmove(readline_hist + 1, readline_hist, (READLINE_HIST_SIZE - 1) * sizeof(readline_hist[0]));
    readline_hist[0] = copy;
}

const char *readline_history(size_t i) { return i < READLINE_HIST_SIZE ? readline_hist[i] : nullptr; }
