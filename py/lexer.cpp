// The lexer: reading characters through the look-ahead window, white space and
// indentation, names and keywords, numbers, operators, and string, bytes and f-string
// literals.
//
// Invariants of the window: chr0..chr2 never hold CR (CR LF and a lone CR read as one LF)
// and every non-empty input ends with LF before EOF. Only ASCII is classified; bytes of
// 0x80 and above are name characters, so UTF-8 names pass through unchanged.
//
// F-strings are rewritten, not interpreted: the literal text becomes a format string and the
// field expressions collect in fstring_args as ".format((e1),(e2),...", which the next call
// injects into the window as if it followed the string in the source. While injecting, the
// position does not move, so tokens after the f-string keep their true columns.
#include "py/lexer.h"

#include <string.h>

#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/unicode.h"

constexpr size_t TAB_SIZE = 8;
constexpr size_t INDENT_LEVELS_INITIAL = 10;
constexpr size_t INDENT_LEVELS_GROWTH = 8;

// ---- character classes (ASCII only; EOF belongs to none) --------------------------------------
// Digits, letters and hex digits are py/unicode.h's classes; these are the lexer's own.

static bool is_octal_digit(unichar c) { return c >= '0' && c <= '7'; }
static unichar lower(unichar c) { return c < 0x80 ? (c | 0x20) : c; }
static bool is_space(unichar c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
static bool is_name_start(unichar c) { return unichar_isalpha(c) || c == '_' || (c >= 0x80 && c <= 0xff); }
static bool is_name_char(unichar c) { return is_name_start(c) || unichar_isdigit(c); }

// ---- errors raised while lexing ----------------------------------------------------------------

// A SyntaxError located at the current token's line.
[[noreturn]] static void raise_syntax_error(ks_lexer_t *lex, ks_rom_error_text_t fmt, int arg) {
    ks_obj_t exc = ks_obj_new_exception_msg_varg(&ks_type_SyntaxError, fmt, arg);
    ks_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, KS_QSTRnull);
    ks_raise_o(exc);
}

// ---- the window ---------------------------------------------------------------------------------

static bool injecting(const ks_lexer_t *lex) { return lex->fstring_args_idx != 0; }

static void end_injection(ks_lexer_t *lex) {
    lex->chr0 = lex->chr0_saved;
    lex->chr1 = lex->chr1_saved;
    lex->chr2 = lex->chr2_saved;
    lex->fstring_args_idx = 0;
    vstr_reset(&lex->fstring_args);
}

static unichar read_injected(ks_lexer_t *lex) {
    if (lex->fstring_args_idx < lex->fstring_args.len) {
        return uint8_t(lex->fstring_args.buf[lex->fstring_args_idx++]);
    }
    return 0;
}

static void advance_position(ks_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        lex->column = ((lex->column - 1 + TAB_SIZE) / TAB_SIZE) * TAB_SIZE + 1;
    } else {
        lex->column += 1;
    }
}

static void next_char(ks_lexer_t *lex) {
    if (injecting(lex)) {
        lex->chr0 = lex->chr1;
        lex->chr1 = lex->chr2;
        lex->chr2 = read_injected(lex);
        if (lex->chr0 == 0) {
            end_injection(lex);
        }
        return;
    }
    advance_position(lex);
    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    lex->chr2 = lex->reader.readbyte(lex->reader.data);
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = lex->reader.readbyte(lex->reader.data);
        }
    }
    if (lex->chr2 == KS_LEXER_EOF && lex->chr1 != KS_LEXER_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

static void start_injection(ks_lexer_t *lex) {
    vstr_add_byte(&lex->fstring_args, ')');
    lex->chr0_saved = lex->chr0;
    lex->chr1_saved = lex->chr1;
    lex->chr2_saved = lex->chr2;
    // The text starts ".format(" so it always has three characters.
    lex->chr0 = uint8_t(lex->fstring_args.buf[0]);
    lex->chr1 = uint8_t(lex->fstring_args.buf[1]);
    lex->chr2 = uint8_t(lex->fstring_args.buf[2]);
    lex->fstring_args_idx = 3;
}

// Stores chr0 in the token text and moves on.
static void take_char(ks_lexer_t *lex) {
    vstr_add_byte(&lex->vstr, uint8_t(lex->chr0));
    next_char(lex);
}

// ---- white space ------------------------------------------------------------------------------

// Skips white space, comments and line continuations; true when it stopped at a newline that
// ends a logical line (stop_at_newline set, outside brackets).
static bool skip_whitespace(ks_lexer_t *lex, bool stop_at_newline) {
    while (lex->chr0 != KS_LEXER_EOF) {
        if (lex->chr0 == '\n') {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (is_space(lex->chr0)) {
            next_char(lex);
        } else if (lex->chr0 == '#') {
            while (lex->chr0 != KS_LEXER_EOF && lex->chr0 != '\n') {
                next_char(lex);
            }
        } else if (lex->chr0 == '\\' && lex->chr1 == '\n') {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- indentation ------------------------------------------------------------------------------

static size_t indent_top(const ks_lexer_t *lex) { return lex->indent_level[lex->num_indent_level - 1]; }

static void indent_push(ks_lexer_t *lex, size_t column) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        size_t alloc = lex->alloc_indent_level + INDENT_LEVELS_GROWTH;
        lex->indent_level = m_renew<uint16_t>(lex->indent_level, alloc);
        lex->alloc_indent_level = alloc;
    }
    lex->indent_level[lex->num_indent_level++] = uint16_t(column);
}

// The line after a NEWLINE starts at column - 1: queue INDENT or DEDENTs, or report that the
// dedent lands between two levels.
static void track_indentation(ks_lexer_t *lex) {
    // Columns beyond what the stack holds count as the widest one it can: deeper nesting
    // than that is never real code, and clamping keeps the comparison honest.
    size_t indent = lex->column - 1 > 0xffff ? 0xffff : lex->column - 1;
    if (indent > indent_top(lex)) {
        indent_push(lex, indent);
        lex->emit_dent += 1;
        return;
    }
    while (indent < indent_top(lex)) {
        lex->num_indent_level -= 1;
        lex->emit_dent -= 1;
    }
    if (indent != indent_top(lex)) {
        lex->tok_kind = KS_TOKEN_DEDENT_MISMATCH;
    }
}

// ---- names and keywords --------------------------------------------------------------------

// Sorted by byte value, so the search stops at the first entry above the name. Entry i is
// token kind KS_TOKEN_KW_FALSE + i.
static constexpr const char *keyword_table[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break",
    "class", "continue", "def", "del", "elif", "else", "except", "finally", "for", "from",
    "global", "if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise",
    "return", "try", "while", "with", "yield",
};
static_assert(KS_ARRAY_SIZE(keyword_table) == KS_TOKEN_KW_YIELD - KS_TOKEN_KW_FALSE + 1);

static constexpr bool keywords_sorted() {
    for (size_t i = 1; i < KS_ARRAY_SIZE(keyword_table); i++) {
        const char *a = keyword_table[i - 1], *b = keyword_table[i];
        while (*a && *a == *b) {
            a++, b++;
        }
        if (uint8_t(*a) >= uint8_t(*b)) {
            return false;
        }
    }
    return true;
}
static_assert(keywords_sorted());

static void lex_name(ks_lexer_t *lex) {
    while (is_name_char(lex->chr0)) {
        take_char(lex);
    }
    lex->tok_kind = KS_TOKEN_NAME;
    const char *name = vstr_null_terminated_str(&lex->vstr);
    for (size_t i = 0; i < KS_ARRAY_SIZE(keyword_table); i++) {
        int cmp = strcmp(name, keyword_table[i]);
        if (cmp == 0) {
            lex->tok_kind = ks_token_kind_t(KS_TOKEN_KW_FALSE + i);
            if (lex->tok_kind == KS_TOKEN_KW___DEBUG__) {
                lex->tok_kind = KS_TOKEN_KW_TRUE;
            }
            break;
        }
        if (cmp < 0) {
            break;
        }
    }
}

// ---- numbers ----------------------------------------------------------------------------------

// Classifies and collects the literal; its value is checked when the parser converts it.
static void lex_number(ks_lexer_t *lex) {
    unichar base_letter = lower(lex->chr1);
    bool forced_integer = lex->chr0 == '0' && (base_letter == 'b' || base_letter == 'o' || base_letter == 'x');
    lex->tok_kind = lex->chr0 == '.' ? KS_TOKEN_FLOAT_OR_IMAG : KS_TOKEN_INTEGER;
    take_char(lex);
    while (lex->chr0 != KS_LEXER_EOF) {
        if (!forced_integer && (lex->chr0 == 'e' || lex->chr0 == 'E')) {
            lex->tok_kind = KS_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (lex->chr0 == '+' || lex->chr0 == '-') {
                take_char(lex);
            }
        } else if (unichar_isalpha(lex->chr0) || unichar_isdigit(lex->chr0) || lex->chr0 == '.') {
            if (lex->chr0 == '.' || lex->chr0 == 'j' || lex->chr0 == 'J') {
                lex->tok_kind = KS_TOKEN_FLOAT_OR_IMAG;
            }
            take_char(lex);
        } else if (lex->chr0 == '_') {
            next_char(lex);
        } else {
            break;
        }
    }
}

// ---- operators and delimiters ----------------------------------------------------------------

// Each plain character is a first character; "e" + c is an alternative that ends the token
// when c follows, "c" + c one that continues with the pairs after it. Every first character
// and every pair up to the last two characters has its entry in op_kinds, in string order;
// those two, '!' (which is an operator only in "!=") and '.' (also "..."), are handled in
// code before the table is searched.
static constexpr char op_text[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

static constexpr ks_token_kind_t op_kinds[] = {
    KS_TOKEN_DEL_PAREN_OPEN, KS_TOKEN_DEL_PAREN_CLOSE, KS_TOKEN_DEL_BRACKET_OPEN,
    KS_TOKEN_DEL_BRACKET_CLOSE, KS_TOKEN_DEL_BRACE_OPEN, KS_TOKEN_DEL_BRACE_CLOSE,
    KS_TOKEN_DEL_COMMA, KS_TOKEN_DEL_SEMICOLON, KS_TOKEN_OP_TILDE,
    KS_TOKEN_DEL_COLON, KS_TOKEN_OP_ASSIGN,
    KS_TOKEN_OP_LESS, KS_TOKEN_OP_LESS_EQUAL, KS_TOKEN_OP_DBL_LESS, KS_TOKEN_DEL_DBL_LESS_EQUAL,
    KS_TOKEN_OP_MORE, KS_TOKEN_OP_MORE_EQUAL, KS_TOKEN_OP_DBL_MORE, KS_TOKEN_DEL_DBL_MORE_EQUAL,
    KS_TOKEN_OP_STAR, KS_TOKEN_DEL_STAR_EQUAL, KS_TOKEN_OP_DBL_STAR, KS_TOKEN_DEL_DBL_STAR_EQUAL,
    KS_TOKEN_OP_PLUS, KS_TOKEN_DEL_PLUS_EQUAL,
    KS_TOKEN_OP_MINUS, KS_TOKEN_DEL_MINUS_EQUAL, KS_TOKEN_DEL_MINUS_MORE,
    KS_TOKEN_OP_AMPERSAND, KS_TOKEN_DEL_AMPERSAND_EQUAL,
    KS_TOKEN_OP_PIPE, KS_TOKEN_DEL_PIPE_EQUAL,
    KS_TOKEN_OP_SLASH, KS_TOKEN_DEL_SLASH_EQUAL, KS_TOKEN_OP_DBL_SLASH, KS_TOKEN_DEL_DBL_SLASH_EQUAL,
    KS_TOKEN_OP_PERCENT, KS_TOKEN_DEL_PERCENT_EQUAL,
    KS_TOKEN_OP_CARET, KS_TOKEN_DEL_CARET_EQUAL,
    KS_TOKEN_OP_AT, KS_TOKEN_DEL_AT_EQUAL,
    KS_TOKEN_DEL_EQUAL, KS_TOKEN_OP_DBL_EQUAL,
};

static constexpr size_t op_entries() {
    size_t n = 0;
    for (const char *t = op_text; *t != '!'; t++) {
        if (*t == 'e' || *t == 'c') {
            t++;
        }
        n++;
    }
    return n;
}
static_assert(op_entries() == KS_ARRAY_SIZE(op_kinds) && op_entries() == 44);

static void lex_operator(ks_lexer_t *lex) {
    if (lex->chr0 == '.') {
        bool ellipsis = lex->chr1 == '.' && lex->chr2 == '.';
        next_char(lex);
        if (ellipsis) {
            next_char(lex);
            next_char(lex);
        }
        lex->tok_kind = ellipsis ? KS_TOKEN_ELLIPSIS : KS_TOKEN_DEL_PERIOD;
        return;
    }
    if (lex->chr0 == '!') {
        next_char(lex);
        lex->tok_kind = KS_TOKEN_INVALID;
        if (lex->chr0 == '=') {
            next_char(lex);
            lex->tok_kind = KS_TOKEN_OP_NOT_EQUAL;
        }
        return;
    }
    // Find the first character, skipping the pairs of the others.
    const char *t = op_text;
    size_t index = 0;
    while (*t != '!' && unichar(uint8_t(*t)) != lex->chr0) {
        if (*t == 'e' || *t == 'c') {
            t++;
        }
        t++;
        index++;
    }
    next_char(lex);
    if (*t == '!') {
        lex->tok_kind = KS_TOKEN_INVALID;
        return;
    }
    lex->tok_kind = op_kinds[index];
    for (t++; *t == 'e' || *t == 'c'; t += 2) {
        index++;
        bool matches = unichar(uint8_t(t[1])) == lex->chr0;
        if (matches) {
            next_char(lex);
            lex->tok_kind = op_kinds[index];
            if (*t == 'e') {
                break;
            }
        } else if (*t == 'c') {
            break;
        }
    }
    switch (lex->tok_kind) {
        case KS_TOKEN_DEL_PAREN_OPEN:
        case KS_TOKEN_DEL_BRACKET_OPEN:
        case KS_TOKEN_DEL_BRACE_OPEN: lex->nested_bracket_level += 1; break;
        case KS_TOKEN_DEL_PAREN_CLOSE:
        case KS_TOKEN_DEL_BRACKET_CLOSE:
        case KS_TOKEN_DEL_BRACE_CLOSE: lex->nested_bracket_level -= 1; break;
        default: break;
    }
}

// ---- string and bytes literals --------------------------------------------------------------------

enum : uint8_t {
    LIT_BYTES = 1,
    LIT_RAW = 2,
    LIT_FSTRING = 4,
};

// One literal of a token, while its body is read.
struct literal_t {
    uint8_t flags;
    uint8_t num_quotes;   // 1 or 3
    unichar quote;
    bool double_braces;   // a plain part of a format string: its braces are text
    bool invalid;         // a bad escape was met: the token becomes INVALID
};

// The prefix length (0..2) when a literal starts at chr0, else -1; *flags gets its kind.
static int literal_start(const ks_lexer_t *lex, uint8_t *flags) {
    auto is_quote = [](unichar c) { return c == '\'' || c == '"'; };
    auto prefix_flag = [](unichar c) -> uint8_t {
        switch (c) {
            case 'b': return LIT_BYTES;
            case 'r': return LIT_RAW;
            case 'f': return LIT_FSTRING;
            case 'u': return 0x80;
            default: return 0;
        }
    };
    if (is_quote(lex->chr0)) {
        *flags = 0;
        return 0;
    }
    uint8_t f0 = prefix_flag(lex->chr0);
    if (f0 == 0) {
        return -1;
    }
    if (is_quote(lex->chr1)) {
        *flags = f0 & 0x7f;
        return 1;
    }
    uint8_t f1 = prefix_flag(lex->chr1);
    // Two letters: exactly one of them r, the other b or f.
    bool pair = (f0 == LIT_RAW && (f1 == LIT_BYTES || f1 == LIT_FSTRING)) ||
                (f1 == LIT_RAW && (f0 == LIT_BYTES || f0 == LIT_FSTRING));
    if (pair && is_quote(lex->chr2)) {
        *flags = uint8_t(f0 | f1);
        return 2;
    }
    return -1;
}

// Stores one decoded character of a literal's text.
static void store_code(ks_lexer_t *lex, literal_t *lit, unichar code) {
    if (code >= 0x110000 || ((lit->flags & LIT_BYTES) && code > 0xff)) {
        lit->invalid = true;
        return;
    }
    if (lit->double_braces && (code == '{' || code == '}')) {
        vstr_add_byte(&lex->vstr, uint8_t(code));
    }
    if (lit->flags & LIT_BYTES) {
        vstr_add_byte(&lex->vstr, uint8_t(code));
    } else {
        vstr_add_char(&lex->vstr, code);
    }
}

// Stores a byte of the source as it was read (UTF-8 sequences pass through whole).
static void store_byte(ks_lexer_t *lex, literal_t *lit, unichar c) {
    if (lit->double_braces && (c == '{' || c == '}')) {
        vstr_add_byte(&lex->vstr, uint8_t(c));
    }
    vstr_add_byte(&lex->vstr, uint8_t(c));
}

// Reads `digits` hex digits after chr0 into *code; false, leaving the first non-digit
// unread, when there are fewer.
static bool read_hex(ks_lexer_t *lex, int digits, unichar *code) {
    unichar value = 0;
    for (; digits > 0; digits--) {
        if (!unichar_isxdigit(lex->chr1)) {
            return false;
        }
        next_char(lex);
        value = value * 16 + unichar_xdigit_value(lex->chr0);
    }
    *code = value;
    return true;
}

// chr0 is the character after a backslash; leaves chr0 on the escape's last character.
static void lex_escape(ks_lexer_t *lex, literal_t *lit) {
    unichar c = lex->chr0;
    unichar code;
    switch (c) {
        case '\n': return;  // continuation
        case '\\':
        case '\'':
        case '"': code = c; break;
        case 'a': code = 7; break;
        case 'b': code = 8; break;
        case 'f': code = 12; break;
        case 'n': code = 10; break;
        case 'r': code = 13; break;
        case 't': code = 9; break;
        case 'v': code = 11; break;
        case 'x':
            if (!read_hex(lex, 2, &code)) {
                lit->invalid = true;
                return;
            }
            break;
        case 'u':
        case 'U':
            if (lit->flags & LIT_BYTES) {
                store_byte(lex, lit, '\\');
                store_byte(lex, lit, c);
                return;
            }
            if (!read_hex(lex, c == 'u' ? 4 : 8, &code)) {
                lit->invalid = true;
                return;
            }
            break;
        case 'N': ks_raise_NotImplementedError(KS_ERROR_TEXT("unicode name escapes"));
        default:
            if (is_octal_digit(c)) {
                code = c - '0';
                for (int n = 1; n < 3 && is_octal_digit(lex->chr1); n++) {
                    next_char(lex);
                    code = code * 8 + (lex->chr0 - '0');
                }
                break;
            }
            store_byte(lex, lit, '\\');
            store_byte(lex, lit, c);
            return;
    }
    store_code(lex, lit, code);
}

static bool at_closing_quotes(const ks_lexer_t *lex, const literal_t *lit) {
    if (lit->num_quotes == 1) {
        return lex->chr0 == lit->quote;
    }
    return lex->chr0 == lit->quote && lex->chr1 == lit->quote && lex->chr2 == lit->quote;
}

// Whether a replacement field's expression ends at chr0 (bracket depth 0).
static bool at_field_end(const ks_lexer_t *lex) {
    unichar c = lex->chr0;
    return c == ':' || c == '}' ||
           (c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's') && (lex->chr2 == ':' || lex->chr2 == '}'));
}

// chr0 is the '{' of a replacement field. Copies its expression to fstring_args as "(expr),"
// and leaves chr0 on the conversion, format spec or closing brace, which the
// literal then reads as text. The expression is not lexed, so its end is found by bracket
// depth alone; it must end inside the literal and on its line (single quotes).
static void lex_fstring_field(ks_lexer_t *lex, literal_t *lit) {
    next_char(lex);
    vstr_t *args = &lex->fstring_args;
    vstr_add_byte(args, '(');
    size_t expr_start = args->len;
    ks_int_t depth = 0;
    for (;;) {
        unichar c = lex->chr0;
        if (c == KS_LEXER_EOF || (c == '\n' && lit->num_quotes == 1) || at_closing_quotes(lex, lit)) {
            raise_syntax_error(lex, KS_ERROR_TEXT("f-string: expecting '}'"), 0);
        }
        if (depth == 0 && at_field_end(lex)) {
            break;
        }
        if (c == '(' || c == '[' || c == '{') {
            depth += 1;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0) {
                raise_syntax_error(lex, KS_ERROR_TEXT("f-string: unmatched '%c'"), int(c));
            }
        }
        vstr_add_byte(args, uint8_t(c));
        next_char(lex);
    }
    size_t expr_len = args->len - expr_start;
    bool self_documenting = expr_len > 0 && args->buf[args->len - 1] == '=';
    if (self_documenting) {
        vstr_add_strn(&lex->vstr, args->buf + expr_start, expr_len);
        vstr_cut_tail_bytes(args, 1);
        expr_len -= 1;
    }
    bool empty = true;
    for (size_t i = 0; i < expr_len; i++) {
        empty = empty && is_space(uint8_t(args->buf[expr_start + i]));
    }
    if (empty) {
        raise_syntax_error(lex, KS_ERROR_TEXT("f-string: empty expression not allowed"), 0);
    }
    vstr_add_strn(args, "),", 2);
    vstr_add_byte(&lex->vstr, '{');
}

// Reads one literal's body, chr0 on its opening quote. False when it is not closed.
static bool lex_literal_body(ks_lexer_t *lex, literal_t *lit) {
    lit->quote = lex->chr0 == '"' ? '"' : '\'';
    next_char(lex);
    lit->num_quotes = 1;
    if (lex->chr0 == lit->quote && lex->chr1 == lit->quote) {
        next_char(lex);
        next_char(lex);
        lit->num_quotes = 3;
    }
    // A run of quotes shorter than the opening one is text; it is stored as it comes and
    // dropped again only when it completes the closing run.
    size_t n_closing = 0;
    while (lex->chr0 != KS_LEXER_EOF && (lit->num_quotes > 1 || lex->chr0 != '\n') &&
           n_closing < lit->num_quotes) {
        unichar c = lex->chr0;
        if (c == lit->quote) {
            n_closing += 1;
            vstr_add_byte(&lex->vstr, uint8_t(c));
        } else {
            n_closing = 0;
            if ((lit->flags & LIT_FSTRING) && c == '{') {
                if (lex->chr1 == '{') {
                    vstr_add_strn(&lex->vstr, "{{", 2);
                    next_char(lex);
                } else {
                    lex_fstring_field(lex, lit);
                    continue;  // chr0 is the field's remainder: read it as text
                }
            } else if (c == '\\') {
                next_char(lex);
                if (lit->flags & LIT_RAW) {
                    // The backslash is kept, and the character after it cannot close.
                    store_byte(lex, lit, '\\');
                    if (lex->chr0 == KS_LEXER_EOF) {
                        break;
                    }
                    store_byte(lex, lit, lex->chr0);
                } else if (lex->chr0 == KS_LEXER_EOF) {
                    break;
                } else {
                    lex_escape(lex, lit);
                }
            } else {
                store_byte(lex, lit, c);
            }
        }
        next_char(lex);
    }
    vstr_cut_tail_bytes(&lex->vstr, n_closing);
    return n_closing >= lit->num_quotes;
}

// Doubles the braces of the text so far: it becomes part of a format string.
static void escape_braces_so_far(ks_lexer_t *lex) {
    for (size_t i = lex->vstr.len; i-- > 0;) {
        if (lex->vstr.buf[i] == '{' || lex->vstr.buf[i] == '}') {
            vstr_ins_byte(&lex->vstr, i, uint8_t(lex->vstr.buf[i]));
        }
    }
}

// One or more adjacent literals of the same kind, concatenated into one token.
static void lex_string_literals(ks_lexer_t *lex) {
    bool first = true;
    bool is_format = false;  // an f-string has been met in this token
    bool invalid = false;
    uint8_t flags;
    int prefix_len;
    while ((prefix_len = literal_start(lex, &flags)) >= 0) {
        ks_token_kind_t kind = (flags & LIT_BYTES) ? KS_TOKEN_BYTES : KS_TOKEN_STRING;
        if (first) {
            lex->tok_kind = kind;
            first = false;
        } else if (kind != lex->tok_kind) {
            break;  // bytes and str do not join: the other kind is the next token
        }
        for (int i = 0; i < prefix_len; i++) {
            next_char(lex);
        }
        literal_t lit = {flags, 1, '"', false, false};
        if (flags & LIT_FSTRING) {
            if (injecting(lex)) {
                // The field of an f-string is being read back; its arguments cannot hold
                // the arguments of another.
                raise_syntax_error(lex, KS_ERROR_TEXT("f-string: nested f-strings not supported"), 0);
            }
            if (!is_format) {
                escape_braces_so_far(lex);
                vstr_add_str(&lex->fstring_args, ".format(");
                is_format = true;
            }
        } else {
            lit.double_braces = is_format;
        }
        if (!lex_literal_body(lex, &lit)) {
            lex->tok_kind = KS_TOKEN_LONELY_STRING_OPEN;
            return;
        }
        invalid = invalid || lit.invalid;
        skip_whitespace(lex, true);
    }
    if (invalid) {
        lex->tok_kind = KS_TOKEN_INVALID;
    }
}

// ---- tokens ---------------------------------------------------------------------------------

void ks_lexer_to_next(ks_lexer_t *lex) {
    if (lex->fstring_args.len != 0 && !injecting(lex)) {
        start_injection(lex);
    }
    vstr_reset(&lex->vstr);
    bool had_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;
    uint8_t flags;
    if (lex->emit_dent < 0) {
        lex->tok_kind = KS_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = KS_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_newline) {
        skip_whitespace(lex, false);  // blank and comment-only lines
        lex->tok_kind = KS_TOKEN_NEWLINE;
        track_indentation(lex);
    } else if (lex->chr0 == KS_LEXER_EOF) {
        lex->tok_kind = KS_TOKEN_END;
    } else if (literal_start(lex, &flags) >= 0) {
        lex_string_literals(lex);
    } else if (is_name_start(lex->chr0)) {
        lex_name(lex);
    } else if (unichar_isdigit(lex->chr0) || (lex->chr0 == '.' && unichar_isdigit(lex->chr1))) {
        lex_number(lex);
    } else {
        lex_operator(lex);
    }
}

// ---- life cycle ------------------------------------------------------------------------------

ks_lexer_t *ks_lexer_new(qstr source_name, ks_reader_t reader) {
    // The lexer owns the reader from here: if setting up fails, the reader is closed.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        reader.close(reader.data);
        nlr_jump(nlr.ret_val);
    }
    ks_lexer_t *lex = m_new<ks_lexer_t>(1);
    lex->source_name = source_name;
    lex->reader = reader;
    lex->line = 1;
    lex->column = size_t(1) - 3;  // three reads below bring it to 1
    lex->indent_level = m_new<uint16_t>(INDENT_LEVELS_INITIAL);
    lex->alloc_indent_level = INDENT_LEVELS_INITIAL;
    lex->num_indent_level = 1;
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, 32);
    vstr_init(&lex->fstring_args, 0);
    // EOF in the window before the first reads: it takes no part in line-end handling.
    lex->chr0 = 0;
    lex->chr1 = KS_LEXER_EOF;
    lex->chr2 = KS_LEXER_EOF;
    next_char(lex);
    next_char(lex);
    next_char(lex);
    ks_lexer_to_next(lex);
    if (lex->tok_column != 1 && lex->tok_kind != KS_TOKEN_NEWLINE) {
        lex->tok_kind = KS_TOKEN_INDENT;  // reported as "unexpected indent"
    }
    nlr_pop();
    return lex;
}

ks_lexer_t *ks_lexer_new_from_str_len(qstr source_name, const char *str, size_t len, size_t free_len) {
    ks_reader_t reader;
    ks_reader_new_mem(&reader, reinterpret_cast<const uint8_t *>(str), len, free_len);
    return ks_lexer_new(source_name, reader);
}

ks_lexer_t *ks_lexer_new_from_file(qstr filename) {
    ks_reader_t reader;
    ks_reader_new_file(&reader, filename);
    return ks_lexer_new(filename, reader);
}

void ks_lexer_free(ks_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->fstring_args);
    m_del(lex->indent_level);
    m_del(lex);
}
