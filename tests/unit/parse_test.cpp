// The parser: sources with their parse trees after simplification and folding (as the
// debugging view prints them), sources with the exact error each raises and its line, the
// parser's ownership of the lexer, node memory in chunks, and large inputs (deep nesting, long
// files, small heaps) that must end in a clear exception.
//
// Each test runs on a fresh heap in a static buffer that never grows.
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "host/views.h"

#include "py/malloc.h"

namespace {

// ---- fixture ---------------------------------------------------------------------------------

using namespace interp;

// The base of every test here, directly or through the two table-driven classes. Tests that need
// more or less than these 256 KiB call use_heap before they parse.
class ParseTest : public InterpTest {
protected:
    ParseTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// ---- helpers --------------------------------------------------------------------------------

// What parsing a source gave: its tree's text, or the exception with its first traceback line.
struct outcome_t {
    // Stays empty when an exception was raised, even if printing had already produced some text.
    std::string tree;
    std::string error_type;
    std::string message;
    // The line of the first traceback entry, or 0 when the exception has no complete entry. Source
    // lines count from 1, so 0 cannot match an expected line.
    size_t line = 0;
};

// Starts from a fresh outcome, so no tree text is carried over from the attempt that failed.
outcome_t outcome_of_exception(ks_obj_t exc) {
    outcome_t out;
    out.error_type = ks_obj_get_type_str(exc);
    out.message = message_of(exc);
    size_t n;
    size_t *values;
    ks_obj_exception_get_traceback(exc, &n, &values);
    // An entry takes three values, and the second is the line. With fewer than three values the
    // array is not read at all.
    out.line = n >= 3 ? values[1] : 0;
    return out;
}

// Parses, prints the tree into the outcome and frees it, all inside raised_by, so an exception
// from the parser or the printer comes back as a value. The input kind defaults to a whole file.
outcome_t parse_source(const std::string &src, ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT) {
    outcome_t out;
    ks_obj_t exc = raised_by([&] {
        ks_parse_tree_t tree = ks_parse(lexer_for(src), kind);
        ks_print_t print = string_printer(&out.tree);
        ks_parse_node_print(&print, tree.root, 0);
        ks_parse_tree_clear(&tree);
    });
    // KS_OBJ_NULL means that nothing was raised. Otherwise the outcome filled so far is dropped
    // for one built from the exception.
    return exc == KS_OBJ_NULL ? out : outcome_of_exception(exc);
}

// ---- sources and their trees ------------------------------------------------------------------

struct tree_case_t {
    const char *name;
    const char *source;
    const char *tree;
    ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT;
};

const tree_case_t tree_cases[] = {
    // Shape of a module.
    {"EmptyFileIsFileInputWithNull", "", "file_input(0) line 1\n  NULL\n"},
    {"OneStatementIsTheRoot", "x = 1\n", "expr_stmt(5) line 1\n  id x\n  int 1\n"},
    {"StatementsInOrder", "x = 1\ny = 2",
     "file_input_2(1) line 1\n"
     "  expr_stmt(5) line 1\n    id x\n    int 1\n"
     "  expr_stmt(5) line 2\n    id y\n    int 2\n"},
    {"DocstringIsPassInFile", "\"doc\"\n", "pass_stmt(8) line 1\n"},
    {"BareNumberIsPassInFile", "5\n", "pass_stmt(8) line 1\n"},
    {"BareNameStays", "x\n", "expr_stmt(5) line 1\n  id x\n  NULL\n"},
    {"DocstringEvaluatedAtPrompt", "\"doc\"\n", "expr_stmt(5) line 1\n  str 'doc'\n  NULL\n", KS_PARSE_SINGLE_INPUT},
    {"EvalInputWrapsExpression", "a + 1",
     "eval_input(63) line 1\n  arith_expr(39) line 1\n    id a\n    tok OP_PLUS\n    int 1\n"
     "  eval_input_2(64) line 1\n",
     KS_PARSE_EVAL_INPUT},

    // Parentheses and tuples.
    {"RedundantParensVanish", "x = ((y))\n", "expr_stmt(5) line 1\n  id x\n  id y\n"},
    {"EmptyTupleKeepsNode", "x = ()\n", "expr_stmt(5) line 1\n  id x\n  atom_paren(45) line 1\n    NULL\n"},
    {"OneTupleFolds", "x = (1,)\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (1,)\n"},
    {"PairFolds", "x = (1, 2)\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (1, 2)\n"},
    {"TrailingCommaFolds", "x = (1, 2,)\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (1, 2)\n"},
    {"LongTupleFolds", "x = (1, 'a', None, ...)\n",
     "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (1, 'a', None, Ellipsis)\n"},
    {"BareTupleFolds", "x = 1, 2\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (1, 2)\n"},
    {"NestedTuplesFold", "x = ((), (1,), 2)\n",
     "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 ((), (1,), 2)\n"},
    {"TupleWithNameStays", "x = (a, 1)\n",
     "expr_stmt(5) line 1\n  id x\n  atom_paren(45) line 1\n    testlist_comp(146) line 1\n      id a\n      int 1\n"},
    {"LongTupleWithNameIsOneNode", "x = (a, 1, 2)\n",
     "expr_stmt(5) line 1\n  id x\n  atom_paren(45) line 1\n    testlist_comp(146) line 1\n"
     "      id a\n      int 1\n      int 2\n"},
    {"OneTupleOfNameKeepsOneChild", "x = (a,)\n",
     "expr_stmt(5) line 1\n  id x\n  atom_paren(45) line 1\n    testlist_comp(146) line 1\n      id a\n"},
    {"ListNotFolded", "x = [1, 2]\n",
     "expr_stmt(5) line 1\n  id x\n  atom_bracket(46) line 1\n    testlist_comp(146) line 1\n      int 1\n      int 2\n"},
    {"LongListIsOneNode", "x = [1, 2, 3]\n",
     "expr_stmt(5) line 1\n  id x\n  atom_bracket(46) line 1\n    testlist_comp(146) line 1\n"
     "      int 1\n      int 2\n      int 3\n"},
    {"SetNotFolded", "x = {1, 2}\n",
     "expr_stmt(5) line 1\n  id x\n  atom_brace(47) line 1\n    dictorsetmaker(159) line 1\n      int 1\n"
     "      dictorsetmaker_list(161) line 1\n        int 2\n"},
    {"GeneratorKept", "x = (a for a in b)\n",
     "expr_stmt(5) line 1\n  id x\n  atom_paren(45) line 1\n    testlist_comp(146) line 1\n      id a\n"
     "      comp_for(172) line 1\n        id a\n        id b\n        NULL\n        NULL\n"},
    {"SubscriptTupleFolds", "x = d[1, 2]\n",
     "expr_stmt(5) line 1\n  id x\n  atom_expr_normal(44) line 1\n    id d\n    trailer_bracket(49) line 1\n"
     "      const_object(58) line 1 (1, 2)\n"},
    {"ReturnTupleFolds", "def f():\n    return 1, 'a'\n",
     "funcdef(3) line 1\n  id f\n  NULL\n  NULL\n  return_stmt(11) line 2\n    const_object(58) line 2 (1, 'a')\n"
     "  NULL\n"},

    // Numeric folding.
    {"ArithmeticFolds", "x = 1 + 2 * 3 - 4\n", "expr_stmt(5) line 1\n  id x\n  int 3\n"},
    {"FloorDivisionAndModuloFold", "x = -7 // 2, -7 % 2\n",
     "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 (-4, 1)\n"},
    {"BitwiseFolds", "x = 6 & 3 ^ 1 | 8\n", "expr_stmt(5) line 1\n  id x\n  int 11\n"},
    {"FloatsFold", "x = 0.5 + 0.25\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 0.75\n"},
    {"NegativeFolds", "x = -5\n", "expr_stmt(5) line 1\n  id x\n  int -5\n"},
    {"InvertIntFolds", "x = ~5\n", "expr_stmt(5) line 1\n  id x\n  int -6\n"},
    {"InvertFloatStays", "x = ~1.5\n",
     "expr_stmt(5) line 1\n  id x\n  factor_2(41) line 1\n    tok OP_TILDE\n    const_object(58) line 1 1.5\n"},
    {"DivisionByZeroStays", "x = 1 // 0\n",
     "expr_stmt(5) line 1\n  id x\n  term(40) line 1\n    int 1\n    tok OP_DBL_SLASH\n    int 0\n"},
    {"TrueDivisionByZeroStays", "x = 1 / 0\n",
     "expr_stmt(5) line 1\n  id x\n  term(40) line 1\n    int 1\n    tok OP_SLASH\n    int 0\n"},
    {"ComplexPowerStays", "x = (-1) ** 0.5\n",
     "expr_stmt(5) line 1\n  id x\n  power(42) line 1\n    int -1\n    const_object(58) line 1 0.5\n"},
    {"NoPartialFold", "x = 1 + a + 2\n",
     "expr_stmt(5) line 1\n  id x\n  arith_expr(39) line 1\n    int 1\n    tok OP_PLUS\n    id a\n    tok OP_PLUS\n"
     "    int 2\n"},
    {"BoolIsNotANumber", "x = True + 1\n",
     "expr_stmt(5) line 1\n  id x\n  arith_expr(39) line 1\n    tok KW_TRUE\n    tok OP_PLUS\n    int 1\n"},
    {"PowerAndSumFold", "x = 2 ** 3 + 1\n", "expr_stmt(5) line 1\n  id x\n  int 9\n"},
    {"PowerIsRightAssociative", "x = 2 ** 3 ** 2\n", "expr_stmt(5) line 1\n  id x\n  int 512\n"},
    {"BigResultIsConstObject", "x = 1073741823 + 1\n",
     "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 1073741824\n"},

    // Truth folding.
    {"OrStopsAtTrue", "x = a or True or b\n",
     "expr_stmt(5) line 1\n  id x\n  or_test(30) line 1\n    id a\n    tok KW_TRUE\n"},
    {"OrDropsFalse", "x = False or a\n", "expr_stmt(5) line 1\n  id x\n  id a\n"},
    {"OrDropsEmptyString", "x = '' or a or b\n",
     "expr_stmt(5) line 1\n  id x\n  or_test(30) line 1\n    id a\n    id b\n"},
    {"AndStopsAtFalse", "x = a and 0 and b\n",
     "expr_stmt(5) line 1\n  id x\n  and_test(31) line 1\n    id a\n    int 0\n"},
    {"AndDropsTrue", "x = 1 and a\n", "expr_stmt(5) line 1\n  id x\n  id a\n"},
    {"LastOperandStays", "x = a or 0\n", "expr_stmt(5) line 1\n  id x\n  or_test(30) line 1\n    id a\n    int 0\n"},
    {"NotConstantFolds", "x = not 0\n", "expr_stmt(5) line 1\n  id x\n  tok KW_TRUE\n"},
    {"NotStringFolds", "x = not 'a'\n", "expr_stmt(5) line 1\n  id x\n  tok KW_FALSE\n"},
    {"NotNameStays", "x = not a\n", "expr_stmt(5) line 1\n  id x\n  not_test_2(32) line 1\n    id a\n"},

    // Names bound by const().
    {"PrivateConstVanishes", "_X = const(5)\ny = _X\n",
     "file_input_2(1) line 1\n  pass_stmt(8) line 1\n  expr_stmt(5) line 2\n    id y\n    int 5\n"},
    {"PublicConstAssignedAndSubstituted", "X = const(5)\ny = X\n",
     "file_input_2(1) line 1\n  expr_stmt(5) line 1\n    id X\n    int 5\n  expr_stmt(5) line 2\n    id y\n    int 5\n"},
    {"ConstOnlySubstitutedAsAtom", "X = const(2)\ny = X * 3\nz.X = 0\n",
     "file_input_2(1) line 1\n  expr_stmt(5) line 1\n    id X\n    int 2\n  expr_stmt(5) line 2\n    id y\n    int 6\n"
     "  expr_stmt(5) line 3\n    atom_expr_normal(44) line 3\n      id z\n      trailer_period(50) line 3\n"
     "        id X\n    int 0\n"},
    {"ConstOfFoldedExpression", "_A = const(1 + 2)\nx = _A\n",
     "file_input_2(1) line 1\n  pass_stmt(8) line 1\n  expr_stmt(5) line 2\n    id x\n    int 3\n"},
    {"ConstTuple", "_T = const((1, 2))\nx = _T\n",
     "file_input_2(1) line 1\n  pass_stmt(8) line 1\n  expr_stmt(5) line 2\n    id x\n"
     "    const_object(58) line 2 (1, 2)\n"},
    {"ConstNotUsedBeforeBinding", "y = X\nX = const(1)\n",
     "file_input_2(1) line 1\n  expr_stmt(5) line 1\n    id y\n    id X\n  expr_stmt(5) line 2\n    id X\n    int 1\n"},

    // Module constants.
    {"ErrnoNumberFolds", "x = errno.ENOENT\n", "expr_stmt(5) line 1\n  id x\n  int 2\n"},
    {"ErrnoTableStays", "x = errno.errorcode\n",
     "expr_stmt(5) line 1\n  id x\n  atom_expr_normal(44) line 1\n    id errno\n    trailer_period(50) line 1\n"
     "      id errorcode\n"},

    // Leaves.
    {"ShortStringIsLeaf", "x = 'abc'\n", "expr_stmt(5) line 1\n  id x\n  str 'abc'\n"},
    {"LongStringIsObject", "x = 'a long text string'\n",
     "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 'a long text string'\n"},
    {"BytesAreObjects", "x = b'ab'\n", "expr_stmt(5) line 1\n  id x\n  const_object(58) line 1 b'ab'\n"},
    {"EllipsisIsToken", "x = ...\n", "expr_stmt(5) line 1\n  id x\n  tok ELLIPSIS\n"},
    {"NoneIsToken", "x = None\n", "expr_stmt(5) line 1\n  id x\n  tok KW_NONE\n"},

    // Statement shapes the compiler relies on.
    {"DecoratorWithCall", "@d(x)\ndef f(): pass\n",
     "decorated(2) line 1\n  decorator(65) line 1\n    id d\n    trailer_paren(48) line 1\n      id x\n"
     "  funcdef(3) line 2\n    id f\n    NULL\n    NULL\n    pass_stmt(8) line 2\n    NULL\n"},
    {"ComparisonKeepsOperators", "x = a < b is not c\n",
     "expr_stmt(5) line 1\n  id x\n  comparison(33) line 1\n    id a\n    tok OP_LESS\n    id b\n"
     "    comp_op_is(134) line 1\n      comp_op_is_not(135) line 1\n    id c\n"},
    {"LambdaHasBlankSlot", "f = lambda: 0\n", "expr_stmt(5) line 1\n  id f\n  lambdef(28) line 1\n    NULL\n    int 0\n    NULL\n"},
    {"ConditionalExpression", "x = 1 if a else 2\n",
     "expr_stmt(5) line 1\n  id x\n  test_if_expr(27) line 1\n    int 1\n    test_if_else(129) line 1\n      id a\n"
     "      int 2\n"},
    {"RelativeImport", "from . import a\n",
     "import_from(15) line 1\n  tok DEL_PERIOD\n  import_as_name(103) line 1\n    id a\n    NULL\n"},
    {"AugmentedAssignment", "x += 1\n", "expr_stmt(5) line 1\n  id x\n  expr_stmt_augassign(86) line 1\n    tok DEL_PLUS_EQUAL\n    int 1\n"},
    {"IfElifElse", "if a:\n    pass\nelif b:\n    x\nelse:\n    del y\n",
     "if_stmt(20) line 1\n  id a\n  pass_stmt(8) line 2\n  if_stmt_elif(114) line 3\n    id b\n"
     "    expr_stmt(5) line 4\n      id x\n      NULL\n  del_stmt(7) line 6\n    id y\n"},
    {"ClassWithBases", "class C(A, B):\n    pass\n",
     "classdef(56) line 1\n  id C\n  arglist(164) line 1\n    id A\n    id B\n  pass_stmt(8) line 2\n  NULL\n"},
    {"LineNumbersFollowTokens", "x = [\n  a,\n  b]\n",
     "expr_stmt(5) line 1\n  id x\n  atom_bracket(46) line 1\n    testlist_comp(146) line 2\n      id a\n      id b\n"},
};

// gtest finds this overload through the argument's namespace, so it must stay in the same one as
// tree_case_t. Without it a failure would show the row as raw bytes.
void PrintTo(const tree_case_t &c, std::ostream *os) { *os << c.name; }

// Adds only the parameter interface, because the gtest test base already comes in through
// ParseTest.
class ParseTreeTest : public ParseTest, public ::testing::WithParamInterface<tree_case_t> {};

TEST_P(ParseTreeTest, TreeAfterFolding) {
    const tree_case_t &c = GetParam();
    outcome_t out = parse_source(c.source, c.kind);
    EXPECT_EQ(out.error_type, "") << out.message;
    EXPECT_EQ(out.tree, c.tree) << "source: " << c.source;
}

// TEST_P on its own only describes a test; this line makes one for each row of the table.
INSTANTIATE_TEST_SUITE_P(Sources, ParseTreeTest, ::testing::ValuesIn(tree_cases), case_name<tree_case_t>);

// ---- sources and their errors -------------------------------------------------------------------

struct error_case_t {
    const char *name;
    const char *source;
    const char *type;
    // Compared in full, so a change to the parser's wording has to be made here as well.
    const char *message;
    size_t line;
    ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT;
};

const error_case_t error_cases[] = {
    {"IndentedFirstLine", " x = 1\n", "IndentationError", "unexpected indent", 1},
    {"IndentedLaterLine", "x = 1\n    y = 2\n", "IndentationError", "unexpected indent", 2},
    // The mismatch takes the place of the NEWLINE that ends line 2.
    {"DedentToNoOuterLevel", "if x:\n  pass\n else:\n  pass\n", "IndentationError",
     "unindent doesn't match any outer indent level", 2},
    {"UnclosedParen", "x = (1\n", "SyntaxError", "invalid syntax", 2},
    {"DecoratorWithSubscript", "@a[0]\ndef f(): pass\n", "SyntaxError", "invalid syntax", 1},
    {"NotWithoutIn", "a not b\n", "SyntaxError", "invalid syntax", 1},
    {"DanglingOperator", "x = 1 +\n", "SyntaxError", "invalid syntax", 1},
    {"InvalidCharacter", "x = $\n", "SyntaxError", "invalid syntax", 1},
    {"UnterminatedString", "x = 'abc\n", "SyntaxError", "invalid syntax", 1},
    {"BlockNotIndented", "for x in y:\npass\n", "SyntaxError", "invalid syntax", 2},
    {"KeywordAsName", "def = 1\n", "SyntaxError", "invalid syntax", 1},
    {"ErrorAfterBlankLines", "\n\n\nx = = 1\n", "SyntaxError", "invalid syntax", 4},
    {"ListWithoutSeparator", "x = [1 2]\n", "SyntaxError", "invalid syntax", 1},
    {"ConstOfName", "X = const(y)\n", "SyntaxError", "not a constant", 1},
    {"ConstOfNothing", "X = const()\n", "SyntaxError", "not a constant", 1},
    {"ConstOfListOnItsLine", "x = 1\ny = const(\n  [1])\n", "SyntaxError", "not a constant", 2},
    {"MalformedFloat", "x = 1e\n", "SyntaxError", "invalid syntax for number", 1},
    {"TwoStatementsAtPrompt", "x = 1\ny = 2\n", "SyntaxError", "invalid syntax", 2, KS_PARSE_SINGLE_INPUT},
    {"StatementInEval", "x = 1", "SyntaxError", "invalid syntax", 1, KS_PARSE_EVAL_INPUT},
};

void PrintTo(const error_case_t &c, std::ostream *os) { *os << c.name; }

// A class of its own, since a parameterized fixture has one parameter type and these rows are
// error_case_t.
class ParseErrorTest : public ParseTest, public ::testing::WithParamInterface<error_case_t> {};

TEST_P(ParseErrorTest, ExactErrorAndLine) {
    const error_case_t &c = GetParam();
    outcome_t out = parse_source(c.source, c.kind);
    // A source that parses by mistake fails here, and the failure shows the tree it gave.
    EXPECT_EQ(out.tree, "");
    EXPECT_EQ(out.error_type, c.type);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(Sources, ParseErrorTest, ::testing::ValuesIn(error_cases), case_name<error_case_t>);

// ---- ownership of the lexer -----------------------------------------------------------------------

// A reader over a text that counts its close calls: the lexer closes its reader when freed.
struct counting_reader_t {
    const char *text;
    // The index of the next byte to hand out. It stops at the terminating zero.
    size_t pos;
    int closes;
};

// Does not advance at the terminating zero, so further reads keep returning KS_READER_EOF. The
// cast to uint8_t keeps bytes from 0x80 up from being sign-extended into huge values.
uint32_t counting_readbyte(void *data) {
    auto *r = static_cast<counting_reader_t *>(data);
    return r->text[r->pos] ? uint8_t(r->text[r->pos++]) : KS_READER_EOF;
}
// Frees nothing, because the state is a local of closes_after_parsing. A second close would
// therefore only raise the count, which the test can see.
void counting_close(void *data) { static_cast<counting_reader_t *>(data)->closes++; }

// Returns the number of closes whether or not parsing raises. A raise comes back out of nlr_push
// with a nonzero value, which skips the block and goes straight to the return.
int closes_after_parsing(const char *text) {
    counting_reader_t state = {text, 0, 0};
    ks_reader_t reader = {&state, counting_readbyte, counting_close};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_parse_tree_t tree = ks_parse(ks_lexer_new(qstr_from_str("<string>"), reader), KS_PARSE_FILE_INPUT);
        ks_parse_tree_clear(&tree);
        // Reached only when nothing was raised, and it takes the handler off before its buffer
        // goes out of scope.
        nlr_pop();
    }
    return state.closes;
}

// One success and three kinds of failure: grammar, const() and indentation. A count of 0 would
// mean a leaked lexer, and 2 a lexer freed twice.
TEST_F(ParseTest, LexerFreedOnceWhetherParsingSucceedsOrFails) {
    EXPECT_EQ(closes_after_parsing("x = 1\n"), 1);
    EXPECT_EQ(closes_after_parsing("x = = 1\n"), 1);
    EXPECT_EQ(closes_after_parsing("X = const(y)\n"), 1);
    EXPECT_EQ(closes_after_parsing(" x\n"), 1);
}

// ---- node memory ---------------------------------------------------------------------------------

size_t chunk_count(const ks_parse_tree_t &tree) {
    size_t n = 0;
    for (const ks_parse_chunk_t *c = tree.chunk; c; c = c->union_.next) {
        n++;
    }
    return n;
}

// Adds up the size each chunk was allocated with, so space that was reserved but not used counts
// too.
size_t chunk_bytes(const ks_parse_tree_t &tree) {
    size_t total = 0;
    for (const ks_parse_chunk_t *c = tree.chunk; c; c = c->union_.next) {
        total += c->alloc;
    }
    return total;
}

// The whole block must fit in one chunk; a block that starts in one and runs past its end is
// refused.
bool in_some_chunk(const ks_parse_tree_t &tree, const void *p, size_t bytes) {
    for (const ks_parse_chunk_t *c = tree.chunk; c; c = c->union_.next) {
        // The end is compared with <=, because p + bytes is one past the last byte and may equal
        // the end of the chunk.
        if (static_cast<const uint8_t *>(p) >= c->data && static_cast<const uint8_t *>(p) + bytes <= c->data + c->alloc) {
            return true;
        }
    }
    return false;
}

// Every structure node under pn lies wholly inside one of the tree's chunks.
bool all_nodes_in_chunks(const ks_parse_tree_t &tree, ks_parse_node_t pn) {
    // Leaves and the null node are held in the node word itself, so they have no memory to look
    // for.
    if (!ks_parse_node_is_struct(pn)) {
        return true;
    }
    const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
    size_t n = ks_parse_node_struct_num_nodes(pns);
    // The size is the header plus one word per child. An assignment has two children, which makes
    // 8 + 2 * 4 = 16 bytes.
    if (!in_some_chunk(tree, pns, sizeof(*pns) + n * sizeof(ks_parse_node_t))) {
        return false;
    }
    // The node's own bytes have been checked by now. Its content is an object and not a parse
    // node, so walking into it would misread the word.
    if (ks_parse_node_struct_kind(pns) == KS_RULE_const_object) {
        return true;
    }
    for (size_t i = 0; i < n; i++) {
        if (!all_nodes_in_chunks(tree, pns->nodes[i])) {
            return false;
        }
    }
    return true;
}

// Line i + 1 reads "v<i> = (<i>, w)". The name w keeps the tuple from folding, so each line leaves
// three nodes of 16, 12 and 16 bytes, 44 in all, and the different names add a new interned string
// per line.
std::string numbered_assignments(int count) {
    std::string src;
    for (int i = 0; i < count; i++) {
        src += "v" + std::to_string(i) + " = (" + std::to_string(i) + ", w)\n";
    }
    return src;
}

TEST_F(ParseTest, EveryNodeLiesInTheTreesChunks) {
    ks_parse_tree_t tree = ks_parse(lexer_for(numbered_assignments(400)), KS_PARSE_FILE_INPUT);
    // Makes sure the text is long enough to need a second chunk; with just one, the next check
    // would prove little.
    EXPECT_GT(chunk_count(tree), 1u);
    EXPECT_TRUE(all_nodes_in_chunks(tree, tree.root));
    ks_parse_tree_clear(&tree);
    // Clearing also resets the list head, so the tree no longer points at freed chunks.
    EXPECT_EQ(tree.chunk, nullptr);
}

// Folding (1.5, 2.5) gives the two float nodes back: the tree holds the tuple's node (12
// bytes) and the assignment's (16 bytes) only.
TEST_F(ParseTest, FoldedTupleItemsGiveTheirBytesBack) {
    ks_parse_tree_t tree = ks_parse(lexer_for("x = (1.5, 2.5)\n"), KS_PARSE_FILE_INPUT);
    // Two float nodes left behind would add 12 bytes each and give 52. The exact sum also requires
    // the chunk to be cut down to the bytes in use.
    EXPECT_EQ(chunk_bytes(tree), 28u);
    ks_parse_tree_clear(&tree);
}

// Only differences between two calls matter to the test that uses this.
size_t heap_used() {
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

// Regression guard: a tree whose chunks are not all freed, or stacks left behind, grows the
// heap with every parse of the same text.
TEST_F(ParseTest, ParsingAndClearingLeavesNothingBehind) {
    std::string src = numbered_assignments(50) + "def f(a, *b, c=1.5, **d):\n    return [a, (b, c)]\n";
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;  // only what the parser frees counts
    ks_parse_tree_t tree = ks_parse(lexer_for(src), KS_PARSE_FILE_INPUT);
    ks_parse_tree_clear(&tree);  // the first parse interns the names
    // Taken after one full parse, because the interned names stay on the heap and would otherwise
    // look like a leak.
    size_t baseline = heap_used();
    // Repeating the parse makes even a small leak add up, as each round would leave its own
    // remains.
    for (int i = 0; i < 5; i++) {
        tree = ks_parse(lexer_for(src), KS_PARSE_FILE_INPUT);
        ks_parse_tree_clear(&tree);
    }
    // Float and tuple objects stay for the collector; chunks, stacks and the lexer are freed.
    gc_collect();
    // At most and not equal: the baseline was read before any collection, so it may include
    // garbage that gc_collect has since removed.
    EXPECT_LE(heap_used(), baseline);
}

TEST_F(ParseTest, UnableToInitParserWhenHeapIsFull) {
    // With automatic collection on, the blocks dropped by the loop below could be reclaimed, and
    // the heap would not stay full.
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    // Created first, since the lexer needs heap memory of its own and the failure has to come from
    // the parser.
    ks_lexer_t *lex = lexer_for("x = 1\n");
    // m_malloc_maybe reports failure as null and does not raise, so the loop ends when not even 16
    // bytes are left.
    while (m_malloc_maybe(16) != nullptr) {
    }
    nlr_buf_t nlr;
    ks_obj_t exc = KS_OBJ_NULL;
    if (nlr_push(&nlr) == 0) {
        ks_parse(lex, KS_PARSE_FILE_INPUT);
        nlr_pop();
    } else {
        exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    }
    // Must be an ASSERT, as the lines below use the exception and cannot work on a null object.
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_STREQ(ks_obj_get_type_str(exc), "MemoryError");
    std::string message = message_of(exc);
    // An empty message passes as well, because the exception has to be built while the heap is
    // still full.
    EXPECT_TRUE(message == "Unable to init parser" || message.empty()) << message;
}

// ---- large inputs -----------------------------------------------------------------------------------

// Nesting far deeper than the heap can describe ends in MemoryError from the stacks' growth:
// the rule stack lives on the heap, so the native stack is never at risk.
TEST_F(ParseTest, DeepNestingEndsInMemoryError) {
    // The brackets balance around an empty tuple, so the text is valid and only its depth can make
    // it fail.
    std::string src = "x = " + std::string(100000, '(') + std::string(100000, ')') + "\n";
    outcome_t out = parse_source(src);
    EXPECT_EQ(out.error_type, "MemoryError");
    // The heap is whole afterwards: the same parser works on a normal input.
    gc_collect();
    EXPECT_EQ(parse_source("x = 1\n").tree, "expr_stmt(5) line 1\n  id x\n  int 1\n");
}

TEST_F(ParseTest, DeepNestingWithinTheHeapParses) {
    use_heap(1024 * 1024);
    // Redundant parentheses leave no nodes, so 500 levels must give the same tree as plain "x =
    // 1".
    std::string src = "x = " + std::string(500, '(') + "1" + std::string(500, ')') + "\n";
    EXPECT_EQ(parse_source(src).tree, "expr_stmt(5) line 1\n  id x\n  int 1\n");
}

// Printing is the only recursive walk here: a tree deeper than the native stack allows
// raises RuntimeError instead of overflowing it.
TEST_F(ParseTest, PrintingADeepTreeRaisesRecursionError) {
    use_heap(1024 * 1024);
    // Square brackets, because each pair keeps a node in the tree. Parentheses would vanish and
    // leave nothing deep to print.
    std::string src = "x = " + std::string(400, '[') + std::string(400, ']') + "\n";
    ks_parse_tree_t tree = ks_parse(lexer_for(src), KS_PARSE_FILE_INPUT);
    // Set after parsing, so that only the printer meets the limit. 8 KiB over 400 levels is about
    // 20 bytes each, too little for a recursive call.
    ks_stack_set_limit(ks_stack_usage() + 8 * 1024);
    std::string text;
    ks_print_t print = string_printer(&text);
    nlr_buf_t nlr;
    ks_obj_t exc = KS_OBJ_NULL;
    if (nlr_push(&nlr) == 0) {
        ks_parse_node_print(&print, tree.root, 0);
        nlr_pop();
    } else {
        exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    }
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_STREQ(ks_obj_get_type_str(exc), "RuntimeError");
    EXPECT_EQ(message_of(exc), "maximum recursion depth exceeded");
    // The tree still belongs to the test after the printer has raised, so it is freed here.
    ks_parse_tree_clear(&tree);
}

TEST_F(ParseTest, LongFileParsesEveryStatement) {
    use_heap(1024 * 1024);
    constexpr int count = 3000;
    ks_parse_tree_t tree = ks_parse(lexer_for(numbered_assignments(count)), KS_PARSE_FILE_INPUT);
    // Checked with ASSERT before the conversion, which is valid only for a structure node.
    ASSERT_TRUE(ks_parse_node_is_struct_kind(tree.root, KS_RULE_file_input_2));
    const ks_parse_node_struct_t *root = ks_parse_node_to_struct(tree.root);
    ASSERT_EQ(ks_parse_node_struct_num_nodes(root), size_t(count));
    // Steps of 499 sample seven statements from 0 to 2994, spread over the whole file.
    for (int i = 0; i < count; i += 499) {
        const ks_parse_node_struct_t *stmt = ks_parse_node_to_struct(root->nodes[i]);
        EXPECT_EQ(stmt->source_line, uint32_t(i + 1));
        EXPECT_STREQ(qstr_str(ks_parse_node_leaf_arg(stmt->nodes[0])), ("v" + std::to_string(i)).c_str());
    }
    // Interned names land between the nodes, so chunks fill up and new ones start: each of
    // them must still be on the tree's list.
    EXPECT_GT(chunk_count(tree), 1u);
    EXPECT_TRUE(all_nodes_in_chunks(tree, tree.root));
    ks_parse_tree_clear(&tree);
}

TEST_F(ParseTest, LongFileInSmallHeapEndsInMemoryError) {
    use_heap(24 * 1024);
    // At 44 bytes per line the nodes alone would need 132,000 bytes, more than five times the
    // 24,576 of this heap.
    outcome_t out = parse_source(numbered_assignments(3000));
    EXPECT_EQ(out.error_type, "MemoryError");
}

// ---- node helpers ---------------------------------------------------------------------------------

TEST_F(ParseTest, ConstantLeavesAndTheirObjects) {
    struct {
        const char *name;
        ks_parse_node_t pn;
        // When false, obj and truth are only fillers, and the loop does not read them.
        bool is_const;
        ks_obj_t obj;
        bool truth;
    } cases[] = {
        {"small int", ks_parse_node_new_small_int(-3), true, KS_OBJ_NEW_SMALL_INT(-3), true},
        {"zero", ks_parse_node_new_small_int(0), true, KS_OBJ_NEW_SMALL_INT(0), false},
        {"string", ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, KS_QSTR_), true, KS_OBJ_NEW_QSTR(KS_QSTR_), false},
        {"None", ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_KW_NONE), true, ks_const_none, false},
        {"True", ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_KW_TRUE), true, ks_const_true, true},
        {"Ellipsis", ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_ELLIPSIS), true, ks_const_ellipsis, true},
        {"other token", ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_OP_PLUS), false, 0, false},
        {"identifier", ks_parse_node_new_leaf(KS_PARSE_NODE_ID, KS_QSTR_), false, 0, false},
        {"null", KS_PARSE_NODE_NULL, false, 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ks_parse_node_is_const(c.pn), c.is_const) << c.name;
        if (c.is_const) {
            EXPECT_EQ(ks_parse_node_convert_to_obj(c.pn), c.obj) << c.name;
            // For a constant exactly one of the two truth tests holds.
            EXPECT_EQ(ks_parse_node_is_const_true(c.pn), c.truth) << c.name;
            EXPECT_EQ(ks_parse_node_is_const_false(c.pn), !c.truth) << c.name;
        } else {
            // For anything else both are false, so "not const true" must not be read as "const
            // false". The identifier row carries the same qstr as the string row, so the leaf kind
            // alone decides.
            EXPECT_FALSE(ks_parse_node_is_const_true(c.pn) || ks_parse_node_is_const_false(c.pn)) << c.name;
        }
    }
}

TEST_F(ParseTest, ExtractListTreatsOneItemAndAListAlike) {
    ks_parse_tree_t tree = ks_parse(lexer_for("global a, b\nglobal c\n"), KS_PARSE_FILE_INPUT);
    const ks_parse_node_struct_t *root = ks_parse_node_to_struct(tree.root);
    ks_parse_node_t *items;
    // The first child of the statement is a name_list node for "a, b", but for "global c" it is
    // the bare identifier.
    ks_parse_node_t two = ks_parse_node_to_struct(root->nodes[0])->nodes[0];
    EXPECT_EQ(ks_parse_node_extract_list(&two, KS_RULE_name_list, &items), 2u);
    EXPECT_STREQ(qstr_str(ks_parse_node_leaf_arg(items[1])), "b");
    ks_parse_node_t one = ks_parse_node_to_struct(root->nodes[1])->nodes[0];
    EXPECT_EQ(ks_parse_node_extract_list(&one, KS_RULE_name_list, &items), 1u);
    // A single item is returned as a pointer to the caller's own variable, so that variable must
    // live as long as items is in use.
    EXPECT_EQ(items, &one);
    ks_parse_node_t none = KS_PARSE_NODE_NULL;
    // A null node counts as an empty list, which spares callers a separate check for an absent
    // part.
    EXPECT_EQ(ks_parse_node_extract_list(&none, KS_RULE_name_list, &items), 0u);
    ks_parse_tree_clear(&tree);
}

TEST_F(ParseTest, RuleNamesFollowTheGrammar) {
    EXPECT_STREQ(ks_rule_name(KS_RULE_file_input), "file_input");
    // The same number the printed trees show in const_object(58).
    EXPECT_STREQ(ks_rule_name(58), "const_object");
    EXPECT_STREQ(ks_rule_name(175), "yield_arg_from");
    // 175 is the last rule number, and one past it gives "?" where a plain table lookup would read
    // beyond the end.
    EXPECT_STREQ(ks_rule_name(176), "?");
}

}  // namespace
