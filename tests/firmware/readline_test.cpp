// The friendly prompt's pieces without a console: the line editor fed byte by byte (buffer,
// cursor and results), the history's rules, statement continuation, and the executor's
// result codes and result record.
#include <string.h>

#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/malloc.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "shared/runtime/repl.h"

namespace {

using namespace interp;

class PromptTest : public InterpTest {
protected:
    PromptTest() : InterpTest({.pystack_bytes = 8 * 1024, .runtime = true}) {}
    void SetUp() override {
        InterpTest::SetUp();
        readline_init0();
        // The prompt keeps its line on the stack, where the collector looks; here it lives in
        // a tracked block, which the collector also scans.
        line_ = static_cast<vstr_t *>(m_tracked_calloc(1, sizeof(vstr_t)));
        // The 16 bytes are only a starting size: some rows below leave longer text, such as the 22
        // characters of the two-blank-lines case, so the buffer also grows while a line is edited.
        vstr_init(line_, 16);
    }
    // Feeds the bytes of one line; the result of the last byte.
    int feed(const std::string &keys, const char *prompt = ">>> ") {
        // The editor starts at the end of whatever `line_` already holds and keeps that text.
        // Earlier lines of a statement rely on this; a test that wants a fresh line must call
        // vstr_reset first.
        readline_init(line_, prompt);
        int r = -1;
        for (char c : keys) {
            // Plain char may be signed: without the cast the byte 0xC3 would be passed as -61, not
            // 195.
            r = readline_process_char(static_cast<unsigned char>(c));
            // -1 means the line is still being edited. The first other value ends it, and any keys
            // after that are dropped; a string with no ending key returns -1.
            if (r != -1) {
                break;
            }
        }
        return r;
    }
    // Built from the length, so it needs no terminating zero in the buffer.
    std::string text() { return std::string(line_->buf, line_->len); }
    vstr_t *line_ = nullptr;
};

// ---- the line editor ------------------------------------------------------------------------

struct edit_case_t {
    const char *name;
    const char *earlier;  // lines of the statement typed before, each ended by Enter
    const char *keys;
    // 0 when Enter ends the line, otherwise the code of the control character that ended it: 1 for
    // Ctrl-A up to 5 for Ctrl-E.
    int result;
    // All of `line_` at the end: the earlier lines, their line feeds and the automatic
    // indentation, not just what `keys` typed.
    const char *text;
};

// Hex escapes are split ("\x05" "c") where a letter follows, so they stay one byte.
const edit_case_t edit_cases[] = {
    {"enter", "", "abc\r", 0, "abc"},
    {"line feed does not end a line", "", "a\nb\r", 0, "ab"},
    {"left then insert", "", "ac\x1b[Db\r", 0, "abc"},
    {"home, right, delete", "", "abc\x1b[H\x1b[C\x1b[3~\r", 0, "ac"},
    {"end after home", "", "ab\x01\x05" "c\r", 0, "abc"},
    {"backspace a character", "", "ab\x7f\r", 0, "a"},
    {"backspace an indentation level", "", "      x\x1b[D\x7f\r", 0, "  x"},
    {"backspace at the line start does nothing", "(1,\r", "\x08\x08" "2)\r", 0, "(1,\n2)"},
    {"Ctrl-C abandons", "", "ab\x03", 3, "ab"},
    {"Ctrl-A on an empty line", "", "\x01", 1, ""},
    {"Ctrl-B on an empty line", "", "\x02", 2, ""},
    {"Ctrl-B on a typed line is ignored", "", "a\x02\r", 0, "a"},
    {"Ctrl-D on a typed line is ignored", "", "a\x04\r", 0, "a"},
    {"Ctrl-D on an empty continuation line", "(1,\r", "\x04", 4, "(1,\n"},
    {"Ctrl-E on an empty line", "", "\x05", 5, ""},
    {"UTF-8 character inserted whole", "", "\xc3\xa9\x1b[Dx\r", 0, "x\xc3\xa9"},
    {"stray continuation byte dropped", "", "a\xa9" "b\r", 0, "ab"},
    {"delete removes a whole character", "", "\xe2\x82\xac\x1b[H\x1b[3~\r", 0, ""},
    {"automatic indentation after a colon", "if 1:\r", "x\r", 0, "if 1:\n    x"},
    {"indentation kept from the line before", "if 1:\ra\r", "b\r", 0, "if 1:\n    a\n    b"},
    {"no indentation after two blank lines", "if 1:\ra\r\r\r", "\r", 0, "if 1:\n    a\n    \n    \n"},
    {"tab after fresh indentation keeps it", "if 1:\r", "\tx\r", 0, "if 1:\n    x"},
    {"space after fresh indentation replaces it", "if 1:\r", " x\r", 0, "if 1:\n x"},
    {"tab after white space inserts four spaces", "(1,\r", "\t2\r", 0, "(1,\n    2"},
    {"unknown escape sequences ignored", "", "a\x1b[Zb\x1bxc\r", 0, "abc"},
};

// Every row runs as a test of its own with a new SetUp, so neither text nor history passes from
// one row to the next.
class EditTest : public PromptTest, public ::testing::WithParamInterface<edit_case_t> {};

TEST_P(EditTest, Keys) {
    const edit_case_t &c = GetParam();
    // Earlier lines as the friendly prompt takes them: each Enter, then a line feed.
    const char *p = c.earlier;
    while (*p) {
        // Each earlier line must end in '\r'; without one strchr gives null and the length below
        // is meaningless.
        const char *end = strchr(p, '\r');
        ASSERT_EQ(feed(std::string(p, size_t(end - p + 1))), 0);
        // The editor leaves the line end out of the text. For "if 1:\ra\r" the buffer goes "if
        // 1:", then "if 1:\n", and the next feed indents by four before the "a"; without the line
        // feed both would be one line.
        vstr_add_byte(line_, '\n');
        p = end + 1;
    }
    EXPECT_EQ(feed(c.keys), c.result);
    EXPECT_EQ(text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Readline, EditTest, ::testing::ValuesIn(edit_cases), case_name<edit_case_t>);

// ---- history ----------------------------------------------------------------------------------

TEST_F(PromptTest, HistoryKeepsEightNewestFirst) {
    readline_push_history("");
    EXPECT_EQ(readline_history(0), nullptr) << "an empty line is not recorded";
    // Nine entries for eight places: "1" drops out, which leaves "9" at index 0 and "2" at index
    // 7.
    for (int i = 1; i <= 9; i++) {
        readline_push_history(std::to_string(i).c_str());
    }
    readline_push_history("9");  // equal to the newest: not recorded again
    EXPECT_STREQ(readline_history(0), "9");
    EXPECT_STREQ(readline_history(7), "2");
    EXPECT_EQ(readline_history(8), nullptr);
    gc_collect();  // the entries are reachable
    EXPECT_STREQ(readline_history(7), "2");
}

// Nothing here pushes to the history directly: the entries come from the editor itself, which
// records a line when Enter ends it.
TEST_F(PromptTest, HistoryBrowsing) {
    EXPECT_EQ(feed("one\r"), 0);
    vstr_reset(line_);
    EXPECT_EQ(feed("two\r"), 0);
    vstr_reset(line_);
    // Two entries and three ups: "two", then "one", then no change.
    EXPECT_EQ(feed("\x1b[A\x1b[A\x1b[A\r"), 0);
    EXPECT_EQ(text(), "one") << "up past the oldest entry does nothing";
    vstr_reset(line_);
    // The typed "x" is not kept as an entry to come back to: up replaces it, and down from the
    // newest entry gives an empty line.
    EXPECT_EQ(feed("x\x1b[A\x1b[B\r"), 0);
    EXPECT_EQ(text(), "") << "down at the newest entry shows an empty line";
}

// ---- continuation -----------------------------------------------------------------------------

struct continue_case_t {
    const char *input;
    bool more;
};

TEST(Continuation, Table) {
    // The rows pin down what counts as open: a keyword must be a whole word ("iffy" is not "if"),
    // brackets inside strings are not counted, and a triple quote closes only with its own kind.
    // In the last two rows the escaped quote does not end the string, while the quote after an
    // escaped backslash does.
    const continue_case_t cases[] = {
        {"", false},
        {"1+1", false},
        {"if x:", true},
        {"if x:\n    y\n", false},
        {"iffy = 1", false},
        {"@decorator", true},
        {"async def f():", true},
        {"(1,", true},
        {"[1, (2,", true},
        {"{1: 2}", false},
        {"x = '('", false},
        {"x = \"[\"", false},
        {"'''abc", true},
        {"'''abc'''", false},
        {"\"\"\"a\n'''", true},
        {"x = 1 + \\", true},
        {"'it\\'s ('", false},
        {"'a\\\\'", false},
    };
    for (const continue_case_t &c : cases) {
        EXPECT_EQ(ks_repl_continue_with_input(c.input), c.more) << c.input;
    }
}

// ---- the executor's results ---------------------------------------------------------------------

struct exec_case_t {
    const char *name;
    const char *source;
    // An exit gives 0x100 plus the low eight bits of its value: 3 gives 0x103, -1 gives 0x1FF, and
    // 2048 (0x800) has no low bits left, so 0x100. A text value counts as 1.
    int code;
};

const exec_case_t exec_cases[] = {
    {"normal end", "x = 1", 0},
    {"exception", "1/0", 1},
    {"syntax error", "1+", 1},
    {"keyboard interrupt", "raise KeyboardInterrupt", 130},
    {"exit without value", "raise SystemExit", 0x100},
    {"exit None", "raise SystemExit(None)", 0x100},
    {"exit value", "raise SystemExit(3)", 0x103},
    // A negative or large exit value must not look like a reload (0x800).
    {"exit -1 masked", "raise SystemExit(-1)", 0x1FF},
    {"exit 2048 masked", "raise SystemExit(2048)", 0x100},
    {"exit text", "raise SystemExit('bye')", 0x101},
};

class ExecTest : public PromptTest, public ::testing::WithParamInterface<exec_case_t> {};

TEST_P(ExecTest, ResultCode) {
    const exec_case_t &c = GetParam();
    vstr_add_str(line_, c.source);
    // The return code starts at -1, which no row expects, so a record left unfilled fails the
    // check below.
    pyexec_result_t result = {-1, KS_OBJ_NULL, 0, {0}};
    EXPECT_EQ(parse_compile_execute(line_, KS_PARSE_FILE_INPUT, EXEC_FROM_BUFFER, &result), c.code);
    EXPECT_EQ(result.return_code, c.code);
    // SystemExit counts as an exception here even without a value: only a normal end leaves the
    // field null.
    EXPECT_EQ(result.exception == KS_OBJ_NULL, c.code == 0);
}

INSTANTIATE_TEST_SUITE_P(Executor, ExecTest, ::testing::ValuesIn(exec_cases), case_name<exec_case_t>);

TEST_F(PromptTest, ResultRecordHasTheInnermostEntry) {
    vstr_add_str(line_, "x = 1\n\ny = 1/0\n");
    pyexec_result_t result = {-1, KS_OBJ_NULL, 0, {0}};
    EXPECT_EQ(parse_compile_execute(line_, KS_PARSE_FILE_INPUT, EXEC_FROM_BUFFER, &result), 1);
    EXPECT_EQ(result.exception_line, 3);
    EXPECT_STREQ(result.exception_filename, "<stdin>");
}

TEST_F(PromptTest, ReplModePrintsAndKeepsUnderscore) {
    vstr_add_str(line_, "6*7");
    // The result record is optional: null is passed where only the return code matters.
    EXPECT_EQ(parse_compile_execute(line_, KS_PARSE_SINGLE_INPUT, EXEC_REPL_MODE | EXEC_FROM_BUFFER, nullptr), 0);
    vstr_reset(line_);
    // A separate source, so `_` must have outlived the first call; a wrong value would raise and
    // return 1 instead of 0.
    vstr_add_str(line_, "assert _ == 42");
    EXPECT_EQ(parse_compile_execute(line_, KS_PARSE_SINGLE_INPUT, EXEC_REPL_MODE | EXEC_FROM_BUFFER, nullptr), 0);
}

}  // namespace
