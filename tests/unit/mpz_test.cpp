// Integers of any size below the interpreter: the operators on both forms with the
// small-integer boundary checked in both directions, long division's correction steps,
// the mpz layer with operands that alias the destination, text in every base with
// prefixes and grouping, the conversions to and from machine numbers, floats and bytes,
// and the guards: results too large for the heap, and the check point that lets a
// pending Ctrl-C stop a long multiplication.
//
// Expected values of the tables are python3's.
#include <string.h>

#include <bit>
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/mpz.h"
#include "py/objint.h"
#include "py/parsenum.h"

namespace {

// ---- fixture and helpers -----------------------------------------------------------------

using namespace interp;

// The heap never grows, so that "too large" is the same on every run.
class MpzTest : public InterpTest {
protected:
    // The heap is 256 KiB. The sizes refused in HugeResultsRaiseCleanly start at 125000000 bytes,
    // so those rows stay far beyond it even if the fixture uses some of the heap itself.
    MpzTest() : InterpTest({.heap_bytes = 256 * 1024, .runtime = true}) {}
};

// Operands are written as decimal text with an optional minus sign, so one table can hold values
// that no machine integer holds. They go through the interpreter's own parser, so an error there
// would show up in every test that uses num.
ks_obj_t num(const char *text) { return ks_parse_num_integer(text, strlen(text), 10, nullptr); }

// The order of the last two parameters differs from ks_obj_int_formatted: here the grouping
// character comes before the letter case, so that callers who want only grouping can leave
// base_char out.
std::string text_in(ks_obj_t o, int base, const char *prefix = "", char comma = 0, char base_char = 'a') {
    // Eight bytes hold only short texts. Longer ones make the formatter replace buf, so most big
    // values in these tests also exercise that path.
    char local[8];
    char *buf = local;
    size_t size = sizeof(local), len;
    const char *text = ks_obj_int_formatted(&buf, &size, &len, o, base, prefix, base_char, comma);
    // The copy is needed because text may point into local, which ends with this call. The
    // returned pointer and len mark the text, so buf itself is not read.
    return std::string(text, len);
}

std::string dec(ks_obj_t o) { return text_in(o, 10); }

// The form rule: a value that fits 31 bits is a small integer, any other an int object
// whose number keeps no zero digit on top and no negative zero.
void expect_canonical(ks_obj_t o, const std::string &value, const char *name) {
    long long v = 0;
    // The length test has to come first: std::stoll throws on a value beyond long long, and the
    // tables hold many of those. The longest text that can still be small is "-1073741824" with 11
    // characters, hence the limit of 12. The comma operator stores v before the range is compared.
    bool fits = value.size() < 12 && (v = std::stoll(value), v >= KS_SMALL_INT_MIN && v <= KS_SMALL_INT_MAX);
    if (fits) {
        EXPECT_TRUE(ks_obj_is_small_int(o)) << name << ": " << value << " should be a small integer";
        return;
    }
    // ASSERT leaves this helper at once, so the cast below never runs on a small integer. It does
    // not end the calling test, which goes on with its next check.
    ASSERT_TRUE(ks_obj_is_exact_type(o, &ks_type_int)) << name << ": " << value << " should be an int object";
    const mpz_t *z = &KS_OBJ_TO_PTR<ks_obj_int_t>(o)->mpz;
    // Zero is a small integer, so a number that gets here must have at least one digit.
    EXPECT_NE(z->len, 0u) << name;
    // Digits are stored lowest first, which makes dig[len - 1] the top one. A zero there would
    // leave the value right but the length wrong, and a comparison of the decimal text alone might
    // not notice.
    EXPECT_NE(z->dig[z->len - 1], 0) << name << ": zero digit on top";
}

// ---- operators over both forms -------------------------------------------------------------

struct op_case {
    const char *name;
    ks_binary_op_t op;
    // All three are decimal text. The result serves twice: as the expected print and, in
    // expect_canonical, to work out which form the object must have.
    const char *lhs, *rhs, *result;
};

// Division rounds down and the remainder takes the divisor's sign. 1016154042061407473388114 over
// 281474976710655 gives 3610104364 with a remainder, so with the divisor negated the quotient is
// one lower, -3610104365. Bit operators and shifts treat negatives as endless two's complement: -1
// ^ 65535 is -65536, and -(2**64 + 1) >> 64 is -2, while the exact -(2**64) >> 64 is -1.
const op_case op_cases[] = {
    {"carry_through_every_digit", KS_BINARY_OP_ADD, "340282366920938463463374607431768211455", "1", "340282366920938463463374607431768211456"},
    {"sum_of_opposites_is_small", KS_BINARY_OP_ADD, "1099511627781", "-1099511627776", "5"},
    {"sum_reaches_the_boundary", KS_BINARY_OP_ADD, "1073741823", "1", "1073741824"},
    {"sum_leaves_the_boundary_downward", KS_BINARY_OP_ADD, "-1073741824", "-1", "-1073741825"},
    {"borrow_through_every_digit", KS_BINARY_OP_SUBTRACT, "340282366920938463463374607431768211456", "1", "340282366920938463463374607431768211455"},
    {"difference_back_to_small", KS_BINARY_OP_SUBTRACT, "1073741824", "1", "1073741823"},
    {"difference_of_equal_bigs_is_zero", KS_BINARY_OP_SUBTRACT, "717897987691852588770249", "717897987691852588770249", "0"},
    {"difference_changes_sign", KS_BINARY_OP_SUBTRACT, "18446744073709551616", "36893488147419103232", "-18446744073709551616"},
    {"product_of_words", KS_BINARY_OP_MULTIPLY, "4294967295", "4294967295", "18446744065119617025"},
    {"product_with_signs", KS_BINARY_OP_MULTIPLY, "-12157665459056928801", "22539340290692258087863249", "-274025758922079422971608511195740898417534449"},
    {"product_of_all_ones_digits", KS_BINARY_OP_MULTIPLY, "1461501637330902918203684832716283019655932542975", "79228162514264337593543950335", "115792089237316195423570985007226406215939081747357651044227036650663653146625"},
    {"product_by_zero", KS_BINARY_OP_MULTIPLY, "1267650600228229401496703205376", "0", "0"},
    {"quotient_by_one_digit", KS_BINARY_OP_FLOOR_DIVIDE, "10000000000000000000000000000000000000000", "7", "1428571428571428571428571428571428571428"},
    {"quotient_with_refined_estimate", KS_BINARY_OP_FLOOR_DIVIDE, "8511457267", "131071", "64937"},
    {"quotient_with_clamped_estimate", KS_BINARY_OP_FLOOR_DIVIDE, "604467394973069650970565", "140740680145930", "4294901760"},
    {"quotient_needing_add_back", KS_BINARY_OP_FLOOR_DIVIDE, "1016154042061407473388114", "281474976710655", "3610104364"},
    {"remainder_needing_add_back", KS_BINARY_OP_MODULO, "1016154042061407473388114", "281474976710655", "281473492589694"},
    {"floor_quotient_negative_dividend", KS_BINARY_OP_FLOOR_DIVIDE, "-100000000000000000000", "3", "-33333333333333333334"},
    {"floor_quotient_negative_divisor", KS_BINARY_OP_FLOOR_DIVIDE, "1016154042061407473388114", "-281474976710655", "-3610104365"},
    {"floor_remainder_takes_divisor_sign", KS_BINARY_OP_MODULO, "-1000000000000000000000000000007", "1000000000000000", "999999999999993"},
    {"floor_remainder_negative_divisor", KS_BINARY_OP_MODULO, "1000000000000000000000000000007", "-1000000000000000", "-999999999999993"},
    {"exact_negative_quotient", KS_BINARY_OP_FLOOR_DIVIDE, "-1208925819614629174706176", "1099511627776", "-1099511627776"},
    {"smaller_dividend", KS_BINARY_OP_FLOOR_DIVIDE, "1099511627776", "2199023255552", "0"},
    {"smaller_negative_dividend", KS_BINARY_OP_FLOOR_DIVIDE, "-1099511627776", "2199023255552", "-1"},
    {"smaller_negative_remainder", KS_BINARY_OP_MODULO, "-1099511627776", "2199023255552", "1099511627776"},
    {"quotient_minus_boundary", KS_BINARY_OP_FLOOR_DIVIDE, "-1073741824", "-1", "1073741824"},
    {"and_of_negatives", KS_BINARY_OP_AND, "-1099511627776", "-8589934593", "-1099511627776"},
    {"and_negative_with_positive", KS_BINARY_OP_AND, "-1099511627776", "1099511627775", "0"},
    {"and_to_small", KS_BINARY_OP_AND, "18446744073709551621", "7", "5"},
    {"or_negative_with_positive", KS_BINARY_OP_OR, "-1099511627776", "1", "-1099511627775"},
    {"or_of_negatives", KS_BINARY_OP_OR, "-18446744073709551616", "-4294967293", "-4294967293"},
    {"xor_grows_a_digit", KS_BINARY_OP_XOR, "-1", "65535", "-65536"},
    {"xor_of_negatives", KS_BINARY_OP_XOR, "-1180591620717411303424", "-1180591620717411303425", "2361183241434822606847"},
    {"shift_left_by_digits_and_bits", KS_BINARY_OP_LSHIFT, "-1099511627777", "37", "-151115727451966085791744"},
    {"shift_left_to_boundary", KS_BINARY_OP_LSHIFT, "1", "30", "1073741824"},
    {"shift_right_rounds_down", KS_BINARY_OP_RSHIFT, "-18446744073709551617", "64", "-2"},
    {"shift_right_exact_negative", KS_BINARY_OP_RSHIFT, "-18446744073709551616", "64", "-1"},
    {"shift_right_all_out", KS_BINARY_OP_RSHIFT, "-1180591620717411303424", "1000", "-1"},
    {"shift_right_positive_all_out", KS_BINARY_OP_RSHIFT, "1180591620717411303424", "71", "0"},
    {"power_of_word", KS_BINARY_OP_POWER, "4294967295", "5", "1461501635629491084391274140357585917716910309375"},
    {"power_negative_odd", KS_BINARY_OP_POWER, "-2147483648", "3", "-9903520314283042199192993792"},
    {"power_to_boundary", KS_BINARY_OP_POWER, "2", "30", "1073741824"},
    {"power_zero_exponent", KS_BINARY_OP_POWER, "1267650600228229401496703205376", "0", "1"},
};

class IntOps : public MpzTest, public ::testing::WithParamInterface<op_case> {};

// Text and form are checked apart, because a result can print correctly and still be an int object
// where a small integer is required, as when 1099511627781 + -1099511627776 gives 5.
TEST_P(IntOps, MatchesAndKeepsTheForm) {
    const op_case &c = GetParam();
    ks_obj_t r = ks_binary_op(c.op, num(c.lhs), num(c.rhs));
    EXPECT_EQ(dec(r), c.result) << c.name;
    expect_canonical(r, c.result, c.name);
}

// The same operation asked in its in-place form.
TEST_P(IntOps, InPlaceFormAgrees) {
    const op_case &c = GetParam();
    // The in-place code is found by moving the plain code back by the distance between the two OR
    // entries. This holds only while both groups of the enum list their operators in the same
    // order, so a reordering of either one breaks this line.
    ks_binary_op_t inplace = ks_binary_op_t(c.op - (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    EXPECT_EQ(dec(ks_binary_op(inplace, num(c.lhs), num(c.rhs))), c.result) << c.name;
}

// Each row becomes a test of its own in both IntOps tests, so a new row needs no other change.
// gtest requires the names that case_name yields to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Mpz, IntOps, ::testing::ValuesIn(op_cases), case_name<op_case>);

struct unary_case {
    const char *name;
    ks_unary_op_t op;
    const char *value, *result;
};

// The small range reaches one further down than up, so 1073741824 is an int object while its
// negation is small, and negating or taking abs of -1073741824 must leave the small form. The hash
// keeps the low bits and then the sign: 1099511627781 is 2**40 + 5 and gives 5, -(2**32 + 5) gives
// -5. 3221225472 is 0xC0000000, which wraps to -1073741824.
const unary_case unary_cases[] = {
    {"negate_to_small", KS_UNARY_OP_NEGATIVE, "1073741824", "-1073741824"},
    {"negate_small_to_big", KS_UNARY_OP_NEGATIVE, "-1073741824", "1073741824"},
    {"invert_big_positive", KS_UNARY_OP_INVERT, "1099511627776", "-1099511627777"},
    {"invert_to_small", KS_UNARY_OP_INVERT, "-1073741825", "1073741824"},
    {"invert_big_negative", KS_UNARY_OP_INVERT, "-18446744073709551616", "18446744073709551615"},
    {"abs_big_negative", KS_UNARY_OP_ABS, "-18446744073709551617", "18446744073709551617"},
    {"abs_small_edge", KS_UNARY_OP_ABS, "-1073741824", "1073741824"},
    {"hash_is_low_word", KS_UNARY_OP_HASH, "1099511627781", "5"},
    {"hash_negative", KS_UNARY_OP_HASH, "-4294967301", "-5"},
    {"hash_wraps_to_small_width", KS_UNARY_OP_HASH, "3221225472", "-1073741824"},
};

class IntUnary : public MpzTest, public ::testing::WithParamInterface<unary_case> {};

TEST_P(IntUnary, Matches) {
    const unary_case &c = GetParam();
    ks_obj_t r = ks_unary_op(c.op, num(c.value));
    EXPECT_EQ(dec(r), c.result) << c.name;
    // The hash rows pass through the same form check, so a hash must come back as a small integer
    // whenever its value fits one.
    expect_canonical(r, c.result, c.name);
}

INSTANTIATE_TEST_SUITE_P(Mpz, IntUnary, ::testing::ValuesIn(unary_cases), case_name<unary_case>);

// ---- the mpz layer: a destination that is also an operand ---------------------------------

TEST_F(MpzTest, DestinationMayBeAnOperand) {
    // These numbers live outside any int object, so the test pairs each init with a deinit itself.
    // The EXPECT checks in between do not leave the test early, so both deinit calls are reached.
    mpz_t x, y;
    mpz_init_from_int(&x, 0);
    mpz_init_from_int(&y, 3);
    // The 27 is the count of digits in the text, and false says that the number is not negative.
    mpz_set_from_str(&x, "123456789123456789123456789", 27, false, 10);
    // All three arguments are the same number, so the product must not overwrite digits of x that
    // are still to be read as a factor.
    mpz_mul_inpl(&x, &x, &x);  // squared in place
    mpz_add_inpl(&x, &x, &x);
    mpz_sub_inpl(&x, &x, &y);
    // Both results land on operands: x gives the dividend and receives the quotient, y gives the
    // divisor and receives the remainder. The division must therefore be finished with the divisor
    // before the remainder replaces it.
    mpz_divmod_inpl(&x, &y, &x, &y);  // quotient over the dividend, remainder over the divisor
    char buf[128];
    mpz_as_str_inpl(&x, 10, "", 'a', 0, buf);
    // (2 * 123456789123456789123456789 ** 2 - 3) // 3 and its remainder
    EXPECT_STREQ(buf, "10161052520449119030737185520703147010415080500127013");
    mpz_as_str_inpl(&y, 10, "", 'a', 0, buf);
    // The remainder is 0 because the digits of 123456789123456789123456789 add up to 135, a
    // multiple of 3, so 2 * n ** 2 - 3 is one as well.
    EXPECT_STREQ(buf, "0");
    // Up by 100 and down by 99 doubles x without losing a bit. The inversion then makes it
    // negative, so the xor works on two negative operands that are also its destination, and the
    // result must be a plain zero without a sign.
    mpz_shl_inpl(&x, &x, 100);
    mpz_shr_inpl(&x, &x, 99);
    mpz_not_inpl(&x, &x);
    mpz_xor_inpl(&x, &x, &x);
    EXPECT_TRUE(mpz_is_zero(&x));
    EXPECT_FALSE(mpz_is_neg(&x));
    mpz_deinit(&x);
    mpz_deinit(&y);
}

TEST_F(MpzTest, ModularPower) {
    // The result follows the sign of the modulus, as with the % operator: (-7) ** 3 is -343, which
    // is 7 modulo 10, and 3 ** 2 modulo -5 is -1. A zero exponent still has to be reduced, so 5 **
    // 0 modulo 1 is 0 and not 1.
    const struct {
        const char *base, *exp, *mod, *result;
    } cases[] = {
        {"4", "13", "497", "445"},
        {"123456789012345678901234567890", "65537", "1000000007", "921051386"},
        {"-7", "3", "10", "7"},
        {"3", "2", "-5", "-1"},
        {"5", "0", "1", "0"},
        {"2", "1000", "18446744073709551557", "18259167486363366360"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dec(ks_obj_int_pow3(num(c.base), num(c.exp), num(c.mod))), c.result) << c.base << " " << c.exp;
    }
    EXPECT_EQ(raised_text([] { ks_obj_int_pow3(num("2"), num("3"), num("0")); }),
              "ZeroDivisionError: division by zero");
}

// ---- text -------------------------------------------------------------------------------------

TEST_F(MpzTest, TextInEveryBase) {
    // A comma groups by three digits and an underscore by four, counted from the right, so "100"
    // gets no separator. The sign stands before the prefix, and the prefix is written as given,
    // while base_char sets the case of the digit letters: -11259375 with "0x" and 'A' is
    // "-0xABCDEF".
    const struct {
        const char *value;
        int base;
        const char *prefix;
        char comma, base_char;
        const char *text;
    } cases[] = {
        {"12345678", 10, "", ',', 'a', "12,345,678"},
        {"11259375", 16, "", '_', 'a', "ab_cdef"},
        {"-11259375", 16, "0x", 0, 'A', "-0xABCDEF"},
        {"0", 16, "0x", 0, 'a', "0x0"},
        {"0", 10, "", ',', 'a', "0"},
        {"-1000", 10, "", ',', 'a', "-1,000"},
        {"100", 10, "", ',', 'a', "100"},
        {"1073741824", 2, "0b", '_', 'a', "0b100_0000_0000_0000_0000_0000_0000_0000"},
        {"-18446744073709551616", 8, "0o", 0, 'a', "-0o2000000000000000000000"},
        {"18446744073709551615", 36, "", 0, 'a', "3w5e11264sgsf"},
        {"1208925819614629174706176", 10, "", ',', 'a', "1,208,925,819,614,629,174,706,176"},
        {"340282366920938463463374607431768211455", 16, "", 0, 'a', "ffffffffffffffffffffffffffffffff"},
        {"1000000000000000000000000000000", 10, "", 0, 'a', "1000000000000000000000000000000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_in(num(c.value), c.base, c.prefix, c.comma, c.base_char), c.text) << c.value;
    }
}

// Digits parsed in every base come back the same, also across chunk boundaries.
TEST_F(MpzTest, TextRoundTrip) {
    const char *digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (unsigned base = 2; base <= 36; base++) {
        std::string text;
        for (int i = 0; i < 150; i++) {
            // The first digit is 1 in every base, so there is no leading zero for the printed text
            // to drop. In base 2 the digits alternate between 1 and 0, in base 7 they are all 1.
            text += digits[(i * 7 + 1) % base];
        }
        const char *p = text.c_str();
        ks_obj_t o = ks_obj_new_int_from_str_len(&p, text.size(), false, base);
        // The parser moves p past what it has read. Checking this catches a parse that stops
        // early, apart from any error in the value.
        EXPECT_EQ(size_t(p - text.c_str()), text.size());
        EXPECT_EQ(text_in(o, int(base)), text) << "base " << base;
    }
}

// A buffer too small for the text is replaced by one from the heap.
TEST_F(MpzTest, FormattedGrowsItsBuffer) {
    // The text needs 31 characters and a closing zero byte, so four bytes cannot hold it. The call
    // must then update buf and size together, or the caller would believe in the wrong capacity.
    char local[4];
    char *buf = local;
    size_t size = sizeof(local), len;
    ks_obj_t o = num("-123456789012345678901234567890");
    const char *text = ks_obj_int_formatted(&buf, &size, &len, o, 10, "", 'a', 0);
    EXPECT_NE(buf, local);
    EXPECT_GE(size, len + 1);
    EXPECT_EQ(std::string(text, len), "-123456789012345678901234567890");
}

// ---- conversions ---------------------------------------------------------------------------

TEST_F(MpzTest, MachineWords) {
    const struct {
        const char *value;
        bool fits;
        // In rows that do not fit, checked is only a filler: the conversion raises before the
        // comparison inside the lambda is made. The checked form accepts magnitudes up to
        // 2147483647. The truncated form takes the low 32 bits of the magnitude and then applies
        // the sign, so -4294967301 gives -5 and 2**40 gives 0.
        ks_int_t checked, truncated;
    } cases[] = {
        {"1073741824", true, 1073741824, 1073741824},
        {"-1073741825", true, -1073741825, -1073741825},
        {"2147483647", true, 2147483647, 2147483647},
        {"-2147483647", true, -2147483647, -2147483647},
        {"-2147483648", false, 0, ks_int_t(0x80000000u)},
        {"2147483648", false, 0, ks_int_t(0x80000000u)},
        {"4294967301", false, 0, 5},
        {"-4294967301", false, 0, -5},
        {"1099511627776", false, 0, 0},
        {"18446744073709551615", false, 0, -1},
    };
    for (const auto &c : cases) {
        ks_obj_t o = num(c.value);
        EXPECT_EQ(ks_obj_int_get_truncated(o), c.truncated) << c.value;
        ks_obj_t exc = raised_by([&] { EXPECT_EQ(ks_obj_int_get_checked(o), c.checked) << c.value; });
        if (c.fits) {
            EXPECT_EQ(exc, KS_OBJ_NULL) << c.value;
        } else {
            EXPECT_EQ(exception_text(exc), "OverflowError: overflow converting long int to machine word") << c.value;
        }
    }
    // The comparison is of the object words themselves, so this passes only if the lowest small
    // value is not put in an int object.
    EXPECT_EQ(ks_obj_new_int_from_ll(-(1ll << 30)), KS_OBJ_NEW_SMALL_INT(KS_SMALL_INT_MIN));
    // INT64_MIN has no positive counterpart in 64 signed bits, so its magnitude has to be formed
    // as an unsigned number.
    EXPECT_EQ(dec(ks_obj_new_int_from_ll(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(dec(ks_obj_new_int_from_ull(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(dec(ks_obj_new_int_from_uint(0xFFFFFFFFu)), "4294967295");
    EXPECT_EQ(dec(ks_obj_new_int(INT32_MIN)), "-2147483648");
}

// To float: the nearest float, ties to even, infinity beyond the range.
TEST_F(MpzTest, ToFloat) {
    // A float keeps 24 significant bits. From 2**24 on the step is 2, so 16777217 lies halfway
    // between 16777216 and 16777218 and goes to the one with the even last bit. Around 2**40 the
    // step is 2**17, so the 1 at the end of 1099511627777 is lost.
    const struct {
        const char *value;
        uint32_t bits;
    } cases[] = {
        {"16777217", 0x4b800000},                                   // tie, to even: 2^24
        {"16777219", 0x4b800002},                                   // tie, to even: 2^24 + 4
        {"16777219000000001", 0x5a6e6b2b},                          // rounded in the middle
        {"1099511627777", 0x53800000},                              // 2^40 + 1
        {"-1099511758849", 0xd3800001},                             // -(2^40 + 2^17 + 1)
        {"340282346638528859811704183484516925440", 0x7f7fffff},    // the largest float
        {"340282356779733661637539395458142568447", 0x7f7fffff},    // just below the tie
        {"340282356779733661637539395458142568448", 0x7f800000},    // the tie: infinity
        {"-1000000000000000000000000000000000000000000", 0xff800000},
    };
    for (const auto &c : cases) {
        // The bit patterns are compared so that the sign, the last bit and infinity must all match
        // exactly.
        EXPECT_EQ(std::bit_cast<uint32_t>(ks_obj_int_as_float(num(c.value))), c.bits) << c.value;
    }
}

// The fraction is cut towards zero, so -0.99 gives 0 and not -1. 1073741824.0 is the first float
// above the small range and -1073741952.0 the next one below its lower end, so both must become
// int objects. 1e30f shows that the float's exact value is converted, not the decimal literal.
TEST_F(MpzTest, FromFloat) {
    const struct {
        float value;
        const char *result;
    } cases[] = {
        {1e30f, "1000000015047466219876688855040"},
        {-3.4028235e38f, "-340282346638528859811704183484516925440"},
        {1073741824.0f, "1073741824"},
        {-1073741952.0f, "-1073741952"},
        {123456.7f, "123456"},
        {-0.99f, "0"},
        {8589934592.5f, "8589934592"},
    };
    for (const auto &c : cases) {
        ks_obj_t o = ks_obj_new_int_from_float(c.value);
        EXPECT_EQ(dec(o), c.result);
        // These rows have no name, so the expected text stands in for it in failure messages.
        expect_canonical(o, c.result, c.result);
    }
    EXPECT_EQ(raised_text([] { ks_obj_new_int_from_float(std::bit_cast<float>(0x7fc00000u)); }),
              "ValueError: can't convert NaN to int");
    // Minus infinity is used here, and the message still says inf without a sign.
    EXPECT_EQ(raised_text([] { ks_obj_new_int_from_float(-std::bit_cast<float>(0x7f800000u)); }),
              "OverflowError: can't convert inf to int");
}

TEST_F(MpzTest, Bytes) {
    const struct {
        const char *value;
        size_t len;
        // When fits is false, the low bytes are still written and checked: 256 in one byte leaves
        // 00, and -129 leaves 7f, the lowest byte of its two's complement.
        bool big_endian, as_signed, fits;
        const char *bytes;  // hex, as written
    } cases[] = {
        {"0", 0, true, true, true, ""},
        {"255", 1, true, false, true, "ff"},
        {"256", 1, true, false, false, "00"},
        {"-128", 1, true, true, true, "80"},
        {"-129", 1, true, true, false, "7f"},
        {"128", 1, true, true, false, "80"},
        {"-1", 4, false, true, true, "ffffffff"},
        {"-1", 4, false, false, false, "ffffffff"},
        {"-18446744073709551616", 9, true, true, true, "ff0000000000000000"},
        {"-18446744073709551617", 9, true, true, true, "feffffffffffffffff"},
        {"18446744073709551615", 8, false, false, true, "ffffffffffffffff"},
        {"18446744073709551615", 8, false, true, false, "ffffffffffffffff"},
        {"1180591620717411303429", 10, false, false, true, "05000000000000004000"},
        {"-9223372036854775808", 8, true, true, true, "8000000000000000"},
    };
    for (const auto &c : cases) {
        uint8_t buf[16];
        // The fill value makes bytes left unwritten show up as "aa" in the text below, and it
        // marks the byte after the result. The longest row uses 10 of the 16 bytes, so buf[c.len]
        // is always inside the buffer.
        memset(buf, 0xAA, sizeof(buf));
        EXPECT_EQ(ks_obj_int_to_bytes_impl(num(c.value), c.big_endian, c.as_signed, c.len, buf), c.fits) << c.value;
        std::string hex;
        for (size_t i = 0; i < c.len; i++) {
            char h[3];
            snprintf(h, sizeof(h), "%02x", buf[i]);
            hex += h;
        }
        EXPECT_EQ(hex, c.bytes) << c.value;
        EXPECT_EQ(buf[c.len], 0xAA) << c.value << ": wrote past the length";
    }
    // from bytes: both orders, the small-integer bound, leading zero bytes
    const uint8_t be[] = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(dec(ks_obj_int_from_bytes_impl(true, sizeof(be), be)), "18591708106338011145");
    EXPECT_EQ(dec(ks_obj_int_from_bytes_impl(false, sizeof(be), be)), "10918240869360485777080320");
    EXPECT_EQ(ks_obj_int_from_bytes_impl(true, 4, be + 2), KS_OBJ_NEW_SMALL_INT(0x01020304));
    // Six bytes are more than a machine word holds, but the two leading zeros add nothing to the
    // value, so the result must still be small. The choice of form has to follow the value and not
    // the byte count.
    EXPECT_EQ(ks_obj_int_from_bytes_impl(true, 6, be), KS_OBJ_NEW_SMALL_INT(0x01020304));
    // Read with the high byte first this is 0x40000000, or 2**30, one more than the largest small
    // integer, although it fits a 32-bit word. Read the other way round it is just 0x40.
    const uint8_t edge[] = {0x40, 0x00, 0x00, 0x00};
    EXPECT_TRUE(ks_obj_is_exact_type(ks_obj_int_from_bytes_impl(true, 4, edge), &ks_type_int));
    EXPECT_EQ(ks_obj_int_from_bytes_impl(false, 4, edge), KS_OBJ_NEW_SMALL_INT(0x40));
    EXPECT_EQ(ks_obj_int_from_bytes_impl(true, 0, edge), KS_OBJ_NEW_SMALL_INT(0));
}

// ---- guards ------------------------------------------------------------------------------------

// Results larger than the whole heap are refused before any work and before any request
// of a wrapped size; the heap is usable afterwards.
TEST_F(MpzTest, HugeResultsRaiseCleanly) {
    // The sizes in the messages follow from the operands: a shift by 1000000000 bits needs
    // 125000000 bytes. 10 is at least 2**3, so its power has at least 3000000000 bits, or
    // 375000000 bytes. A shift count of 2147483648 fails earlier, because it does not fit a
    // machine word. The outcome "-" stands for no exception.
    const struct {
        ks_binary_op_t op;
        const char *lhs, *rhs, *outcome;
    } cases[] = {
        {KS_BINARY_OP_LSHIFT, "1", "1000000000", "MemoryError: memory allocation failed, allocating 125000000 bytes"},
        {KS_BINARY_OP_LSHIFT, "-3", "2147483647", "MemoryError: memory allocation failed, allocating 268435456 bytes"},
        {KS_BINARY_OP_LSHIFT, "1", "2147483648", "OverflowError: overflow converting long int to machine word"},
        {KS_BINARY_OP_POWER, "10", "1000000000", "MemoryError: memory allocation failed, allocating 375000000 bytes"},
        {KS_BINARY_OP_POWER, "3", "18446744073709551616", "MemoryError: memory allocation failed, allocating 268435455 bytes"},
        {KS_BINARY_OP_MULTIPLY, "0", "0", "-"},
    };
    for (const auto &c : cases) {
        // The operands are parsed outside raised_by, so that only an exception from the operator
        // itself counts as the outcome.
        ks_obj_t a = num(c.lhs), b = num(c.rhs);
        ks_obj_t exc = raised_by([&] { ks_binary_op(c.op, a, b); });
        EXPECT_EQ(exception_text(exc), c.outcome) << c.lhs << " " << c.rhs;
    }
    // A large count or exponent alone must not trigger the guard: zero stays zero under any shift,
    // and -1 to an odd power stays -1.
    EXPECT_EQ(dec(ks_binary_op(KS_BINARY_OP_LSHIFT, num("0"), num("1000000000"))), "0");
    EXPECT_EQ(dec(ks_binary_op(KS_BINARY_OP_POWER, num("-1"), num("18446744073709551617"))), "-1");
    EXPECT_EQ(dec(ks_binary_op(KS_BINARY_OP_MULTIPLY, num("1099511627776"), num("3"))), "3298534883328");
}

// A long multiplication passes check points: a pending keyboard interrupt stops it.
TEST_F(MpzTest, PendingInterruptStopsLongMultiplication) {
    // The operand must be built before the interrupt is set, since the power is made of
    // multiplications and could be stopped in place of the one under test. 7 ** 3000 has more than
    // 8000 bits, long enough for the product to reach a check point.
    ks_obj_t a = ks_binary_op(KS_BINARY_OP_POWER, num("7"), num("3000"));
    KS_STATE_THREAD(ks_pending_exception) = KS_STATE_VM(ks_kbd_exception);
    ks_obj_t exc = raised_by([&] { ks_binary_op(KS_BINARY_OP_MULTIPLY, a, a); });
    // The exception must be the interrupt object itself, not a new one of the same type.
    EXPECT_EQ(exc, KS_STATE_VM(ks_kbd_exception));
    // Raising the interrupt must also clear it. The same product is then computed again and has to
    // finish, which shows that the stopped one left its operand and the heap usable.
    EXPECT_FALSE(ks_exception_pending());
    EXPECT_TRUE(ks_obj_is_exact_type(ks_binary_op(KS_BINARY_OP_MULTIPLY, a, a), &ks_type_int));
}

}  // namespace
