// A text view of a token stream for debugging and tests: one token a line, as
//   KIND line:column "text"
// with the token's text (name, number, decoded string) shown only when it has one, in
// double quotes with backslash escapes for quotes, backslashes and non-printable bytes, so
// that every line is plain ASCII and every token fits on one line.
#include <string.h>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/print.h"
#include "host/views.h"

// Turns the lexer's current token into one line of text. A constant table, indexed by token kind,
// supplies the names, and a compile-time check ties its order and length to the enumeration.
// ks_token_print looks up the name, adds the position and passes the token's text through
// print_quoted, with all output going to the caller's print object. The lexer is only read, so
// advancing it between calls is up to the caller.
struct token_name_t {
    ks_token_kind_t kind;
    const char *name;
};

// One spelling gives both halves of an entry: TOKEN_NAME(INDENT) becomes {KS_TOKEN_INDENT,
// "INDENT"}, so value and text cannot differ.
#define TOKEN_NAME(k) {KS_TOKEN_##k, #k}
// Lookup is by position, so the entry for kind 4 must stay as a filler; without it NEWLINE and
// everything after would move down by one.
static constexpr token_name_t token_names[] = {
    TOKEN_NAME(END), TOKEN_NAME(INVALID), TOKEN_NAME(DEDENT_MISMATCH), TOKEN_NAME(LONELY_STRING_OPEN),
    {ks_token_kind_t(4), "?"},
    TOKEN_NAME(NEWLINE), TOKEN_NAME(INDENT), TOKEN_NAME(DEDENT), TOKEN_NAME(NAME), TOKEN_NAME(INTEGER),
    TOKEN_NAME(FLOAT_OR_IMAG), TOKEN_NAME(STRING), TOKEN_NAME(BYTES), TOKEN_NAME(ELLIPSIS),
    TOKEN_NAME(KW_FALSE), TOKEN_NAME(KW_NONE), TOKEN_NAME(KW_TRUE), TOKEN_NAME(KW___DEBUG__),
    TOKEN_NAME(KW_AND), TOKEN_NAME(KW_AS), TOKEN_NAME(KW_ASSERT), TOKEN_NAME(KW_ASYNC),
    TOKEN_NAME(KW_AWAIT), TOKEN_NAME(KW_BREAK), TOKEN_NAME(KW_CLASS), TOKEN_NAME(KW_CONTINUE),
    TOKEN_NAME(KW_DEF), TOKEN_NAME(KW_DEL), TOKEN_NAME(KW_ELIF), TOKEN_NAME(KW_ELSE),
    TOKEN_NAME(KW_EXCEPT), TOKEN_NAME(KW_FINALLY), TOKEN_NAME(KW_FOR), TOKEN_NAME(KW_FROM),
    TOKEN_NAME(KW_GLOBAL), TOKEN_NAME(KW_IF), TOKEN_NAME(KW_IMPORT), TOKEN_NAME(KW_IN),
    TOKEN_NAME(KW_IS), TOKEN_NAME(KW_LAMBDA), TOKEN_NAME(KW_NONLOCAL), TOKEN_NAME(KW_NOT),
    TOKEN_NAME(KW_OR), TOKEN_NAME(KW_PASS), TOKEN_NAME(KW_RAISE), TOKEN_NAME(KW_RETURN),
    TOKEN_NAME(KW_TRY), TOKEN_NAME(KW_WHILE), TOKEN_NAME(KW_WITH), TOKEN_NAME(KW_YIELD),
    TOKEN_NAME(OP_ASSIGN), TOKEN_NAME(OP_TILDE), TOKEN_NAME(OP_LESS), TOKEN_NAME(OP_MORE),
    TOKEN_NAME(OP_DBL_EQUAL), TOKEN_NAME(OP_LESS_EQUAL), TOKEN_NAME(OP_MORE_EQUAL),
    TOKEN_NAME(OP_NOT_EQUAL), TOKEN_NAME(OP_PIPE), TOKEN_NAME(OP_CARET), TOKEN_NAME(OP_AMPERSAND),
    TOKEN_NAME(OP_DBL_LESS), TOKEN_NAME(OP_DBL_MORE), TOKEN_NAME(OP_PLUS), TOKEN_NAME(OP_MINUS),
    TOKEN_NAME(OP_STAR), TOKEN_NAME(OP_AT), TOKEN_NAME(OP_DBL_SLASH), TOKEN_NAME(OP_SLASH),
    TOKEN_NAME(OP_PERCENT), TOKEN_NAME(OP_DBL_STAR),
    TOKEN_NAME(DEL_PIPE_EQUAL), TOKEN_NAME(DEL_CARET_EQUAL), TOKEN_NAME(DEL_AMPERSAND_EQUAL),
    TOKEN_NAME(DEL_DBL_LESS_EQUAL), TOKEN_NAME(DEL_DBL_MORE_EQUAL), TOKEN_NAME(DEL_PLUS_EQUAL),
    TOKEN_NAME(DEL_MINUS_EQUAL), TOKEN_NAME(DEL_STAR_EQUAL), TOKEN_NAME(DEL_AT_EQUAL),
    TOKEN_NAME(DEL_DBL_SLASH_EQUAL), TOKEN_NAME(DEL_SLASH_EQUAL), TOKEN_NAME(DEL_PERCENT_EQUAL),
    TOKEN_NAME(DEL_DBL_STAR_EQUAL),
    TOKEN_NAME(DEL_PAREN_OPEN), TOKEN_NAME(DEL_PAREN_CLOSE), TOKEN_NAME(DEL_BRACKET_OPEN),
    TOKEN_NAME(DEL_BRACKET_CLOSE), TOKEN_NAME(DEL_BRACE_OPEN), TOKEN_NAME(DEL_BRACE_CLOSE),
    TOKEN_NAME(DEL_COMMA), TOKEN_NAME(DEL_COLON), TOKEN_NAME(DEL_PERIOD), TOKEN_NAME(DEL_SEMICOLON),
    TOKEN_NAME(DEL_EQUAL), TOKEN_NAME(DEL_MINUS_MORE),
};
#undef TOKEN_NAME

// Entry i names kind i: checked here so the table cannot drift from the enumeration.
static constexpr bool token_names_in_order() {
    // Were NEWLINE, kind 5, to stand at index 4, the comparison would fail there and the build
    // would stop.
    for (size_t i = 0; i < KS_ARRAY_SIZE(token_names); i++) {
        if (token_names[i].kind != i) {
            return false;
        }
    }
    // The loop alone would accept a table that lacks its last entries; the length test catches a
    // kind added at the end of the enumeration.
    return KS_ARRAY_SIZE(token_names) == KS_TOKEN_NUMBER_OF;
}
static_assert(token_names_in_order());

// The bound is tested before indexing, so a value beyond the table gives "?", the same text as
// kind 4.
const char *ks_token_kind_name(unsigned kind) {
    return kind < KS_ARRAY_SIZE(token_names) ? token_names[kind].name : "?";
}

static void print_quoted(const ks_print_t *print, const char *text, size_t len) {
    print->print_strn(print->data, "\"", 1);
    for (size_t i = 0; i < len; i++) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the range tests
        // below; unsigned, the UTF-8 bytes c3 a9 print as \xc3\xa9.
        uint8_t c = uint8_t(text[i]);
        if (c == '"' || c == '\\') {
            ks_printf(print, "\\%c", c);
        } else if (c == '\n') {
            // Newline and tab are also below 0x20, so they must be tested before the general case
            // or they would print as \x0a and \x09.
            ks_printf(print, "\\n");
        } else if (c == '\t') {
            ks_printf(print, "\\t");
        } else if (c < 0x20 || c >= 0x7f) {
            ks_printf(print, "\\x%02x", c);
        } else {
            print->print_strn(print->data, text + i, 1);
        }
    }
    print->print_strn(print->data, "\"", 1);
}

void ks_token_print(const ks_print_t *print, const ks_lexer_t *lex) {
    ks_printf(print, "%s %u:%u", ks_token_kind_name(lex->tok_kind), unsigned(lex->tok_line),
              unsigned(lex->tok_column));
    bool has_text = lex->tok_kind >= KS_TOKEN_NAME && lex->tok_kind <= KS_TOKEN_BYTES;
    if (has_text || lex->vstr.len != 0) {
        print->print_strn(print->data, " ", 1);
        print_quoted(print, lex->vstr.buf, lex->vstr.len);
    }
    print->print_strn(print->data, "\n", 1);
}
