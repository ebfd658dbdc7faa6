// The lexer: token streams of sources (every token kind, indentation and its errors, every
// literal form and escape, f-strings, continuation lines, comments, line ends), token
// positions, the errors it raises, and the readers under it (memory, the buffered file
// core with a scripted file layer, and the host's POSIX files).
//
// A token stream is written as text: kinds without the KS_TOKEN_ prefix, separated by
// spaces, each followed by its text in double quotes when it has one (escaped like C).
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "host/views.h"

#include "py/malloc.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/reader.h"

namespace {

using namespace interp;

// The fixture of the whole suite. It asks for a larger heap than the default and leaves the other
// options alone: only the name pools are started, the heap cannot grow, and the native stack is
// scanned, so a lexer held in a test's local variable survives a collection.
class LexerTest : public InterpTest {
protected:
    LexerTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// ---- helpers -------------------------------------------------------------------------------

std::string escaped(const char *text, size_t len) {
    // The result is printable ASCII whatever the input, so that an expected stream can be written
    // as a plain string literal. The length is passed in, so a NUL does not end the text.
    std::string out = "\"";
    for (size_t i = 0; i < len; i++) {
        // With a signed char, the byte 0xc3 would be negative and %02x would print it as ffffffc3,
        // which buf would cut short. The cast keeps the form at two digits.
        unsigned char c = static_cast<unsigned char>(text[i]);
        char buf[8];
        // Quotes and backslashes are escaped so that the closing quote of a token's text cannot be
        // mistaken for a part of it.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// This relies on the order of the enumeration: the kinds from NAME to BYTES must stay contiguous.
// For these the text is written even when it is empty, which is how an empty literal shows as
// STRING\"\" rather than as a bare STRING.
bool has_text(ks_token_kind_t kind) { return kind >= KS_TOKEN_NAME && kind <= KS_TOKEN_BYTES; }

// Every token until END, the text of each with it.
std::string describe_tokens(ks_lexer_t *lex, bool with_positions = false) {
    std::string out;
    for (;;) {
        // The lexer already holds its first token when it is created, so the loop describes the
        // current token before it advances. An input without tokens therefore gives just END.
        if (!out.empty()) {
            out += ' ';
        }
        out += ks_token_kind_name(lex->tok_kind);
        // The second condition shows text that a kind outside the range carries, such as a
        // keyword's spelling, the start of an unterminated string or what an INVALID literal had
        // collected. It also shows the \"x\" that is already in the buffer when the first line is
        // indented and INDENT is reported.
        if (has_text(lex->tok_kind) || lex->vstr.len != 0) {
            out += escaped(lex->vstr.buf, lex->vstr.len);
        }
        // Positions are written as @line:column, so a name at the start of the third line ends in
        // @3:1.
        if (with_positions) {
            out += "@" + std::to_string(lex->tok_line) + ":" + std::to_string(lex->tok_column);
        }
        if (lex->tok_kind == KS_TOKEN_END) {
            return out;
        }
        ks_lexer_to_next(lex);
    }
}

// The same text always gives the same qstr, which lets the Errors test compare this value with the
// file entry of a traceback.
qstr source_name() { return qstr_from_str("<test>"); }

// A lexer over a heap copy of src, which the lexer owns (so src may be a temporary).
ks_lexer_t *lexer_of(const std::string &src) {
    // The extra byte keeps the allocation size above 0 even for an empty source. That matters
    // because the size is also what hands the buffer to the lexer: a size of 0 would mean that the
    // text is borrowed.
    char *copy = static_cast<char *>(m_malloc_unscanned(src.size() + 1));
    // The copy goes by length, so a NUL inside the source reaches the lexer.
    memcpy(copy, src.data(), src.size());
    return ks_lexer_new_from_str_len(source_name(), copy, src.size(), src.size() + 1);
}

std::string tokens_of(const std::string &src, bool with_positions = false) {
    // The lexer is freed here, which a raised exception would skip. Tests that expect an error
    // therefore call lexer_of and describe_tokens themselves and keep the pointer.
    ks_lexer_t *lex = lexer_of(src);
    std::string out = describe_tokens(lex, with_positions);
    ks_lexer_free(lex);
    return out;
}

// Every kind that tokens_of(src) yields.
void collect_kinds(const std::string &src, std::set<unsigned> *kinds) {
    ks_lexer_t *lex = lexer_of(src);
    for (;;) {
        // The kind is recorded before the test for the end, so END is in the set as well.
        kinds->insert(lex->tok_kind);
        if (lex->tok_kind == KS_TOKEN_END) {
            break;
        }
        ks_lexer_to_next(lex);
    }
    ks_lexer_free(lex);
}

// ---- token streams -------------------------------------------------------------------------

struct stream_case {
    // It becomes part of the test's name, where case_name turns other characters than letters and
    // digits into '_'. Names must stay distinct after that change.
    const char *name;
    // This is a C string, so it ends at its first NUL. A source that contains one needs a test of
    // its own.
    const char *src;
    // The expected form is what describe_tokens writes without positions. Backslashes are doubled
    // twice over, once for this C++ literal and once for the escaping of the token text.
    const char *tokens;
};

// Some results are not obvious from the source. Adjacent literals of one type join into one token.
// An f-string is rewritten as a call of format: f'{x=}' gives the tokens of \"x={}\".format((x),),
// with each field in its own parentheses and followed by a comma. Plain literals joined to an
// f-string have their braces doubled, so that format gives them back unchanged. Numbers lose their
// underscores, and the exponent letter of a float becomes lower case.
const stream_case stream_cases[] = {
    // names and keywords
    {"names", "x _y z9 \xc3\xa9t\xc3\xa9\n", "NAME\"x\" NAME\"_y\" NAME\"z9\" NAME\"\\xc3\\xa9t\\xc3\\xa9\" NEWLINE END"},
    {"keywords_1", "False None True and as assert async await break class continue def\n",
     "KW_FALSE\"False\" KW_NONE\"None\" KW_TRUE\"True\" KW_AND\"and\" KW_AS\"as\" KW_ASSERT\"assert\" "
     "KW_ASYNC\"async\" KW_AWAIT\"await\" KW_BREAK\"break\" KW_CLASS\"class\" KW_CONTINUE\"continue\" "
     "KW_DEF\"def\" NEWLINE END"},
    {"keywords_2", "del elif else except finally for from global if import in is\n",
     "KW_DEL\"del\" KW_ELIF\"elif\" KW_ELSE\"else\" KW_EXCEPT\"except\" KW_FINALLY\"finally\" KW_FOR\"for\" "
     "KW_FROM\"from\" KW_GLOBAL\"global\" KW_IF\"if\" KW_IMPORT\"import\" KW_IN\"in\" KW_IS\"is\" NEWLINE END"},
    {"keywords_3", "lambda nonlocal not or pass raise return try while with yield\n",
     "KW_LAMBDA\"lambda\" KW_NONLOCAL\"nonlocal\" KW_NOT\"not\" KW_OR\"or\" KW_PASS\"pass\" KW_RAISE\"raise\" "
     "KW_RETURN\"return\" KW_TRY\"try\" KW_WHILE\"while\" KW_WITH\"with\" KW_YIELD\"yield\" NEWLINE END"},
    {"debug_is_true", "__debug__\n", "KW_TRUE\"__debug__\" NEWLINE END"},
    {"keyword_prefixes_are_names", "Falsey iff _None definitely\n",
     "NAME\"Falsey\" NAME\"iff\" NAME\"_None\" NAME\"definitely\" NEWLINE END"},
    // operators and delimiters, longest match
    {"comparisons", "< > == <= >= != :=\n",
     "OP_LESS OP_MORE OP_DBL_EQUAL OP_LESS_EQUAL OP_MORE_EQUAL OP_NOT_EQUAL OP_ASSIGN NEWLINE END"},
    {"binary_operators", "~ | ^ & << >> + - * @ // / % **\n",
     "OP_TILDE OP_PIPE OP_CARET OP_AMPERSAND OP_DBL_LESS OP_DBL_MORE OP_PLUS OP_MINUS OP_STAR OP_AT "
     "OP_DBL_SLASH OP_SLASH OP_PERCENT OP_DBL_STAR NEWLINE END"},
    {"augmented_assignments", "|= ^= &= <<= >>= += -= *= @= //= /= %= **=\n",
     "DEL_PIPE_EQUAL DEL_CARET_EQUAL DEL_AMPERSAND_EQUAL DEL_DBL_LESS_EQUAL DEL_DBL_MORE_EQUAL "
     "DEL_PLUS_EQUAL DEL_MINUS_EQUAL DEL_STAR_EQUAL DEL_AT_EQUAL DEL_DBL_SLASH_EQUAL DEL_SLASH_EQUAL "
     "DEL_PERCENT_EQUAL DEL_DBL_STAR_EQUAL NEWLINE END"},
    {"delimiters", "( ) [ ] { } , : . ; = ->\n",
     "DEL_PAREN_OPEN DEL_PAREN_CLOSE DEL_BRACKET_OPEN DEL_BRACKET_CLOSE DEL_BRACE_OPEN DEL_BRACE_CLOSE "
     "DEL_COMMA DEL_COLON DEL_PERIOD DEL_SEMICOLON DEL_EQUAL DEL_MINUS_MORE NEWLINE END"},
    {"operators_without_spaces", "a<<=b**=c//d->e\n",
     "NAME\"a\" DEL_DBL_LESS_EQUAL NAME\"b\" DEL_DBL_STAR_EQUAL NAME\"c\" OP_DBL_SLASH NAME\"d\" DEL_MINUS_MORE "
     "NAME\"e\" NEWLINE END"},
    {"ellipsis_and_periods", "... .. .\n", "ELLIPSIS DEL_PERIOD DEL_PERIOD DEL_PERIOD NEWLINE END"},
    {"invalid_characters", "$ ? ! `\n", "INVALID INVALID INVALID INVALID NEWLINE END"},
    {"backslash_not_at_line_end", "a \\ b\n", "NAME\"a\" INVALID NAME\"b\" NEWLINE END"},
    // numbers
    {"integers", "0 1_000 0x1E5 0X1f 0o17 0b101 00\n",
     "INTEGER\"0\" INTEGER\"1000\" INTEGER\"0x1E5\" INTEGER\"0X1f\" INTEGER\"0o17\" INTEGER\"0b101\" "
     "INTEGER\"00\" NEWLINE END"},
    {"floats", "1E5 1.5e-3 .5 5. 1e+5 1_0.0_1\n",
     "FLOAT_OR_IMAG\"1e5\" FLOAT_OR_IMAG\"1.5e-3\" FLOAT_OR_IMAG\".5\" FLOAT_OR_IMAG\"5.\" "
     "FLOAT_OR_IMAG\"1e+5\" FLOAT_OR_IMAG\"10.01\" NEWLINE END"},
    {"imaginary", "2j .5J 1e3j\n", "FLOAT_OR_IMAG\"2j\" FLOAT_OR_IMAG\".5J\" FLOAT_OR_IMAG\"1e3j\" NEWLINE END"},
    {"letters_are_absorbed", "12abc 0x1.5\n", "INTEGER\"12abc\" FLOAT_OR_IMAG\"0x1.5\" NEWLINE END"},
    {"attribute_of_number", "1 .real x.y\n",
     "INTEGER\"1\" DEL_PERIOD NAME\"real\" NAME\"x\" DEL_PERIOD NAME\"y\" NEWLINE END"},
    // string and bytes literals
    {"quotes", "'a' \"b\"\n", "STRING\"ab\" NEWLINE END"},
    {"triple_quotes", "'''a\n'b''c''' \"\"\"d\"e\"\"\"\n", "STRING\"a\\n'b''cd\\\"e\" NEWLINE END"},
    {"empty_strings", "'' \"\"\"\"\"\" b''\n", "STRING\"\" BYTES\"\" NEWLINE END"},
    {"concatenation", "\"ab\" 'cd'\n", "STRING\"abcd\" NEWLINE END"},
    {"str_then_bytes", "\"ab\" b\"cd\" b'e' 'f'\n", "STRING\"ab\" BYTES\"cde\" STRING\"f\" NEWLINE END"},
    {"concatenation_in_brackets", "(\"a\" # c\n \"b\")\n", "DEL_PAREN_OPEN STRING\"ab\" DEL_PAREN_CLOSE NEWLINE END"},
    {"no_concatenation_across_lines", "\"a\"\n\"b\"\n", "STRING\"a\" NEWLINE STRING\"b\" NEWLINE END"},
    {"prefixes", "u'a' r'b' b'c' br'd' rb'e' f'g' fr'h' rf'i'\n",
     "STRING\"ab\" BYTES\"cde\" STRING\"ghi\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_CLOSE NEWLINE END"},
    {"prefix_combinations_not_recognised", "ub'a' Rb'b' bb'c'\n",
     "NAME\"ub\" STRING\"a\" NAME\"Rb\" STRING\"b\" NAME\"bb\" STRING\"c\" NEWLINE END"},
    {"prefix_letters_as_names", "b r f u\n", "NAME\"b\" NAME\"r\" NAME\"f\" NAME\"u\" NEWLINE END"},
    {"simple_escapes", "'\\\\ \\' \\\" \\a\\b\\f\\n\\r\\t\\v'\n", "STRING\"\\\\ ' \\\" \\x07\\x08\\x0c\\n\\x0d\\x09\\x0b\" NEWLINE END"},
    {"octal_escapes", "'\\101\\0\\12x\\7777'\n", "STRING\"A\\x00\\nx\\xc7\\xbf7\" NEWLINE END"},
    {"hex_escapes", "'\\x41\\xe9' b'\\xff'\n", "STRING\"A\\xc3\\xa9\" BYTES\"\\xff\" NEWLINE END"},
    {"unicode_escapes", "'\\u00e9\\u1234\\U0001F600'\n", "STRING\"\\xc3\\xa9\\xe1\\x88\\xb4\\xf0\\x9f\\x98\\x80\" NEWLINE END"},
    {"unicode_escapes_in_bytes_are_kept", "b'\\u1234\\U0001F600'\n", "BYTES\"\\\\u1234\\\\U0001F600\" NEWLINE END"},
    {"unknown_escape_kept", "'\\q\\8'\n", "STRING\"\\\\q\\\\8\" NEWLINE END"},
    {"escaped_newline", "'a\\\nb'\n", "STRING\"ab\" NEWLINE END"},
    {"raw_keeps_backslashes", "r'\\n\\'' rb'\\x'\n", "STRING\"\\\\n\\\\'\" BYTES\"\\\\x\" NEWLINE END"},
    {"utf8_passes_through", "'\xe2\x82\xac'\n", "STRING\"\\xe2\\x82\\xac\" NEWLINE END"},
    // bad literals
    {"hex_escape_too_short", "'\\x4' x\n", "INVALID NAME\"x\" NEWLINE END"},
    {"unicode_escape_too_short", "'\\u12' '\\U0010FFFF'\n", "INVALID\"\\xf4\\x8f\\xbf\\xbf\" NEWLINE END"},
    {"code_point_too_large", "'\\U00110000'\n", "INVALID NEWLINE END"},
    {"bytes_code_too_large", "b'\\777'\n", "INVALID NEWLINE END"},
    {"unterminated_at_newline", "'abc\nx\n", "LONELY_STRING_OPEN\"abc\" NEWLINE NAME\"x\" NEWLINE END"},
    {"unterminated_at_end", "'''abc\n", "LONELY_STRING_OPEN\"abc\\n\" END"},
    {"unterminated_after_backslash", "'abc\\", "LONELY_STRING_OPEN\"abc\" END"},
    // f-strings
    {"fstring_conversion_and_spec", "f\"a{x!r:>5}b\"\n",
     "STRING\"a{!r:>5}b\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"x\" DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_self_documenting", "f'{x=}'\n",
     "STRING\"x={}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"x\" DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_doubled_braces", "f'{{}}'\n", "STRING\"{{}}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_nested_braces", "f'{ {1: 2}[1] }'\n",
     "STRING\"{}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN DEL_BRACE_OPEN INTEGER\"1\" DEL_COLON "
     "INTEGER\"2\" DEL_BRACE_CLOSE DEL_BRACKET_OPEN INTEGER\"1\" DEL_BRACKET_CLOSE DEL_PAREN_CLOSE DEL_COMMA "
     "DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_nested_field_in_spec", "f'{x:{w}.{p}}'\n",
     "STRING\"{:{}.{}}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"x\" DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_OPEN NAME\"w\" DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_OPEN NAME\"p\" DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_not_equal_is_expression", "f'{a!=b!s}'\n",
     "STRING\"{!s}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"a\" OP_NOT_EQUAL NAME\"b\" "
     "DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_call_with_colon_in_parens", "f'{g(a, b)[0]:x}'\n",
     "STRING\"{:x}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"g\" DEL_PAREN_OPEN NAME\"a\" "
     "DEL_COMMA NAME\"b\" DEL_PAREN_CLOSE DEL_BRACKET_OPEN INTEGER\"0\" DEL_BRACKET_CLOSE DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_followed_by_tokens", "f'{a}' + z\n",
     "STRING\"{}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"a\" DEL_PAREN_CLOSE DEL_COMMA "
     "DEL_PAREN_CLOSE OP_PLUS NAME\"z\" NEWLINE END"},
    {"fstring_joins_plain_literals_as_text", "'a{' f'{b}' '}c'\n",
     "STRING\"a{{{}}}c\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"b\" DEL_PAREN_CLOSE "
     "DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_triple_quoted_field_over_lines", "f'''{a +\nb}'''\n",
     "STRING\"{}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"a\" OP_PLUS NAME\"b\" "
     "DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    {"fstring_other_quote_in_field", "f\"{d['k']}\"\n",
     "STRING\"{}\" DEL_PERIOD NAME\"format\" DEL_PAREN_OPEN DEL_PAREN_OPEN NAME\"d\" DEL_BRACKET_OPEN STRING\"k\" "
     "DEL_BRACKET_CLOSE DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE END"},
    // lines, indentation, comments
    {"indent_and_dedent", "if x:\n    y\n    z\nw\n",
     "KW_IF\"if\" NAME\"x\" DEL_COLON NEWLINE INDENT NAME\"y\" NEWLINE NAME\"z\" NEWLINE DEDENT NAME\"w\" NEWLINE END"},
    {"two_dedents_at_once", "a\n b\n  c\nd\n",
     "NAME\"a\" NEWLINE INDENT NAME\"b\" NEWLINE INDENT NAME\"c\" NEWLINE DEDENT DEDENT NAME\"d\" NEWLINE END"},
    {"dedents_at_end_of_input", "a\n b\n  c",
     "NAME\"a\" NEWLINE INDENT NAME\"b\" NEWLINE INDENT NAME\"c\" NEWLINE DEDENT DEDENT END"},
    {"dedent_mismatch", "a\n    b\n  c\n", "NAME\"a\" NEWLINE INDENT NAME\"b\" DEDENT_MISMATCH DEDENT NAME\"c\" NEWLINE END"},
    {"first_line_indented", "  x\n", "INDENT\"x\" NEWLINE END"},
    {"tab_is_eight_columns", "a\n\tb\n        c\n", "NAME\"a\" NEWLINE INDENT NAME\"b\" NEWLINE NAME\"c\" NEWLINE DEDENT END"},
    {"blank_and_comment_lines_keep_indent", "a\n  b\n\n# c\n      # d\n  e\n",
     "NAME\"a\" NEWLINE INDENT NAME\"b\" NEWLINE NAME\"e\" NEWLINE DEDENT END"},
    {"brackets_ignore_lines", "(1,\n 2)\n",
     "DEL_PAREN_OPEN INTEGER\"1\" DEL_COMMA INTEGER\"2\" DEL_PAREN_CLOSE NEWLINE END"},
    {"line_continuation", "x = 1 + \\\n    2\n", "NAME\"x\" DEL_EQUAL INTEGER\"1\" OP_PLUS INTEGER\"2\" NEWLINE END"},
    {"comments", "x # one\n# two\ny\n", "NAME\"x\" NEWLINE NAME\"y\" NEWLINE END"},
    {"comment_at_end_without_newline", "x # one", "NAME\"x\" NEWLINE END"},
    {"empty_input", "", "END"},
    {"only_blanks", "   \n\n", "NEWLINE END"},
    {"form_feed_and_vertical_tab_are_blanks", "a\f\vb\n", "NAME\"a\" NAME\"b\" NEWLINE END"},
};

// As a fixture with a parameter, it gives each row of the table a fresh interpreter, so one row
// cannot disturb the next.
class TokenStreams : public LexerTest, public ::testing::WithParamInterface<stream_case> {};

TEST_P(TokenStreams, Match) {
    const stream_case &c = GetParam();
    // The whole stream is compared as one string, so a missing, extra or reordered token fails the
    // row and the message shows both streams in full.
    EXPECT_EQ(tokens_of(c.src), c.tokens) << c.name;
}

// The last argument names the tests after their rows, so a failure reads
// Lexer/TokenStreams.Match/crlf_style names instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Lexer, TokenStreams, ::testing::ValuesIn(stream_cases), case_name<stream_case>);

// The table above shows every kind the lexer can produce (4 is unused and __debug__ is
// reported as True).
TEST_F(LexerTest, StreamTableCoversEveryKind) {
    std::set<unsigned> kinds;
    for (const stream_case &c : stream_cases) {
        // One set gathers the kinds of the whole table. A row counts by what the lexer really
        // yields for it, not by its expected text.
        collect_kinds(c.src, &kinds);
    }
    // The loop runs over the enumeration, so a kind added there fails this test by name until a
    // row of the table produces it.
    for (unsigned k = 0; k < KS_TOKEN_NUMBER_OF; k++) {
        if (k == 4 || k == KS_TOKEN_KW___DEBUG__) {
            continue;
        }
        EXPECT_TRUE(kinds.count(k)) << ks_token_kind_name(k);
    }
}

// A NUL byte is an invalid character (a C string would end at it, so it has its own test).
TEST_F(LexerTest, NulByteIsInvalid) {
    // The explicit length of 4 is needed: without it the string would be built up to the NUL and
    // hold just \"a\".
    EXPECT_EQ(tokens_of(std::string("a\0b\n", 4)), "NAME\"a\" INVALID NAME\"b\" NEWLINE END");
}

// ---- equivalent sources ---------------------------------------------------------------------

struct equivalence_case {
    // A pair holds two spellings of one program. Both are lexed and their streams compared without
    // positions, so the two may differ in columns and line counts.
    const char *name;
    const char *src;
    const char *same_as;
};

// The rows cover line ends and tabs. A tab moves to the next multiple of eight columns, so a
// single tab, three spaces and a tab, and eight spaces are the same indentation. Line ends inside
// a triple-quoted string are also turned into \\n.
const equivalence_case equivalence_cases[] = {
    {"missing_final_newline", "if x:\n    y = 1", "if x:\n    y = 1\n"},
    {"crlf", "if x:\r\n    y = 'a'\r\n\r\nz\r\n", "if x:\n    y = 'a'\n\nz\n"},
    {"lone_cr", "if x:\r    y\r\rz\r", "if x:\n    y\n\nz\n"},
    {"crlf_in_triple_quoted", "'''a\r\nb'''\r\n", "'''a\nb'''\n"},
    {"crlf_continuation", "x = 1 + \\\r\n 2\r\n", "x = 1 + 2\n"},
    {"tab_and_spaces", "if x:\n\ty\n        z\n", "if x:\n        y\n        z\n"},
    {"spaces_then_tab", "if x:\n   \ty\n", "if x:\n        y\n"},
};

class Equivalences : public LexerTest, public ::testing::WithParamInterface<equivalence_case> {};

TEST_P(Equivalences, SameTokens) {
    const equivalence_case &c = GetParam();
    // This shows only that the two sides agree. A change that alters both alike would pass here,
    // and the stream table is what pins the actual tokens.
    EXPECT_EQ(tokens_of(c.src), tokens_of(c.same_as)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lexer, Equivalences, ::testing::ValuesIn(equivalence_cases), case_name<equivalence_case>);

// ---- positions ------------------------------------------------------------------------------

struct position_case {
    // Rows have the same shape as a stream_case, but their expected text includes a position after
    // each token.
    const char *name;
    const char *src;
    const char *tokens;
};

// Lines and columns count from 1, and tabs count to stops of eight: after \"(\" a tab leads from
// column 2 to 9, and after eight spaces it leads from 9 to 17. The tokens made from an f-string
// have no place of their own in the source. For f'{a}'+b they are all reported at column 7, just
// behind the six characters of the literal, where the real '+' also stands.
const position_case position_cases[] = {
    {"columns_and_lines", "ab = 1\n  \ncd\n",
     "NAME\"ab\"@1:1 DEL_EQUAL@1:4 INTEGER\"1\"@1:6 NEWLINE@1:7 NAME\"cd\"@3:1 NEWLINE@3:3 END@4:1"},
    {"tab_stops", "(\tx,\n \ty,\n        \tz)\n",
     "DEL_PAREN_OPEN@1:1 NAME\"x\"@1:9 DEL_COMMA@1:10 NAME\"y\"@2:9 DEL_COMMA@2:10 NAME\"z\"@3:17 "
     "DEL_PAREN_CLOSE@3:18 NEWLINE@3:19 END@4:1"},
    {"after_fstring_columns_stay_true", "f'{a}'+b\n",
     "STRING\"{}\"@1:1 DEL_PERIOD@1:7 NAME\"format\"@1:7 DEL_PAREN_OPEN@1:7 DEL_PAREN_OPEN@1:7 NAME\"a\"@1:7 "
     "DEL_PAREN_CLOSE@1:7 DEL_COMMA@1:7 DEL_PAREN_CLOSE@1:7 OP_PLUS@1:7 NAME\"b\"@1:8 NEWLINE@1:9 END@2:1"},
    {"dedent_at_next_line", "a\n  b\nc\n",
     "NAME\"a\"@1:1 NEWLINE@1:2 INDENT@2:3 NAME\"b\"@2:3 NEWLINE@2:4 DEDENT@3:1 NAME\"c\"@3:1 NEWLINE@3:2 END@4:1"},
    {"crlf_counts_one_line", "a\r\nb\r\n", "NAME\"a\"@1:1 NEWLINE@1:2 NAME\"b\"@2:1 NEWLINE@2:2 END@3:1"},
    {"multi_line_string_starts_at_its_quote", "x = '''a\nb''' + c\n",
     "NAME\"x\"@1:1 DEL_EQUAL@1:3 STRING\"a\\nb\"@1:5 OP_PLUS@2:6 NAME\"c\"@2:8 NEWLINE@2:9 END@3:1"},
};

class Positions : public LexerTest, public ::testing::WithParamInterface<position_case> {};

TEST_P(Positions, Match) {
    const position_case &c = GetParam();
    // The second argument turns the positions on. The kinds and texts are compared along with
    // them.
    EXPECT_EQ(tokens_of(c.src, true), c.tokens) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lexer, Positions, ::testing::ValuesIn(position_cases), case_name<position_case>);

// ---- raised errors ----------------------------------------------------------------------------

struct error_case {
    // A row expects one exception: its exact type, its message and the place it is reported at.
    const char *name;
    const char *src;
    const ks_obj_type_t *type;
    const char *message;
    size_t line;  // of the traceback entry, 0 for none
};

// The f-string cases are a mended fault: the copy of a field used to run past the end of
// its literal and swallow the rest of the file into the arguments.
const error_case error_cases[] = {
    {"fstring_field_reaches_closing_quote", "a = 1\nb = f'{x'\nc = 2\n", &ks_type_SyntaxError,
     "f-string: expecting '}'", 2},
    {"fstring_field_reaches_newline", "b = f'{x\nc = 2\n", &ks_type_SyntaxError, "f-string: expecting '}'", 1},
    {"fstring_field_reaches_end_of_input", "b = f'''{x\n\n", &ks_type_SyntaxError, "f-string: expecting '}'", 1},
    {"fstring_field_reaches_triple_closing_quote", "f'''{x'''\n", &ks_type_SyntaxError, "f-string: expecting '}'", 1},
    {"fstring_closing_paren_below_zero", "f'{x)}'\n", &ks_type_SyntaxError, "f-string: unmatched ')'", 1},
    {"fstring_closing_bracket_below_zero", "f'{]}'\n", &ks_type_SyntaxError, "f-string: unmatched ']'", 1},
    {"fstring_empty_field", "f'a{ }b'\n", &ks_type_SyntaxError, "f-string: empty expression not allowed", 1},
    {"fstring_empty_self_documenting_field", "f'{=}'\n", &ks_type_SyntaxError,
     "f-string: empty expression not allowed", 1},
    {"fstring_nested_fstring", "f'{f\"{x}\"}'\n", &ks_type_SyntaxError, "f-string: nested f-strings not supported", 1},
    {"unicode_name_escape", "'\\N{DASH}'\n", &ks_type_NotImplementedError, "unicode name escapes", 0},
};

class Errors : public LexerTest, public ::testing::WithParamInterface<error_case> {};

TEST_P(Errors, Raised) {
    const error_case &c = GetParam();
    // The pointer lives outside the lambda so that it outlasts the jump. When the very first token
    // raises, ks_lexer_new_from_str_len does not return and the pointer stays null, which
    // ks_lexer_free accepts.
    ks_lexer_t *lex = nullptr;
    ks_obj_t exc = raised_by([&] {
        lex = lexer_of(c.src);
        // The text is thrown away. The call is there to pull tokens until the bad one is reached.
        describe_tokens(lex);
    });
    // This must stop the test when nothing was raised, because the checks below read the exception
    // object.
    ASSERT_NE(exc, KS_OBJ_NULL) << c.name;
    EXPECT_TRUE(ks_obj_is_exact_type(exc, c.type)) << c.name;
    EXPECT_EQ(message_of(exc), c.message) << c.name;
    size_t n;
    size_t *tb;
    // The traceback is a flat array with three values per entry, and n counts values, not entries.
    // A single entry thus gives n = 3, with the source name in tb[0] and the line in tb[1].
    ks_obj_exception_get_traceback(exc, &n, &tb);
    if (c.line == 0) {
        EXPECT_EQ(n, 0u) << c.name;
    } else {
        // The length is asserted, not just expected, so that tb is not read when it has no entry.
        ASSERT_EQ(n, 3u) << c.name;
        EXPECT_EQ(tb[0], size_t(source_name()));
        EXPECT_EQ(tb[1], c.line) << c.name;
    }
    ks_lexer_free(lex);
}

INSTANTIATE_TEST_SUITE_P(Lexer, Errors, ::testing::ValuesIn(error_cases), case_name<error_case>);

// ---- stream behaviour ------------------------------------------------------------------------

TEST_F(LexerTest, EndRepeats) {
    // The source \"x\" yields NAME, NEWLINE and END. The first step reaches NEWLINE, the second
    // END, and the third already asks for a token past the end. The two steps further down repeat
    // that.
    ks_lexer_t *lex = lexer_of("x");
    for (int i = 0; i < 3; i++) {
        ks_lexer_to_next(lex);
    }
    EXPECT_EQ(lex->tok_kind, KS_TOKEN_END);
    ks_lexer_to_next(lex);
    ks_lexer_to_next(lex);
    EXPECT_EQ(lex->tok_kind, KS_TOKEN_END);
    ks_lexer_free(lex);
}

// Error paths depend on this: a lexer that failed while starting leaves the caller with a null
// pointer to free.
TEST_F(LexerTest, FreeAcceptsNull) { ks_lexer_free(nullptr); }

TEST_F(LexerTest, DeepIndentationGrowsTheStack) {
    // Line i is indented by i spaces, so each line after the first opens a level. With 300 lines
    // the lexer must remember 299 open levels at once.
    constexpr int depth = 300;
    std::string src;
    for (int i = 0; i < depth; i++) {
        src += std::string(i, ' ') + "x\n";
    }
    std::string expected;
    for (int i = 0; i < depth; i++) {
        // The first line opens no level and also starts the string, so it has neither INDENT nor a
        // leading space.
        expected += i == 0 ? "NAME\"x\" NEWLINE" : " INDENT NAME\"x\" NEWLINE";
    }
    // The count starts at 1 because there is one DEDENT less than there are lines: 299 levels are
    // closed together at the end of the input.
    for (int i = 1; i < depth; i++) {
        expected += " DEDENT";
    }
    EXPECT_EQ(tokens_of(src), expected + " END");
}

TEST_F(LexerTest, LongInputLexesThrough) {
    std::string src;
    // The lines add up to 448890 bytes, which is more than the 256 KB heap could hold. Lexing them
    // to the end shows that the memory in use does not grow with the input.
    for (int i = 0; i < 20000; i++) {
        src += "v" + std::to_string(i) + " = f'{a}' + 0x1F\n";
    }
    // The text stays where it is (not copied to the heap): the lexer only holds a line.
    ks_lexer_t *lex = ks_lexer_new_from_str_len(source_name(), src.data(), src.size(), 0);
    size_t names = 0;
    while (lex->tok_kind != KS_TOKEN_END) {
        // The kinds are counted on the way instead of collecting a description of the whole
        // stream.
        names += lex->tok_kind == KS_TOKEN_NAME;
        ks_lexer_to_next(lex);
    }
    // The last line ends with a newline, so END stands on the line after it.
    EXPECT_EQ(lex->tok_line, 20001u);
    // Each line has three names: the variable, the field a, and the format that the rewritten
    // f-string brings in.
    EXPECT_EQ(names, 20000u * 3);
    ks_lexer_free(lex);
}

// ---- readers ------------------------------------------------------------------------------

TEST_F(LexerTest, MemoryReaderFreesAnOwnedBuffer) {
    gc_info_t before, after;
    // The name is interned before the first measurement, so that any memory this takes does not
    // count as a leak.
    qstr name = source_name();
    // Garbage left from the start is collected first, so that the figure taken next covers live
    // blocks.
    gc_collect();
    gc_info(&before);
    const char text[] = "x = 1\n";
    char *buf = static_cast<char *>(m_malloc_unscanned(sizeof(text)));
    memcpy(buf, text, sizeof(text));
    // The length leaves out the closing NUL and the allocation size includes it: 6 and 7 here. The
    // size being other than 0 makes the reader the buffer's owner.
    ks_lexer_t *lex = ks_lexer_new_from_str_len(name, buf, sizeof(text) - 1, sizeof(text));
    EXPECT_EQ(describe_tokens(lex), "NAME\"x\" DEL_EQUAL INTEGER\"1\" NEWLINE END");
    ks_lexer_free(lex);
    // There is no collection before this second measurement, so the figures agree only if freeing
    // the lexer released its memory directly.
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
}

// A scripted file layer: hands out `text` in reads of at most the asked size, and answers
// the read numbered `fail_at` (from 1) with `fail_errno`.
struct scripted_file {
    std::string text;
    // The position never passes the end of the text, so the subtraction in scripted_read cannot
    // wrap.
    size_t pos = 0;
    int reads = 0;
    // Reads are counted before the comparison, so the count is at least 1 there and the default 0
    // means that no read fails.
    int fail_at = 0;
    int fail_errno = 0;
    // A counter rather than a flag, so that closing twice is noticed as well.
    int closes = 0;
};

int scripted_read(void *file, uint8_t *buf, size_t len) {
    scripted_file *f = static_cast<scripted_file *>(file);
    // The result follows the convention of the file layer: a count of bytes, 0 at the end, or a
    // negative error number. A failing read leaves the position where it was.
    if (++f->reads == f->fail_at) {
        return -f->fail_errno;
    }
    size_t n = std::min(len, f->text.size() - f->pos);
    memcpy(buf, f->text.data() + f->pos, n);
    f->pos += n;
    return int(n);
}

void scripted_close(void *file) { static_cast<scripted_file *>(file)->closes += 1; }

// The order is that of ks_reader_file_ops_t: read, then close. The same table serves every
// scripted_file, as the file itself is passed to each call.
const ks_reader_file_ops_t scripted_ops = {scripted_read, scripted_close};

TEST_F(LexerTest, BufferSizeIsClamped) {
    // A preference of 0 or less selects the default of 25. Other values are kept within 9 and 255:
    // 1 is raised to 9, and 256 is cut to 255.
    const struct {
        ks_int_t preferred;
        size_t size;
    } cases[] = {{0, 25}, {-5, 25}, {1, 9}, {9, 9}, {100, 100}, {255, 255}, {256, 255}, {4096, 255}};
    for (const auto &c : cases) {
        EXPECT_EQ(ks_reader_file_bufsize(c.preferred), c.size) << c.preferred;
    }
}

TEST_F(LexerTest, BufferedReaderReadsAcrossRefills) {
    scripted_file f;
    f.text = "def f(x):\n    return 'abc' + x  # a comment long enough for several refills\n";
    ks_reader_t reader;
    // Nine is the smallest buffer, which makes refills frequent and lets them fall inside tokens.
    // The first holds \"def f(x):\" and the second ends after \"retu\", so the word return is put
    // together from two reads. The reader keeps a pointer to f, which must outlive the lexer.
    ks_reader_new_buffered(&reader, &f, &scripted_ops, 9);
    ks_lexer_t *lex = ks_lexer_new(source_name(), reader);
    // The same text lexed from memory is the reference, so the expected stream need not be written
    // out.
    EXPECT_EQ(describe_tokens(lex), tokens_of(f.text));
    ks_lexer_free(lex);
    // The reader was handed to the lexer, so freeing the lexer closes the file, and exactly once.
    EXPECT_EQ(f.closes, 1);
}

// A text of exactly two buffers: the third read returns 0 bytes, which is the end.
TEST_F(LexerTest, RefillOfZeroBytesIsTheEnd) {
    scripted_file f;
    f.text = "abcdefgh\n";  // 9 bytes: one buffer of 9
    f.text += f.text;
    ks_reader_t reader;
    ks_reader_new_buffered(&reader, &f, &scripted_ops, 9);
    ks_lexer_t *lex = ks_lexer_new(source_name(), reader);
    EXPECT_EQ(describe_tokens(lex), "NAME\"abcdefgh\" NEWLINE NAME\"abcdefgh\" NEWLINE END");
    // The first two reads fill a buffer each and the third finds the end. A count above 3 would
    // mean that the reader asked again after it had been told there is no more.
    EXPECT_EQ(f.reads, 3);
    ks_lexer_free(lex);
}

// A mended fault: a refill failing in the middle of a file used to end the input quietly,
// so a half-read module compiled as if whole. It raises OSError with the error number.
TEST_F(LexerTest, RefillFailingMidFileRaisesOSError) {
    scripted_file f;
    f.text = "x = 1\ny = 2\nz = 3\n";
    // The first read delivers \"x = 1\\ny =\", so the failure comes after complete tokens and in
    // the middle of a statement.
    f.fail_at = 2;
    f.fail_errno = 5;  // EIO
    ks_reader_t reader;
    ks_reader_new_buffered(&reader, &f, &scripted_ops, 9);
    ks_lexer_t *lex = nullptr;
    ks_obj_t exc = raised_by([&] {
        // The buffer was filled before this point, outside the handler. Creating the lexer and
        // walking the tokens both run under it, as either may ask for the next refill.
        lex = ks_lexer_new(source_name(), reader);
        describe_tokens(lex);
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_OSError));
    // The error number comes back positive as the exception's value, although the file layer
    // reported it as a negative result.
    EXPECT_EQ(ks_obj_exception_get_value(exc), KS_OBJ_NEW_SMALL_INT(5));
    ks_lexer_free(lex);
    // Failing and then freeing must add up to one close.
    EXPECT_EQ(f.closes, 1);
}

TEST_F(LexerTest, FirstFillFailingRaisesOSErrorAndCloses) {
    scripted_file f;
    f.text = "x\n";
    // The very first read fails, and that one is made while the reader is being created. No lexer
    // exists yet to own the file.
    f.fail_at = 1;
    f.fail_errno = 13;
    ks_reader_t reader;
    ks_obj_t exc = raised_by([&] { ks_reader_new_buffered(&reader, &f, &scripted_ops, 0); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_OSError));
    EXPECT_EQ(ks_obj_exception_get_value(exc), KS_OBJ_NEW_SMALL_INT(13));
    // The caller gets no usable reader back, so the function that failed has to close the file
    // itself.
    EXPECT_EQ(f.closes, 1);
}

// The lexer owns its reader from the start: when its first token fails, the reader is closed.
TEST_F(LexerTest, FailureWhileStartingClosesTheReader) {
    scripted_file f;
    // Nine blanks fill the first buffer exactly. The lexer is then still looking for its first
    // token when it needs the second read, so the failure happens inside ks_lexer_new.
    f.text = std::string(9, ' ') + "x\n";
    f.fail_at = 2;
    f.fail_errno = 5;
    ks_reader_t reader;
    ks_reader_new_buffered(&reader, &f, &scripted_ops, 9);
    ks_obj_t exc = raised_by([&] { ks_lexer_new(source_name(), reader); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_OSError));
    // The exception leaves the caller without a lexer to free, so this close must have come from
    // the failed start itself.
    EXPECT_EQ(f.closes, 1);
}

// ---- the host's files -------------------------------------------------------------------------

TEST_F(LexerTest, FileReaderLexesLikeMemory) {
    std::string src;
    // Each round adds at least 32 bytes, so the file has over 3200. Even the largest buffer of 255
    // needs many refills for that.
    for (int i = 0; i < 100; i++) {
        src += "if a" + std::to_string(i) + ":\n    b = f'{c}' # comment\n";
    }
    // The path must be a writable array, because mkstemp replaces the X characters in place with a
    // unique ending and creates the file.
    char path[] = "/tmp/lexer_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, src.data(), src.size()), ssize_t(src.size()));
    // The descriptor is not handed on: ks_lexer_new_from_file gets only the name and opens the
    // file itself.
    close(fd);
    ks_lexer_t *lex = ks_lexer_new_from_file(qstr_from_str(path));
    // The path itself serves as the source name.
    EXPECT_EQ(lex->source_name, qstr_from_str(path));
    EXPECT_EQ(describe_tokens(lex), tokens_of(src));
    ks_lexer_free(lex);
    unlink(path);
}

TEST_F(LexerTest, FileReaderErrors) {
    // The two paths fail differently: the first does not exist (ENOENT, 2), and the second is a
    // directory, which cannot be read as a file (EISDIR, 21).
    const struct {
        const char *path;
        int errno_;
    } cases[] = {{"/nonexistent/file.py", 2}, {"/tmp", 21}};
    for (const auto &c : cases) {
        // The exception leaves before a lexer is returned, so there is nothing to free here.
        ks_obj_t exc = raised_by([&] { ks_lexer_new_from_file(qstr_from_str(c.path)); });
        ASSERT_NE(exc, KS_OBJ_NULL) << c.path;
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_OSError)) << c.path;
        EXPECT_EQ(ks_obj_exception_get_value(exc), KS_OBJ_NEW_SMALL_INT(c.errno_)) << c.path;
    }
}

}  // namespace
