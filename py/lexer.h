// The lexer: Python source text, read byte by byte through a reader, to a stream of tokens.
//
// Pull-driven: the parser calls ks_lexer_to_next whenever it has consumed the current token;
// tok_kind, tok_line, tok_column and vstr then describe the next one. Lexical errors never
// raise: they are the error kinds INVALID, DEDENT_MISMATCH and LONELY_STRING_OPEN, which the
// parser reports. After END every further call returns END again. The lexer and its buffers
// live on the collected heap; memory exhaustion raises MemoryError.
//
// Token numbers are shared with the grammar table and the compiler's operator mapping: the
// binary operators OP_PIPE..OP_DBL_STAR and the augmented assignments DEL_PIPE_EQUAL..
// DEL_DBL_STAR_EQUAL are in the order of the binary operations, so never renumber them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/vstr.h"

typedef uint32_t unichar;

constexpr unichar KS_LEXER_EOF = 0xffffffffu;

typedef enum : uint8_t {
    KS_TOKEN_END = 0,
    KS_TOKEN_INVALID = 1,
    KS_TOKEN_DEDENT_MISMATCH = 2,
    KS_TOKEN_LONELY_STRING_OPEN = 3,
    // 4 is not produced

    KS_TOKEN_NEWLINE = 5,
    KS_TOKEN_INDENT = 6,
    KS_TOKEN_DEDENT = 7,
    KS_TOKEN_NAME = 8,
    KS_TOKEN_INTEGER = 9,
    KS_TOKEN_FLOAT_OR_IMAG = 10,
    KS_TOKEN_STRING = 11,
    KS_TOKEN_BYTES = 12,
    KS_TOKEN_ELLIPSIS = 13,

    KS_TOKEN_KW_FALSE = 14,
    KS_TOKEN_KW_NONE = 15,
    KS_TOKEN_KW_TRUE = 16,
    KS_TOKEN_KW___DEBUG__ = 17,
    KS_TOKEN_KW_AND = 18,
    KS_TOKEN_KW_AS = 19,
    KS_TOKEN_KW_ASSERT = 20,
    KS_TOKEN_KW_ASYNC = 21,
    KS_TOKEN_KW_AWAIT = 22,
    KS_TOKEN_KW_BREAK = 23,
    KS_TOKEN_KW_CLASS = 24,
    KS_TOKEN_KW_CONTINUE = 25,
    KS_TOKEN_KW_DEF = 26,
    KS_TOKEN_KW_DEL = 27,
    KS_TOKEN_KW_ELIF = 28,
    KS_TOKEN_KW_ELSE = 29,
    KS_TOKEN_KW_EXCEPT = 30,
    KS_TOKEN_KW_FINALLY = 31,
    KS_TOKEN_KW_FOR = 32,
    KS_TOKEN_KW_FROM = 33,
    KS_TOKEN_KW_GLOBAL = 34,
    KS_TOKEN_KW_IF = 35,
    KS_TOKEN_KW_IMPORT = 36,
    KS_TOKEN_KW_IN = 37,
    KS_TOKEN_KW_IS = 38,
    KS_TOKEN_KW_LAMBDA = 39,
    KS_TOKEN_KW_NONLOCAL = 40,
    KS_TOKEN_KW_NOT = 41,
    KS_TOKEN_KW_OR = 42,
    KS_TOKEN_KW_PASS = 43,
    KS_TOKEN_KW_RAISE = 44,
    KS_TOKEN_KW_RETURN = 45,
    KS_TOKEN_KW_TRY = 46,
    KS_TOKEN_KW_WHILE = 47,
    KS_TOKEN_KW_WITH = 48,
    KS_TOKEN_KW_YIELD = 49,

    KS_TOKEN_OP_ASSIGN = 50,  // :=
    KS_TOKEN_OP_TILDE = 51,
    KS_TOKEN_OP_LESS = 52,
    KS_TOKEN_OP_MORE = 53,
    KS_TOKEN_OP_DBL_EQUAL = 54,
    KS_TOKEN_OP_LESS_EQUAL = 55,
    KS_TOKEN_OP_MORE_EQUAL = 56,
    KS_TOKEN_OP_NOT_EQUAL = 57,
    KS_TOKEN_OP_PIPE = 58,
    KS_TOKEN_OP_CARET = 59,
    KS_TOKEN_OP_AMPERSAND = 60,
    KS_TOKEN_OP_DBL_LESS = 61,
    KS_TOKEN_OP_DBL_MORE = 62,
    KS_TOKEN_OP_PLUS = 63,
    KS_TOKEN_OP_MINUS = 64,
    KS_TOKEN_OP_STAR = 65,
    KS_TOKEN_OP_AT = 66,
    KS_TOKEN_OP_DBL_SLASH = 67,
    KS_TOKEN_OP_SLASH = 68,
    KS_TOKEN_OP_PERCENT = 69,
    KS_TOKEN_OP_DBL_STAR = 70,

    KS_TOKEN_DEL_PIPE_EQUAL = 71,
    KS_TOKEN_DEL_CARET_EQUAL = 72,
    KS_TOKEN_DEL_AMPERSAND_EQUAL = 73,
    KS_TOKEN_DEL_DBL_LESS_EQUAL = 74,
    KS_TOKEN_DEL_DBL_MORE_EQUAL = 75,
    KS_TOKEN_DEL_PLUS_EQUAL = 76,
    KS_TOKEN_DEL_MINUS_EQUAL = 77,
    KS_TOKEN_DEL_STAR_EQUAL = 78,
    KS_TOKEN_DEL_AT_EQUAL = 79,
    KS_TOKEN_DEL_DBL_SLASH_EQUAL = 80,
    KS_TOKEN_DEL_SLASH_EQUAL = 81,
    KS_TOKEN_DEL_PERCENT_EQUAL = 82,
    KS_TOKEN_DEL_DBL_STAR_EQUAL = 83,

    KS_TOKEN_DEL_PAREN_OPEN = 84,
    KS_TOKEN_DEL_PAREN_CLOSE = 85,
    KS_TOKEN_DEL_BRACKET_OPEN = 86,
    KS_TOKEN_DEL_BRACKET_CLOSE = 87,
    KS_TOKEN_DEL_BRACE_OPEN = 88,
    KS_TOKEN_DEL_BRACE_CLOSE = 89,
    KS_TOKEN_DEL_COMMA = 90,
    KS_TOKEN_DEL_COLON = 91,
    KS_TOKEN_DEL_PERIOD = 92,
    KS_TOKEN_DEL_SEMICOLON = 93,
    KS_TOKEN_DEL_EQUAL = 94,
    KS_TOKEN_DEL_MINUS_MORE = 95,  // ->

    KS_TOKEN_NUMBER_OF = 96,
} ks_token_kind_t;

struct ks_lexer_t {
    qstr source_name;        // file name, or <stdin>/<string>: copied into error tracebacks
    ks_reader_t reader;

    unichar chr0, chr1, chr2;                    // look-ahead window; chr0 is current
    unichar chr0_saved, chr1_saved, chr2_saved;  // the window while f-string args are injected

    size_t line;    // position of chr0, from 1
    size_t column;

    ks_int_t emit_dent;             // > 0: INDENTs to emit; < 0: DEDENTs to emit
    ks_int_t nested_bracket_level;  // depth of open ( [ {

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;         // indentation columns; [0] is 0 and never popped

    size_t tok_line;    // where the current token starts
    size_t tok_column;
    ks_token_kind_t tok_kind;
    vstr_t vstr;            // the current token's text or decoded value
    vstr_t fstring_args;    // pending ".format(...)" argument text of the current f-string
    size_t fstring_args_idx;  // read position while injecting fstring_args; 0 otherwise
};

// Allocates a lexer over reader and reads the first token. A first token that does not
// start in column 1 (and is not NEWLINE) is reported as INDENT.
ks_lexer_t *ks_lexer_new(qstr source_name, ks_reader_t reader);
// A lexer over str[0..len); free_len as for the memory reader.
ks_lexer_t *ks_lexer_new_from_str_len(qstr source_name, const char *str, size_t len, size_t free_len);
// A lexer over a file; its name is also the source name. OSError when it cannot be read.
ks_lexer_t *ks_lexer_new_from_file(qstr filename);
// Advances to the next token.
void ks_lexer_to_next(ks_lexer_t *lex);
// Closes the reader and frees the lexer and its buffers; null is allowed.
void ks_lexer_free(ks_lexer_t *lex);
