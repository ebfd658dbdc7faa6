// Number text: integers of every base (prefixes, signs, white space, underscores, the
// small-integer boundary, the error and its base), decimal floats correctly rounded to
// single precision, inf and nan, imaginary and complex numbers, and the error kinds with
// and without a lexer.
//
// The expected float bits are the exactly rounded single-precision values (computed with
// exact rational arithmetic), checked on the conversion itself: the object word's float
// boxing drops the two lowest mantissa bits afterwards. Where a literal is marked "double rounding", converting to a
// double first and then to single precision gives the neighbouring float instead.
#include <string.h>

#include <bit>
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/objint.h"
#include "py/parsenum.h"
#include "py/parsenumbase.h"

namespace {

using namespace interp;

class ParseNumTest : public InterpTest {};

// The null lexer makes a bad text raise ValueError; the last test passes a real lexer and gets
// SyntaxError instead. The length goes along separately, so the parser is told where the text
// ends.
ks_obj_t parse_int(const std::string &s, int base) { return ks_parse_num_integer(s.data(), s.size(), base, nullptr); }

// ---- integers ----------------------------------------------------------------------------------

struct int_case {
    const char *name;
    const char *text;
    // The base as the caller gives it: 0 asks for detection from the prefix, and 2 to 36 fix it.
    int base;
    ks_int_t value;
};

// The small-integer limits are 2^30 - 1 and -2^30, so the boundary rows sit on the last values
// that fit. "zz" in base 36 is 35 * 36 + 35 = 1295. Leading zeros are accepted with an explicit
// base 10 ("00…012" gives 12) and, for zero itself, with base 0 ("00"), whereas "012" with base 0
// is among the errors below. The 33-digit row also shows that the length of the text does not
// decide whether the result is small.
const int_case int_cases[] = {
    {"decimal", "42", 0, 42},
    {"zero", "0", 0, 0},
    {"zeros", "00", 0, 0},
    {"underscores", "1_000_000", 0, 1000000},
    {"white_space_and_sign", " \t-42 \n", 0, -42},
    {"plus_sign", "+7", 10, 7},
    {"hex_prefix", "0x1F", 0, 31},
    {"hex_prefix_upper", "0XfF", 0, 255},
    {"octal_prefix", "0o17", 0, 15},
    {"binary_prefix", "0b101", 0, 5},
    {"prefix_with_matching_base", "0x10", 16, 16},
    {"negative_hex", "-0x10", 0, -16},
    {"underscore_after_prefix", "0x_ff", 0, 255},
    {"base_36", "zz", 36, 35 * 36 + 35},
    {"base_2_explicit", "1101", 2, 13},
    {"largest_small_int", "1073741823", 0, KS_SMALL_INT_MAX},
    {"smallest_small_int", "-1073741824", 0, KS_SMALL_INT_MIN},
    {"largest_small_int_hex", "0x3fffffff", 0, KS_SMALL_INT_MAX},
    {"many_leading_zeros_in_base_10", "000000000000000000000000000000012", 10, 12},
};

// One instance runs per row of int_cases; GetParam() hands the row to the test body.
class Integers : public ParseNumTest, public ::testing::WithParamInterface<int_case> {};

TEST_P(Integers, Value) {
    const int_case &c = GetParam();
    ks_obj_t o = parse_int(c.text, c.base);
    // This has to be an ASSERT: the value macro on the next line is meaningful only for an object
    // word that holds a small integer. It also pins that both boundary values stay unboxed.
    ASSERT_TRUE(ks_obj_is_small_int(o)) << c.name;
    EXPECT_EQ(KS_OBJ_SMALL_INT_VALUE(o), c.value) << c.name;
}

// GoogleTest wants the generated case names to be unique within a suite and made of letters,
// digits and underscores, which the name column must respect when rows are added.
INSTANTIATE_TEST_SUITE_P(ParseNum, Integers, ::testing::ValuesIn(int_cases), case_name<int_case>);

struct int_error_case {
    const char *name;
    const char *text;
    int base;
    // For a digit error the message quotes the base after detection, so it may differ from the
    // base column.
    const char *message;
};

// With base 0, "0x" reports base 16, "0b102" base 2 and "12abc" base 10, since detection has
// already replaced the 0. "012" still reports base 0, because a leading zero before another digit
// selects no base at all. "0x10" fails with base 10 because a prefix is skipped only when it
// agrees with the given base. Bases 1 and 37 lie just outside the range and have a message of
// their own.
const int_error_case int_error_cases[] = {
    {"leading_zero_decimal", "012", 0, "invalid syntax for integer with base 0"},
    {"prefix_with_other_base", "0x10", 10, "invalid syntax for integer with base 10"},
    {"prefix_without_digits", "0x", 0, "invalid syntax for integer with base 16"},
    {"digit_too_large", "0b102", 0, "invalid syntax for integer with base 2"},
    {"trailing_letters", "12abc", 0, "invalid syntax for integer with base 10"},
    {"empty", "", 10, "invalid syntax for integer with base 10"},
    {"only_sign", "-", 10, "invalid syntax for integer with base 10"},
    {"only_underscore", "_", 10, "invalid syntax for integer with base 10"},
    {"inner_space", "1 2", 10, "invalid syntax for integer with base 10"},
    {"float_text", "1.5", 10, "invalid syntax for integer with base 10"},
    {"base_too_small", "1", 1, "base must be 2-36"},
    {"base_too_large", "1", 37, "base must be 2-36"},
};

class IntegerErrors : public ParseNumTest, public ::testing::WithParamInterface<int_error_case> {};

TEST_P(IntegerErrors, ValueError) {
    const int_error_case &c = GetParam();
    ks_obj_t exc = raised_by([&] { parse_int(c.text, c.base); });
    // KS_OBJ_NULL means that the call raised nothing; the test must stop here, since the checks
    // below inspect the exception object.
    ASSERT_NE(exc, KS_OBJ_NULL) << c.name;
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_ValueError)) << c.name;
    EXPECT_EQ(message_of(exc), c.message) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ParseNum, IntegerErrors, ::testing::ValuesIn(int_error_cases), case_name<int_error_case>);

// Beyond a small integer the value is an int object: both signs of the boundary, the 64-bit
// limit and a value beyond it.
TEST_F(ParseNumTest, IntegersBeyondSmallGoToTheIntLayer) {
    // 1073741824 is 2^30 and -1073741825 is -2^30 - 1, the first values outside the small range on
    // either side. The 64-bit minimum has the magnitude 2^63, which a signed 64-bit number cannot
    // hold before the sign is applied. Twelve octal sevens are 36 set bits, 2^36 - 1.
    const struct {
        const char *text;
        long long value;
    } cases[] = {
        {"1073741824", 1073741824ll}, {"-1073741825", -1073741825ll}, {"0x40000000", 0x40000000ll},
        {"-0x8000000000000000", INT64_MIN}, {"0o777_777_777_777", 0777777777777ll},
    };
    for (const auto &c : cases) {
        ks_obj_t o = parse_int(c.text, 0);
        EXPECT_TRUE(ks_obj_is_exact_type(o, &ks_type_int)) << c.text;
        // These are separate int objects, so they are compared by value; comparing the object
        // words would compare identities.
        EXPECT_TRUE(ks_obj_equal(o, ks_obj_new_int_from_ll(c.value))) << c.text;
    }
    // Beyond 64 bits: 10**30 + 7, checked through its remainder by 10**9.
    ks_obj_t big = parse_int("1_000_000_000_000_000_000_000_000_000_007", 0);
    // 10**30 is a multiple of 10**9, so only the 7 remains. The remainder is a small integer
    // again, which allows the plain word comparison on the next line.
    ks_obj_t rem = ks_obj_int_binary_op(KS_BINARY_OP_MODULO, big, KS_OBJ_NEW_SMALL_INT(1000000000));
    EXPECT_EQ(rem, KS_OBJ_NEW_SMALL_INT(7));
}

// The int layer's digit parser reads exactly the digits and advances past them.
TEST_F(ParseNumTest, IntFromStrLenStopsAfterItsDigits) {
    // The sign is an argument of its own and not part of the text. In "1_0 " the underscore counts
    // as consumed and the space does not, hence 3 characters for the value -10. "777" in base 8 is
    // 7 * 64 + 7 * 8 + 7 = 511 and ends with the text, while the other rows end at a character
    // that is no digit of the base.
    const struct {
        const char *text;
        bool neg;
        unsigned base;
        ks_int_t value;
        size_t consumed;
    } cases[] = {
        {"123abc", false, 10, 123, 3},
        {"1_0 ", true, 10, -10, 3},
        {"ffz", false, 16, 255, 2},
        {"777", false, 8, 511, 3},
    };
    for (const auto &c : cases) {
        const char *p = c.text;
        // The parser moves p itself, so the pointer starts afresh from the text in each round. The
        // full length is passed: stopping early must come from the character met, not from the
        // limit.
        ks_obj_t o = ks_obj_new_int_from_str_len(&p, strlen(c.text), c.neg, c.base);
        EXPECT_EQ(o, KS_OBJ_NEW_SMALL_INT(c.value)) << c.text;
        EXPECT_EQ(size_t(p - c.text), c.consumed) << c.text;
    }
}

TEST_F(ParseNumTest, BaseDetection) {
    // The prefix is skipped for a given base of 0 or its own base: "0x1" with 16 skips 2
    // characters, with 8 it skips none and the base stays 8. "01" with base 0 yields 1, a value
    // outside the valid bases that marks the refused leading zero, while a lone "0" is plain
    // decimal.
    const struct {
        const char *text;
        int given, base;
        size_t skipped;
    } cases[] = {
        {"0x1", 0, 16, 2}, {"0O1", 0, 8, 2}, {"0b1", 0, 2, 2}, {"0x1", 16, 16, 2}, {"0x1", 8, 8, 0},
        {"01", 0, 1, 0},   {"0", 0, 10, 0},  {"12", 0, 10, 0}, {"12", 7, 7, 0},
    };
    for (const auto &c : cases) {
        // The base is both input and output, so a copy is passed and the row keeps its given
        // value.
        int base = c.given;
        EXPECT_EQ(ks_parse_num_base(c.text, strlen(c.text), &base), c.skipped) << c.text;
        EXPECT_EQ(base, c.base) << c.text;
    }
}

// ---- floats --------------------------------------------------------------------------------------

struct float_case {
    const char *name;
    const char *text;
    // Compared as a bit pattern, so that neighbouring floats and the two zeros, 0x00000000 and
    // 0x80000000, count as different.
    uint32_t bits;
};

// Ties go to the even mantissa. 16777217 is 2^24 + 1, halfway between 16777216 (…00) and 16777218
// (…01), and goes down to …00; 16777219 lies between …01 and …02 and goes up to …02. Likewise 1 +
// 2^-24 returns to 1, and one further digit above it must give 0x3f800001. Near zero the step is
// 2^-149: 1.5 steps tie to 2, and half a step ties to 0.
const float_case float_cases[] = {
    {"one_and_a_half", "1.5", 0x3fc00000},
    {"tenth", "0.1", 0x3dcccccd},
    {"three_tenths", "0.3", 0x3e99999a},
    {"pi", "3.14159265358979323846", 0x40490fdb},
    {"leading_point", ".5", 0x3f000000},
    {"trailing_point", "5.", 0x40a00000},
    {"exponent_plus", "1e+5", 0x47c35000},
    {"exponent_upper_minus", "1E-5", 0x3727c5ac},
    {"underscores", "1_000.5", 0x447a2000},
    {"zero_exponent_zero", "0e0", 0x00000000},
    {"negative_zero", "-0.0", 0x80000000},
    {"white_space", "  2.5e-3\t", 0x3b23d70a},
    {"integer_rounds", "123456789", 0x4ceb79a3},
    {"ten_billion", "1e10", 0x501502f9},
    {"avogadro", "6.02214076e23", 0x66ff0c2e},
    {"two_pow_32_minus_1", "4294967295", 0x4f800000},
    {"tie_to_even_down", "16777217", 0x4b800000},
    {"tie_to_even_up", "16777219", 0x4b800002},
    {"exact_tie_after_one", "1.000000059604644775390625", 0x3f800000},
    // double rounding: the double nearest is the tie itself, which then goes to even
    {"just_above_tie_after_one", "1.0000000596046447753906251", 0x3f800001},
    // double rounding: the double nearest is the tie above, which goes to even upwards
    {"just_below_second_tie", "1.00000017881393432617187499", 0x3f800001},
    {"just_above_second_tie", "1.00000017881393432617187500001", 0x3f800002},
    // a tie decided by a digit beyond the 120 kept: double rounding as above
    {"tie_decided_after_150_digits",
     "1.000000059604644775390625"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000001",
     0x3f800001},
    {"long_mantissa_long_exponent",
     "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e-200",
     0x3f800000},
    {"largest", "3.4028235e38", 0x7f7fffff},
    // double rounding: the double nearest is 2^128 - 2^103, the tie to infinity
    {"just_below_overflow_tie", "340282356779733661637539395458142568447", 0x7f7fffff},
    {"overflow_tie_goes_to_infinity", "340282356779733661637539395458142568448", 0x7f800000},
    {"above_largest", "3.4028236e38", 0x7f800000},
    {"huge_exponent", "1e39", 0x7f800000},
    {"enormous_exponent", "1e999999999999", 0x7f800000},
    {"many_nines", "999999999999999999999999999999999999999999999999999999999999", 0x7f800000},
    {"smallest_normal", "1.17549435e-38", 0x00800000},
    {"largest_subnormal", "1.1754942e-38", 0x007fffff},
    {"tie_into_smallest_normal",
     "1.1754942807573642917278829910357665133228589927589904276829631184250030649651730385585324256680905818939208984375e-38",
     0x00800000},
    {"subnormal", "1e-38", 0x006ce3ee},
    {"smallest_subnormal", "1.4e-45", 0x00000001},
    {"two_subnormals", "3e-45", 0x00000002},
    {"subnormal_tie_to_even",
     "0.000000000000000000000000000000000000000000002101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046875",
     0x00000002},
    {"half_smallest_is_zero",
     "7.006492321624085354618647916449580656401309709382578858785341419448955413429303e-46", 0x00000000},
    // double rounding: the double nearest is exactly half the smallest, which goes to zero
    {"above_half_smallest",
     "7.0064923216240853546186479164495806564013097093825788587853414194489554134293031e-46", 0x00000001},
    {"below_half_smallest", "1e-46", 0x00000000},
    {"tiny_exponent", "1e-300", 0x00000000},
    {"enormous_negative_exponent", "1e-999999999999", 0x00000000},
    {"long_fraction",
     "0.0000000000000000000000000000000000000000111111111111111111111111111111111111111111111111111111111111"
     "1111111111111111111111111111111111111111111111111111111111111111111111",
     0x00001ef9},
    {"zero_with_huge_exponent", "0e999999", 0x00000000},
    {"inf", "inf", 0x7f800000},
    {"infinity_any_case", "-InFiNiTy", 0xff800000},
    {"inf_then_space", " +INF ", 0x7f800000},
};

class Floats : public ParseNumTest, public ::testing::WithParamInterface<float_case> {};

TEST_P(Floats, CorrectlyRounded) {
    const float_case &c = GetParam();
    std::string text = c.text;
    // The inner parser is given the text without leading white space and sign, so both are
    // stripped here; ks_parse_num_decimal below gets the untouched literal.
    size_t start = text.find_first_not_of(" \t+-");
    size_t end = text.find_last_not_of(" \t") + 1;
    ks_float_t f;
    // The return value is the number of characters consumed, and trailing white space must not be
    // among them. For "  2.5e-3\t" start is 2 and end is 8, so 6 are expected.
    EXPECT_EQ(ks_parse_float_internal(text.data() + start, text.size() - start, &f), end - start) << c.name;
    // Only a minus before the first digit, point or letter is the number's sign: in "1E-5" the
    // minus is at 2 and start is 0, so it is ignored. Without any minus find gives npos, which is
    // larger than start.
    uint32_t sign = text.find('-') < start ? 0x80000000u : 0;
    EXPECT_EQ(std::bit_cast<uint32_t>(f) | sign, c.bits) << c.name << ": " << std::hex << std::bit_cast<uint32_t>(f);
    // The literal's object is that float, boxed.
    ks_obj_t o = ks_parse_num_decimal(c.text, strlen(c.text), false, false, nullptr);
    // Both sides pass through the same boxing, so the words are comparable, but a difference in
    // the two lowest bits, such as 0x3f800001 against 0x3f800000, can vanish here. That is why the
    // unboxed bits are checked first. Here c.bits includes the sign, which the literal's own
    // parser has to apply.
    EXPECT_EQ(o, ks_obj_new_float(std::bit_cast<ks_float_t>(c.bits))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ParseNum, Floats, ::testing::ValuesIn(float_cases), case_name<float_case>);

// NaN stands apart from the table because it has many bit patterns and the test fixes none of
// them.
TEST_F(ParseNumTest, NanInAnyCase) {
    for (const char *t : {"nan", "NaN", "-nan", " NAN "}) {
        ks_obj_t o = ks_parse_num_decimal(t, strlen(t), false, false, nullptr);
        ks_float_t f = ks_obj_float_get(o);
        // Only a NaN is unequal to itself, so this comparison is the test for one.
        EXPECT_NE(f, f) << t;
    }
}

// ---- imaginary and complex ------------------------------------------------------------------------

struct complex_case {
    const char *name;
    const char *text;
    // When set, a text without an imaginary part also gives a complex object, and a sum of two
    // parts is accepted.
    bool force_complex;
    float real, imag;
};

// A j without digits counts as 1, so "1-j" has the imaginary part -1. Each part has its own sign
// and exponent: in " -1.5-2.5e1j " the second minus starts the imaginary part, -2.5 * 10 = -25.
// The expected values are exact in binary, so plain equality is enough.
const complex_case complex_cases[] = {
    {"imaginary", "2j", false, 0, 2},
    {"imaginary_upper", ".5J", false, 0, 0.5f},
    {"imaginary_exponent", "1e3j", false, 0, 1000},
    {"bare_j", "j", false, 0, 1},
    {"negative_imaginary", "-1.5j", false, 0, -1.5f},
    {"complex_real_only", "3", true, 3, 0},
    {"complex_sum", "1+2j", true, 1, 2},
    {"complex_difference", " -1.5-2.5e1j ", true, -1.5f, -25},
    {"complex_bare_j", "1-j", true, 1, -1},
    {"complex_imaginary_only", "4j", true, 0, 4},
};

class Complexes : public ParseNumTest, public ::testing::WithParamInterface<complex_case> {};

TEST_P(Complexes, Parts) {
    const complex_case &c = GetParam();
    ks_obj_t o = ks_parse_num_decimal(c.text, strlen(c.text), true, c.force_complex, nullptr);
    // The type must be certain before the parts are read from the object, hence the ASSERT.
    ASSERT_TRUE(ks_obj_is_exact_type(o, &ks_type_complex)) << c.name;
    ks_float_t real, imag;
    ks_obj_complex_get(o, &real, &imag);
    EXPECT_EQ(real, c.real) << c.name;
    EXPECT_EQ(imag, c.imag) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ParseNum, Complexes, ::testing::ValuesIn(complex_cases), case_name<complex_case>);

// ---- decimal errors -------------------------------------------------------------------------------

struct decimal_error_case {
    const char *name;
    const char *text;
    bool allow_imag;
    bool force_complex;
};

// Some texts are wrong only because of the flags: "2j" fails where allow_imag is off, and "1+2j"
// needs force_complex as well. With both on, "1+2" still fails since its second part lacks the j,
// and "1+2j+3j" since at most two parts are allowed. "infin" must not pass as inf with letters
// left over.
const decimal_error_case decimal_error_cases[] = {
    {"exponent_without_digits", "1e", false, false},
    {"exponent_sign_without_digits", "1e+", false, false},
    {"lone_point", ".", false, false},
    {"empty", "", false, false},
    {"only_sign", "-", false, false},
    {"exponent_only", "e5", false, false},
    {"trailing_letters", "1.5x", false, false},
    {"two_points", "1.2.3", false, false},
    {"imaginary_not_allowed", "2j", false, false},
    {"inner_space", "1 .5", false, false},
    {"partial_infinity", "infin", false, false},
    {"second_part_not_imaginary", "1+2", true, true},
    {"second_part_without_complex", "1+2j", true, false},
    {"three_parts", "1+2j+3j", true, true},
};

class DecimalErrors : public ParseNumTest, public ::testing::WithParamInterface<decimal_error_case> {};

TEST_P(DecimalErrors, ValueError) {
    const decimal_error_case &c = GetParam();
    ks_obj_t exc = raised_by([&] { ks_parse_num_decimal(c.text, strlen(c.text), c.allow_imag, c.force_complex, nullptr); });
    ASSERT_NE(exc, KS_OBJ_NULL) << c.name;
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_ValueError)) << c.name;
    EXPECT_EQ(message_of(exc), "invalid syntax for number") << c.name;
}

INSTANTIATE_TEST_SUITE_P(ParseNum, DecimalErrors, ::testing::ValuesIn(decimal_error_cases),
                         case_name<decimal_error_case>);

// ---- literals of the source: SyntaxError at the token's line --------------------------------------

TEST_F(ParseNumTest, LiteralErrorsAreSyntaxErrorsAtTheLine) {
    // The second line must contain an integer token, because the loop below ends on nothing else.
    const char src[] = "x = 1\ny = 012 + 1e\n";
    qstr name = qstr_from_str("<test>");
    ks_lexer_t *lex = ks_lexer_new_from_str_len(name, src, sizeof(src) - 1, 0);
    while (lex->tok_kind != KS_TOKEN_INTEGER || lex->tok_line != 2) {
        ks_lexer_to_next(lex);
    }
    const struct {
        const char *text;
        const char *message;
        bool integer;
    } cases[] = {
        {"012", "invalid syntax for integer with base 0", true},
        {"1e", "invalid syntax for number", false},
    };
    for (const auto &c : cases) {
        // raised_by hands the exception back as a value, so control returns here and the same
        // lexer can serve the next row.
        ks_obj_t exc = raised_by([&] {
            if (c.integer) {
                ks_parse_num_integer(c.text, strlen(c.text), 0, lex);
            } else {
                ks_parse_num_decimal(c.text, strlen(c.text), true, false, lex);
            }
        });
        ASSERT_NE(exc, KS_OBJ_NULL) << c.text;
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_SyntaxError)) << c.text;
        EXPECT_EQ(message_of(exc), c.message) << c.text;
        size_t n;
        size_t *tb;
        ks_obj_exception_get_traceback(exc, &n, &tb);
        // The traceback is a flat array with three values per entry, so 3 means exactly one entry.
        // The first is the source name as a qstr, the second the line; the length is asserted
        // before either is read.
        ASSERT_EQ(n, 3u) << c.text;
        EXPECT_EQ(tb[0], size_t(name));
        EXPECT_EQ(tb[1], 2u);
    }
    // Freed only after the last row, since each error takes its name and line from this lexer.
    ks_lexer_free(lex);
}

}  // namespace
