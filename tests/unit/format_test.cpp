// Formatting: the float formatter (digits against single-precision values computed with
// python3 through struct round trips, the repr's round trip over random floats with the
// subnormals, huge precisions), the exact decimal-to-float rounding, ks_printf and its
// directives, padding and grouping, integer text, and the two Python formatting
// languages, % and str.format, with their messages.
#include <math.h>

#include <bit>

#include "tests/unit/interp_fixture.h"
#include "tests/unit/literal_reader.h"

#include "py/formatfloat.h"
#include "py/malloc.h"
#include "py/objdict.h"
#include "py/objstr.h"

namespace {

using namespace interp;

// Base for the tests that parse Python literals, raise exceptions or build strings on the heap.
// The FloatFormatTest and PaddingTest suites use plain TEST and run without this set-up, so
// whatever they call has to work without it, boxing a float included.
class FormatTest : public InterpTest {
protected:
    // The 262144 bytes matter to HugeWidthsGiveTheTextOrMemoryError from both sides: its
    // 100000-character result has to fit, and its requests for a thousand million characters must
    // not. Keep both limits in mind when changing the size.
    FormatTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// Formats into a buffer of the size the formatter's header offers and checks the returned length
// against strlen, so each caller also tests that the count leaves out the terminator and that the
// terminator is there. A sign of 0 leaves non-negative numbers bare.
std::string format_float(ks_float_t f, char fmt, int prec, char sign = 0) {
    char buf[KS_FLOAT_BUF_SIZE];
    int len = ks_format_float(f, buf, sizeof(buf), fmt, prec, sign);
    EXPECT_EQ(size_t(len), strlen(buf));
    return std::string(buf, size_t(len));
}

// Takes the path through a printer instead of a fixed buffer, which is where flags, fill and width
// come in. The returned count must equal the characters collected, so padding, signs and
// separators have to be counted too. Fill and width come before the precision in the argument
// order.
std::string print_float(ks_float_t f, char fmt, int flags, char fill, int width, int prec) {
    std::string out;
    ks_print_t print = string_printer(&out);
    int n = ks_print_float(&print, f, fmt, flags, fill, width, prec);
    EXPECT_EQ(size_t(n), out.size());
    return out;
}

// A float as the object word keeps it.
ks_float_t boxed(ks_float_t f) { return ks_obj_float_get(ks_obj_new_float(f)); }

// ---- the float formatter ---------------------------------------------------------------------

TEST(FloatFormatTest, DigitsAndLayout) {
    // Several rows pin down rounding. Exact ties go to the even digit: 0.125 at two places gives
    // 0.12 while 0.375 gives 0.38, and 2.5 at none gives 2. Digits past the ninth significant one
    // are written as zeros, so 0.1f at twelve places is 0.100000001000 and 1e20f is 100000002
    // followed by zeros. A carry can add a digit: 99.96 with 'g' and 3 becomes 100.
    static const struct {
        // Built from the value, the letter and the precision, so that a failure message names the
        // row by itself.
        const char *name;
        ks_float_t value;
        // An upper case letter also changes the rest of the text: the exponent becomes E, and
        // infinity and NaN are written INF and NAN.
        char fmt;
        // Minus one asks for the default of six places, as 0.500000 shows. With 'g', 99 gives a
        // short text rather than 99 digits: 0.1f is 0.1 there but 0.100000001 at precision 9. It
        // also moves the switch to an exponent, so 1e15f stays in plain digits and 1e16f becomes
        // 1e+16. Zero counts as one for 'g', so 123 gives 1e+02.
        int prec;
        const char *expected;
    } cases[] = {
        {"one_g99", 1.0f, 'g', 99, "1"},
        {"one_e6", 1.0f, 'e', 6, "1.000000e+00"},
        {"one_g6", 1.0f, 'g', 6, "1"},
        {"one_f2", 1.0f, 'f', 2, "1.00"},
        {"tenth_g99", 0.1f, 'g', 99, "0.1"},
        {"tenth_e6", 0.1f, 'e', 6, "1.000000e-01"},
        {"tenth_g6", 0.1f, 'g', 6, "0.1"},
        {"tenth_f2", 0.1f, 'f', 2, "0.10"},
        {"third_g99", 0.33333334f, 'g', 99, "0.3333333"},
        {"third_e6", 0.33333334f, 'e', 6, "3.333333e-01"},
        {"third_g6", 0.33333334f, 'g', 6, "0.333333"},
        {"third_f2", 0.33333334f, 'f', 2, "0.33"},
        {"pi_g99", 3.14159265f, 'g', 99, "3.1415927"},
        {"pi_e6", 3.14159265f, 'e', 6, "3.141593e+00"},
        {"pi_g6", 3.14159265f, 'g', 6, "3.14159"},
        {"pi_f2", 3.14159265f, 'f', 2, "3.14"},
        {"neg_g99", -2.5f, 'g', 99, "-2.5"},
        {"neg_e6", -2.5f, 'e', 6, "-2.500000e+00"},
        {"neg_g6", -2.5f, 'g', 6, "-2.5"},
        {"neg_f2", -2.5f, 'f', 2, "-2.50"},
        {"neg_zero_g99", -0.0f, 'g', 99, "-0"},
        {"neg_zero_e6", -0.0f, 'e', 6, "-0.000000e+00"},
        {"neg_zero_g6", -0.0f, 'g', 6, "-0"},
        {"neg_zero_f2", -0.0f, 'f', 2, "-0.00"},
        {"zero_g99", 0.0f, 'g', 99, "0"},
        {"zero_e6", 0.0f, 'e', 6, "0.000000e+00"},
        {"zero_g6", 0.0f, 'g', 6, "0"},
        {"zero_f2", 0.0f, 'f', 2, "0.00"},
        {"big_g99", 1e16f, 'g', 99, "1e+16"},
        {"big_e6", 1e16f, 'e', 6, "1.000000e+16"},
        {"big_g6", 1e16f, 'g', 6, "1e+16"},
        {"below_1e16_g99", 1e15f, 'g', 99, "1000000000000000"},
        {"below_1e16_e6", 1e15f, 'e', 6, "1.000000e+15"},
        {"below_1e16_g6", 1e15f, 'g', 6, "1e+15"},
        {"million_plus_g99", 123456789.0f, 'g', 99, "123456790"},
        {"million_plus_e6", 123456789.0f, 'e', 6, "1.234568e+08"},
        {"million_plus_g6", 123456789.0f, 'g', 6, "1.23457e+08"},
        {"max_g99", 3.40282347e38f, 'g', 99, "3.402823e+38"},
        {"max_e6", 3.40282347e38f, 'e', 6, "3.402823e+38"},
        {"max_g6", 3.40282347e38f, 'g', 6, "3.40282e+38"},
        {"min_normal_g99", 1.17549435e-38f, 'g', 99, "1.1754944e-38"},
        {"min_normal_e6", 1.17549435e-38f, 'e', 6, "1.175494e-38"},
        {"min_normal_g6", 1.17549435e-38f, 'g', 6, "1.17549e-38"},
        {"min_normal_f2", 1.17549435e-38f, 'f', 2, "0.00"},
        {"subnormal_1e40_g99", 1e-40f, 'g', 99, "9.99995e-41"},
        {"subnormal_1e40_e6", 1e-40f, 'e', 6, "9.999946e-41"},
        {"subnormal_1e40_g6", 1e-40f, 'g', 6, "9.99995e-41"},
        {"subnormal_1e40_f2", 1e-40f, 'f', 2, "0.00"},
        {"subnormal_min_g99", 1e-45f, 'g', 99, "1.4013e-45"},
        {"subnormal_min_e6", 1e-45f, 'e', 6, "1.401298e-45"},
        {"subnormal_min_g6", 1e-45f, 'g', 6, "1.4013e-45"},
        {"subnormal_min_f2", 1e-45f, 'f', 2, "0.00"},
        {"subnormal_3e39_g99", 3e-39f, 'g', 99, "3e-39"},
        {"subnormal_3e39_e6", 3e-39f, 'e', 6, "3.000001e-39"},
        {"subnormal_3e39_g6", 3e-39f, 'g', 6, "3e-39"},
        {"subnormal_3e39_f2", 3e-39f, 'f', 2, "0.00"},
        {"small_g99", 0.0001f, 'g', 99, "0.0001"},
        {"small_e6", 0.0001f, 'e', 6, "1.000000e-04"},
        {"small_g6", 0.0001f, 'g', 6, "0.0001"},
        {"small_f2", 0.0001f, 'f', 2, "0.00"},
        {"smaller_g99", 0.00001f, 'g', 99, "1e-05"},
        {"smaller_e6", 0.00001f, 'e', 6, "1.000000e-05"},
        {"smaller_g6", 0.00001f, 'g', 6, "1e-05"},
        {"smaller_f2", 0.00001f, 'f', 2, "0.00"},
        {"tie_eighth_g99", 0.125f, 'g', 99, "0.125"},
        {"tie_eighth_e6", 0.125f, 'e', 6, "1.250000e-01"},
        {"tie_eighth_g6", 0.125f, 'g', 6, "0.125"},
        {"tie_eighth_f2", 0.125f, 'f', 2, "0.12"},
        {"tie_half_g99", 2.5f, 'g', 99, "2.5"},
        {"tie_half_e6", 2.5f, 'e', 6, "2.500000e+00"},
        {"tie_half_g6", 2.5f, 'g', 6, "2.5"},
        {"tie_half_f2", 2.5f, 'f', 2, "2.50"},
        {"tie_three_eighths_g99", 0.375f, 'g', 99, "0.375"},
        {"tie_three_eighths_e6", 0.375f, 'e', 6, "3.750000e-01"},
        {"tie_three_eighths_g6", 0.375f, 'g', 6, "0.375"},
        {"tie_three_eighths_f2", 0.375f, 'f', 2, "0.38"},
        {"nines_g99", 9.9999999f, 'g', 99, "10"},
        {"nines_e6", 9.9999999f, 'e', 6, "1.000000e+01"},
        {"nines_g6", 9.9999999f, 'g', 6, "10"},
        {"nines_f2", 9.9999999f, 'f', 2, "10.00"},
        {"round_up_decade_g99", 99.96f, 'g', 99, "99.96"},
        {"round_up_decade_e6", 99.96f, 'e', 6, "9.996000e+01"},
        {"round_up_decade_g6", 99.96f, 'g', 6, "99.96"},
        {"round_up_decade_f2", 99.96f, 'f', 2, "99.96"},
        {"tenth_g9", 0.1f, 'g', 9, "0.100000001"},
        {"tenth_e8", 0.1f, 'e', 8, "1.00000001e-01"},
        {"tie_eighth_f1", 0.125f, 'f', 1, "0.1"},
        {"tie_half_f0", 2.5f, 'f', 0, "2"},
        {"tie_three_eighths_f0", 0.375f, 'f', 0, "0"},
        {"nines_e2", 9.9999999f, 'e', 2, "1.00e+01"},
        {"round_up_decade_g3", 99.96f, 'g', 3, "100"},
        {"round_up_decade_e1", 99.96f, 'e', 1, "1.0e+02"},
        {"pi_eupper3", 3.14159265f, 'E', 3, "3.142E+00"},
        {"max_gupper3", 3.40282347e38f, 'G', 3, "3.4E+38"},
        {"small_gupper2", 0.0001f, 'G', 2, "0.0001"},
        {"smaller_g2", 0.00001f, 'g', 2, "1e-05"},
        {"pi_f0", 3.14159265f, 'f', 0, "3"},
        {"million_plus_g9", 123456789.0f, 'g', 9, "123456792"},
        {"neg_zero_f1", -0.0f, 'f', 1, "-0.0"},
        {"subnormal_min_e8", 1e-45f, 'e', 8, "1.40129846e-45"},
        {"subnormal_1e40_f9", 1e-40f, 'f', 9, "0.000000000"},
        {"inf", INFINITY, 'g', 99, "inf"},
        {"neg_inf_upper", -INFINITY, 'F', 2, "-INF"},
        {"nan_never_negative", -NAN, 'e', 2, "nan"},
        {"nan_upper", NAN, 'G', 2, "NAN"},
        {"default_precision", 0.5f, 'f', -1, "0.500000"},
        {"g_precision_zero_is_one", 123.0f, 'g', 0, "1e+02"},
        {"f_zero_small", 0.0f, 'e', 2, "0.00e+00"},
        {"f_beyond_nine_digits_are_zeros", 0.1f, 'f', 12, "0.100000001000"},
        {"f_large_integer_part", 1e20f, 'f', 1, "100000002000000000000.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_float(c.value, c.fmt, c.prec), c.expected) << c.name;
    }
}

// The sign character is used only where there is no minus: -1.5 keeps its minus under '+'. NaN
// takes the plus like a positive number, and the table above has a negated NaN printed without a
// minus.
TEST(FloatFormatTest, SignCharacter) {
    EXPECT_EQ(format_float(1.5f, 'f', 1, '+'), "+1.5");
    EXPECT_EQ(format_float(1.5f, 'f', 1, ' '), " 1.5");
    EXPECT_EQ(format_float(-1.5f, 'f', 1, '+'), "-1.5");
    EXPECT_EQ(format_float(NAN, 'f', 1, '+'), "+nan");
}

// Regression: the power-of-ten scaling was applied to subnormals as if their exponent field
// meant what it means for normal numbers, and their repr did not read back.
TEST(FloatFormatTest, SubnormalReprReadsBack) {
    // These run from the smallest subnormal, which 1e-45f rounds to, up to the largest, just below
    // the smallest normal float 1.17549435e-38.
    static const ks_float_t values[] = {1e-40f, 1e-45f, 3e-39f, 1.1754942e-38f};
    for (ks_float_t v : values) {
        // Boxing comes first so that the text is made from a value an object can hold. Without it
        // the comparison below could fail over bits that boxing drops and not over the digits.
        ks_float_t x = boxed(v);
        std::string text = format_float(x, 'g', KS_FLOAT_REPR_PREC);
        // The C library's strtof reads the text back, so an error in the formatter cannot be
        // hidden by a matching error in the interpreter's own reader. The result is boxed like the
        // input, and object words are compared instead of floats.
        EXPECT_EQ(ks_obj_new_float(boxed(strtof(text.c_str(), nullptr))), ks_obj_new_float(x)) << text;
    }
}

// float(repr(x)) == x for the boxed value of floats from every binade, subnormals included.
TEST(FloatFormatTest, ReprRoundTripsOverRandomFloats) {
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; i++) {
        // A linear congruential step. It relies on unsigned arithmetic wrapping at 32 bits, which
        // the language defines.
        seed = seed * 1664525u + 1013904223u;
        uint32_t bits = seed;
        // One value in four is forced to a zero exponent. The mask keeps the sign bit and the 23
        // fraction bits and clears the eight exponent bits between them. Left to chance, only
        // about one pattern in 256 would be subnormal or zero.
        if (i % 4 == 0) {
            bits &= 0x807FFFFFu;  // subnormal or zero
        }
        ks_float_t x = boxed(std::bit_cast<ks_float_t>(bits));
        // NaN is the one value unequal to itself. It and the infinities are left out because they
        // have no digits to read back. The check is made on the boxed value, since that is what
        // gets printed.
        if (x != x || isinf(x)) {
            continue;
        }
        std::string text = format_float(x, 'g', KS_FLOAT_REPR_PREC);
        // ASSERT stops at the first mismatch, where EXPECT could print thousands. The message
        // gives the bits before boxing, in hexadecimal, from which the case can be rebuilt.
        ASSERT_EQ(ks_obj_new_float(boxed(strtof(text.c_str(), nullptr))), ks_obj_new_float(x))
            << std::hex << bits << " printed as " << text;
    }
}

// The function under test turns an integer mantissa and a power of ten into a float. The reference
// is strtof on the same number written as text, for instance 1234e-5.
TEST(FloatFormatTest, FromDecimalIsCorrectlyRounded) {
    uint32_t seed = 99;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1664525u + 1013904223u;
        // The low four bits of the seed choose a shift of 0 to 15, so mantissas range from the
        // full 32 bits down to at most 17. Both those that fit a float's 24 bits exactly and those
        // that need rounding come up.
        uint32_t mantissa = seed >> (seed & 15);
        // The remainder is 0 to 99, giving exponents from -60 to 39. That reaches past both ends
        // of the float range, so results of zero and infinity are compared as well.
        int exp10 = int(seed % 100) - 60;
        char text[32];
        // The longest text this can produce, such as 4294967295e-60, has 14 characters and fits
        // the buffer with room to spare.
        snprintf(text, sizeof(text), "%ue%d", mantissa, exp10);
        ks_float_t want = strtof(text, nullptr);
        // Comparing bit patterns demands the exact same float and lets a failure show how many
        // units in the last place the two are apart.
        ASSERT_EQ(std::bit_cast<uint32_t>(ks_float_from_decimal(mantissa, exp10)), std::bit_cast<uint32_t>(want)) << text;
    }
    // The largest float is about 3.4028235e38, so 1e39 is beyond it by its power of ten alone.
    EXPECT_EQ(ks_float_from_decimal(1, 39), INFINITY);
    EXPECT_EQ(ks_float_from_decimal(34028236, 31), INFINITY);  // rounds past the largest float
    EXPECT_EQ(ks_float_from_decimal(7, -46), 0.0f);            // below half the smallest subnormal
    // The smallest subnormal is about 1.4013e-45 and half of it about 7.006e-46. 8e-46 lies above
    // that half and rounds up to bit pattern 1, while 7e-46 in the line before lies just below it
    // and rounds to zero.
    EXPECT_EQ(std::bit_cast<uint32_t>(ks_float_from_decimal(8, -46)), 1u);
}

// Huge precisions give the whole text through a printer and a cut, terminated text in a
// buffer, never a write past either.
TEST(FloatFormatTest, HugePrecisionsNeverOverrun) {
    // The whole text has 66 characters: the digit, the point, sixty zeros and the four of the
    // exponent. The printer must deliver them all.
    std::string e60 = print_float(1.0f, 'e', 0, ' ', 0, 60);
    EXPECT_EQ(e60, "1." + std::string(60, '0') + "e+00");
    // Precision 100 is treated as a real digit count, unlike 99 in the table above: the nine
    // significant digits appear and 'g' drops the zeros after them. The text therefore stays short
    // in spite of the precision.
    std::string g100 = print_float(0.1f, 'g', 0, ' ', 0, 100);
    EXPECT_EQ(g100, "0.100000001");
    EXPECT_EQ(print_float(1.0f, 'f', 0, ' ', 0, 50), "1." + std::string(50, '0'));
    // Most of these ask for more than the 20 bytes offered: -1.5e30 in 'f' has 31 digits before
    // the point alone. The 'g' row is the contrast, since dropping trailing zeros leaves a text
    // that fits.
    static const struct {
        char fmt;
        int prec;
    } cases[] = {{'e', 60}, {'f', 100}, {'g', 100}, {'f', 1000}, {'E', 30}};
    for (const auto &c : cases) {
        char buf[40];
        // The buffer is larger than the size passed on and filled with a marker, so a write beyond
        // the stated size lands in memory the test owns and can be seen.
        memset(buf, 'X', sizeof(buf));
        // The size given is 20, not sizeof(buf). The length must stay below it because the
        // terminator needs a byte within the same 20.
        int len = ks_format_float(-1.5e30f, buf, 20, c.fmt, c.prec, 0);
        EXPECT_LT(len, 20) << c.fmt << c.prec;
        EXPECT_EQ(buf[len], 0);
        // Index 20 is the first byte outside the stated size, the one an off-by-one terminator
        // would hit.
        EXPECT_EQ(buf[20], 'X');
    }
}

TEST(FloatFormatTest, PrinterFlagsAndPadding) {
    // The float printer falls back to an exponent when fixed digits grow too long: 3e38 at two
    // places would need 39 digits before the point and comes out as 3.00e+38. The added ".0" is
    // for texts that would otherwise look like integers, so an existing point, an exponent or inf
    // suppresses it.
    static const struct {
        const char *name;
        ks_float_t value;
        char fmt;
        // A bit set that can also carry the grouping character, which ks_print_sep_flag packs into
        // the same value.
        int flags;
        // A '0' goes between sign and digits without any flag, so -1.5 at width 7 is -001.50.
        // Another fill character needs PF_FLAG_FLOAT_PAD_AFTER_SIGN for that place.
        char fill;
        // A minimum, not an exact size. With grouped zeros the text may end up one wider, because
        // it must not begin with a separator: 1,234.5 at width 10 would need a comma in front of
        // 001,234.5, so one more zero is added and it takes 11.
        int width;
        int prec;
        const char *expected;
    } cases[] = {
        {"dot_zero", 1.0f, 'g', PF_FLAG_ADD_DOT_ZERO, ' ', 0, KS_FLOAT_REPR_PREC, "1.0"},
        {"dot_zero_not_after_exponent", 1e16f, 'g', PF_FLAG_ADD_DOT_ZERO, ' ', 0, KS_FLOAT_REPR_PREC, "1e+16"},
        {"dot_zero_not_after_inf", INFINITY, 'g', PF_FLAG_ADD_DOT_ZERO, ' ', 0, KS_FLOAT_REPR_PREC, "inf"},
        {"dot_zero_not_twice", 0.5f, 'g', PF_FLAG_ADD_DOT_ZERO, ' ', 0, KS_FLOAT_REPR_PREC, "0.5"},
        {"percent", 12.5f, 'f', PF_FLAG_ADD_PERCENT, ' ', 0, 1, "12.5%"},
        {"right", 1.5f, 'f', 0, ' ', 6, 1, "   1.5"},
        {"left", 1.5f, 'f', PF_FLAG_LEFT_ADJUST, '*', 6, 1, "1.5***"},
        {"centre", 1.5f, 'f', PF_FLAG_CENTER_ADJUST, '*', 6, 1, "*1.5**"},
        {"zero_fill_after_sign", -1.5f, 'f', 0, '0', 7, 2, "-001.50"},
        {"zero_fill_inf", -INFINITY, 'f', 0, '0', 6, 2, "-00inf"},
        {"pad_after_sign", -1.5f, 'f', PF_FLAG_FLOAT_PAD_AFTER_SIGN, '*', 7, 2, "-**1.50"},
        {"plus", 1.5f, 'f', PF_FLAG_SHOW_SIGN, ' ', 0, 1, "+1.5"},
        {"space", 1.5f, 'f', PF_FLAG_SPACE_SIGN, ' ', 0, 1, " 1.5"},
        {"alt_keeps_point", 1.0f, 'f', PF_FLAG_SHOW_PREFIX, ' ', 0, 0, "1."},
        {"alt_keeps_zeros", 1.0f, 'g', PF_FLAG_SHOW_PREFIX, ' ', 0, 3, "1.00"},
        {"grouping", 1234567.0f, 'f', ks_print_sep_flag(','), ' ', 0, 0, "1,234,567"},
        {"grouping_zero_fill", 1234.5f, 'f', ks_print_sep_flag(','), '0', 12, 1, "00,001,234.5"},
        {"grouping_zero_fill_one_over", 1234.5f, 'f', ks_print_sep_flag(','), '0', 10, 1, "0,001,234.5"},
        {"fixed_too_wide_is_exponent", 3e38f, 'f', 0, ' ', 0, 2, "3.00e+38"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(print_float(c.value, c.fmt, c.flags, c.fill, c.width, c.prec), c.expected) << c.name;
    }
}

// ---- ks_printf ---------------------------------------------------------------------------------

std::string printf_text(const char *fmt, ...) {
    // The collected text and the returned count are compared for each directive, so a directive
    // that prints correctly but miscounts fails as well.
    std::string out;
    ks_print_t print = string_printer(&out);
    va_list ap;
    va_start(ap, fmt);
    // The argument list is handed on as a va_list and is used up by the call. It is ended before
    // anything else happens and must not be read again.
    int n = ks_vprintf(&print, fmt, ap);
    va_end(ap);
    EXPECT_EQ(size_t(n), out.size()) << fmt;
    return out;
}

// Some directives differ from those of C. A negative precision given by a star prints no
// characters, where C would ignore it; %b writes true or false; %q takes an interned string's
// number and %S a message wrapped in KS_ERROR_TEXT. %P writes upper case digits behind a lower
// case 0x.
TEST_F(FormatTest, PrintfDirectives) {
    static const struct {
        const char *name;
        // A variadic call cannot be stored as data, since its argument types differ from row to
        // row. Each row therefore wraps its own call in a lambda, which converts to a plain
        // function pointer only as long as it captures nothing.
        std::string (*run)();
        const char *expected;
    } cases[] = {
        {"plain", [] { return printf_text("no directives"); }, "no directives"},
        {"percent", [] { return printf_text("100%%"); }, "100%"},
        {"d", [] { return printf_text("%d|%d", 42, -42); }, "42|-42"},
        {"d_min", [] { return printf_text("%d", INT_MIN); }, "-2147483648"},
        {"u", [] { return printf_text("%u", 4294967295u); }, "4294967295"},
        {"x", [] { return printf_text("%x %X", 0xabcdu, 0xabcdu); }, "abcd ABCD"},
        {"p", [] { return printf_text("%p", reinterpret_cast<void *>(0x1234)); }, "0x1234"},
        {"P", [] { return printf_text("%P", reinterpret_cast<void *>(0xab)); }, "0xAB"},
        {"c", [] { return printf_text("%c%c", 'o', 'k'); }, "ok"},
        {"s", [] { return printf_text("<%s>", "text"); }, "<text>"},
        {"s_null", [] { return printf_text("%s", static_cast<const char *>(nullptr)); }, "(null)"},
        {"s_precision", [] { return printf_text("%.3s", "abcdef"); }, "abc"},
        {"s_star_precision", [] { return printf_text("%.*s", 2, "abcdef"); }, "ab"},
        {"s_negative_star_precision", [] { return printf_text("%.*s|", -3, "abc"); }, "|"},
        {"q", [] { return printf_text("%q", unsigned(KS_QSTR_split)); }, "split"},
        {"q_precision", [] { return printf_text("%.2q", unsigned(KS_QSTR_split)); }, "sp"},
        {"S", [] { return printf_text("%S", KS_ERROR_TEXT("a message")); }, "a message"},
        {"b", [] { return printf_text("%b %b", 1, 0); }, "true false"},
        {"width_right", [] { return printf_text("[%5d]", 42); }, "[   42]"},
        {"width_left", [] { return printf_text("[%-5d]", 42); }, "[42   ]"},
        {"width_s", [] { return printf_text("[%4s|%-4s]", "ab", "ab"); }, "[  ab|ab  ]"},
        {"zero_fill_sign_first", [] { return printf_text("%05d", -42); }, "-0042"},
        {"zero_fill_left_ignored", [] { return printf_text("[%-05d]", 7); }, "[7    ]"},
        {"plus_and_space", [] { return printf_text("%+d % d %+d", 5, 5, -5); }, "+5  5 -5"},
        {"long_ignored", [] { return printf_text("%ld %lu", 7L, 8UL); }, "7 8"},
        {"star_width", [] { return printf_text("[%*d]", 4, 1); }, "[   1]"},
        {"float_f", [] { return printf_text("%.2f", 3.14159); }, "3.14"},
        {"float_e", [] { return printf_text("%e", 1234.5); }, "1.234500e+03"},
        {"float_g_width", [] { return printf_text("[%8g]", 0.5); }, "[     0.5]"},
        {"float_upper", [] { return printf_text("%G %E", 1e-10, 2.0); }, "1E-10 2.000000E+00"},
        {"wide_padding", [] { return printf_text("%40d", 1); }, "                                       1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
}

TEST_F(FormatTest, CompressedFormat) {
    std::string out;
    ks_print_t print = string_printer(&out);
    // Here the format itself is the wrapped message, not an argument as with %S. The count is that
    // of the expanded text: "len takes 1" has 11 characters.
    EXPECT_EQ(ks_cprintf(&print, KS_ERROR_TEXT("%q takes %d"), unsigned(KS_QSTR_len), 1), 11);
    EXPECT_EQ(out, "len takes 1");
}

// ---- padding and integer text ----------------------------------------------------------------

std::string padded(const char *text_in, int flags, char fill, int width) {
    // Same check as in the float helper: the count returned must cover the padding and not just
    // the text passed in.
    std::string out;
    ks_print_t print = string_printer(&out);
    int n = ks_print_strn(&print, text_in, strlen(text_in), flags, fill, width);
    EXPECT_EQ(size_t(n), out.size());
    return out;
}

TEST(PaddingTest, Strn) {
    // Zero filling continues the grouping already in the text: 1,234 at width 9 becomes 0,001,234,
    // and 1_2345 goes on in fours. Width 8 gives the same nine characters, because stopping at
    // eight would leave a comma in front. With an odd number of fill characters, centring puts the
    // extra one after the text.
    static const struct {
        const char *name;
        const char *text;
        int flags;
        // Only '0' brings the grouping into play. With a space the separator flag has no effect on
        // the padding, and 1,234 at width 7 simply gets two spaces.
        char fill;
        int width;
        const char *expected;
    } cases[] = {
        {"right", "ab", 0, ' ', 5, "   ab"},
        {"left", "ab", PF_FLAG_LEFT_ADJUST, '.', 5, "ab..."},
        {"centre_odd_after", "ab", PF_FLAG_CENTER_ADJUST, '.', 5, ".ab.."},
        {"narrow", "abc", 0, ' ', 2, "abc"},
        {"beyond_one_chunk", "x", 0, '-', 40, "---------------------------------------x"},
        {"grouped_comma", "1,234", ks_print_sep_flag(','), '0', 9, "0,001,234"},
        {"grouped_comma_one_over", "1,234", ks_print_sep_flag(','), '0', 8, "0,001,234"},
        {"grouped_underscore_fours", "1_2345", ks_print_sep_flag('_'), '0', 11, "0_0001_2345"},
        {"grouped_short_text", "12", ks_print_sep_flag(','), '0', 5, "0,012"},
        {"grouping_only_with_zeros", "1,234", ks_print_sep_flag(','), ' ', 7, "  1,234"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(padded(c.text, c.flags, c.fill, c.width), c.expected) << c.name;
    }
}

TEST_F(FormatTest, IntegerText) {
    static const struct {
        const char *name;
        // Each value is wrapped as a small integer below, so a new row has to stay within that
        // range. Its lower end is -0x40000000, as the last row shows.
        ks_int_t value;
        int base;
        // The letter that stands for ten. It sets the case of the digits and of the prefix
        // together: 'A' turns 255 into 0XFF.
        int base_char;
        // The octal prefix depends on two flags. PF_FLAG_SHOW_PREFIX alone gives the C form 010
        // for eight, and adding PF_FLAG_SHOW_OCTAL_LETTER gives Python's 0o10.
        int flags;
        // Unlike the float printer, a '0' here goes in front of the sign unless
        // PF_FLAG_PAD_AFTER_SIGN is set: -5 at width 4 gives 00-5. With the flag the zeros follow
        // both sign and prefix, as in -0x00005.
        char fill;
        int width;
        // The least number of digits, with zeros added behind the sign and apart from the width:
        // -5 at precision 3 and width 6 is two spaces and -005. Minus one means none was given.
        int prec;
        const char *expected;
    } cases[] = {
        {"decimal", -1234, 10, 'a', 0, ' ', 0, -1, "-1234"},
        {"hex_prefix", 255, 16, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, -1, "0xff"},
        {"hex_upper_prefix", 255, 16, 'A', PF_FLAG_SHOW_PREFIX, ' ', 0, -1, "0XFF"},
        {"binary_prefix", 5, 2, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, -1, "0b101"},
        {"octal_letter", 8, 8, 'a', PF_FLAG_SHOW_PREFIX | PF_FLAG_SHOW_OCTAL_LETTER, ' ', 0, -1, "0o10"},
        {"octal_plain_prefix", 8, 8, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, -1, "010"},
        {"plus", 5, 10, 'a', PF_FLAG_SHOW_SIGN, ' ', 0, -1, "+5"},
        {"space", 5, 10, 'a', PF_FLAG_SPACE_SIGN, ' ', 0, -1, " 5"},
        {"group_decimal_threes", 1234567, 10, 'a', ks_print_sep_flag('_'), ' ', 0, -1, "1_234_567"},
        {"group_hex_fours", 0xabcdef, 16, 'a', ks_print_sep_flag('_'), ' ', 0, -1, "ab_cdef"},
        {"pad_after_sign_zeros", -5, 16, 'a', PF_FLAG_PAD_AFTER_SIGN | PF_FLAG_SHOW_PREFIX, '0', 8, -1, "-0x00005"},
        {"pad_after_sign_fill", -5, 10, 'a', PF_FLAG_PAD_AFTER_SIGN, '*', 4, -1, "-**5"},
        {"zero_fill_right_aligned", -5, 10, 'a', 0, '0', 4, -1, "00-5"},
        {"grouped_zero_padding", 1234, 10, 'a', PF_FLAG_PAD_AFTER_SIGN | ks_print_sep_flag(','), '0', 8, -1, "0,001,234"},
        {"grouped_zero_padding_fours", 0x12345, 16, 'a', PF_FLAG_PAD_AFTER_SIGN | ks_print_sep_flag('_'), '0', 12, -1,
         "00_0001_2345"},
        {"precision", -5, 10, 'a', 0, ' ', 6, 3, "  -005"},
        {"huge_precision_streams", 1, 10, 'a', 0, ' ', 0, 50, "00000000000000000000000000000000000000000000000001"},
        {"left", 12, 10, 'a', PF_FLAG_LEFT_ADJUST, ' ', 4, -1, "12  "},
        {"centre", 12, 10, 'a', PF_FLAG_CENTER_ADJUST, '.', 5, -1, ".12.."},
        {"small_int_min", KS_SMALL_INT_MIN, 16, 'a', 0, ' ', 0, -1, "-40000000"},
    };
    for (const auto &c : cases) {
        std::string out;
        ks_print_t print = string_printer(&out);
        ks_print_ks_int(&print, KS_OBJ_NEW_SMALL_INT(c.value), c.base, c.base_char, c.flags, c.fill, c.width, c.prec);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    std::string out;
    ks_print_t print = string_printer(&out);
    // True is not a small integer but must print as the number 1, as Python's bool does wherever
    // an integer is wanted.
    ks_print_ks_int(&print, ks_const_true, 10, 'a', 0, ' ', 0, -1);
    EXPECT_EQ(out, "1");
    // Here raised_by runs the lambda and returns the exception object it raised, and
    // exception_text turns that into type and message. Text left in the printer does not matter,
    // since the output was checked before.
    EXPECT_EQ(exception_text(raised_by([&] { ks_print_ks_int(&print, one_literal("'x'"), 10, 'a', 0, ' ', 0, -1); })),
              "TypeError: can't convert str to int");
}

// ---- fmt % args ----------------------------------------------------------------------------------

struct modulo_case_t {
    const char *name;
    // Python source text, quotes included, which one_literal turns into an object. A b prefix
    // makes the format bytes and so selects the rules for bytes.
    const char *fmt;
    // The right operand of %, also as source text. A tuple supplies several arguments and a dict
    // the named ones; anything else counts as a single argument.
    const char *args;
    // The repr of the result, hence the inner quotes, or an exclamation mark followed by the
    // exception's type and message.
    const char *expected;
};

void check_modulo(const modulo_case_t *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const modulo_case_t &c = cases[i];
        // The literals are parsed inside the lambda, so each row works on fresh objects and an
        // exception from parsing would show up in the outcome as well.
        EXPECT_EQ(outcome([&] { return ks_str_modulo_format(one_literal(c.fmt), one_literal(c.args)); }), c.expected)
            << c.name;
    }
}

TEST_F(FormatTest, Modulo) {
    // Width and precision count characters, not bytes: 'é' is two bytes in UTF-8 and still gets
    // two spaces at width 3. A negative star width aligns to the left. Floats given to %d are cut
    // towards zero, so -3.9 gives -3. To print a tuple with one %s it must sit inside another
    // tuple, while a dict can be given directly.
    static const modulo_case_t cases[] = {
        {"spec_example", "'%5.1f|%-4d|%x'", "(3.14159, 7, 255)", "'  3.1|7   |ff'"},
        {"percent", "'100%%'", "()", "'100%'"},
        {"str_and_repr", "'%s %r'", "('a', 'a')", "\"a 'a'\""},
        {"bytes_arg_str_format", "'%s'", "b'x'", "\"b'x'\""},
        {"bytes_format_raw", "b'%s'", "b'x'", "b'x'"},
        {"bytes_format_repr", "b'%r'", "b'x'", "b\"b'x'\""},
        {"single_non_tuple", "'%d'", "5", "'5'"},
        {"zero_pad_neg", "'%05d'", "-42", "'-0042'"},
        {"left_zero_ignored", "'%-05d|'", "7", "'7    |'"},
        {"plus_space", "'%+d % d'", "(3, 3)", "'+3  3'"},
        {"hex_alt", "'%#x %#X %#o %o'", "(255, 255, 8, 8)", "'0xff 0XFF 0o10 10'"},
        {"neg_hex", "'%x'", "-255", "'-ff'"},
        {"precision_int", "'%.3d|%5.3d'", "(5, -5)", "'005| -005'"},
        {"star_width", "'%*d|%-*d|'", "(4, 1, 3, 2)", "'   1|2  |'"},
        {"star_neg_width", "'%*d|'", "(-4, 1)", "'1   |'"},
        {"star_prec", "'%.*f'", "(2, 3.14159)", "'3.14'"},
        {"float_trunc_d", "'%d %i %u'", "(3.9, -3.9, 2.5)", "'3 -3 2'"},
        {"floats", "'%e|%f|%g|%E|%G'", "(1234.5, 0.5, 1e-5, 1e20, 1e-20)", "'1.234500e+03|0.500000|1e-05|1.000000E+20|1E-20'"},
        {"float_zero_fill", "'%08.2f'", "-1.5", "'-0001.50'"},
        {"float_alt", "'%#.0f %#g'", "(1.0, 1.0)", "'1. 1.00000'"},
        {"float_inf_nan", "'%f %F %g'", "(inf, -inf, nan)", "'inf -INF nan'"},
        {"char_int_str", "'%c%c'", "(65, 'b')", "'Ab'"},
        {"char_utf8", "'%c'", "'é'", "'é'"},
        {"width_chars", "'%3s|%-3s|'", "('é', 'é')", "'  é|é  |'"},
        {"precision_chars", "'%.2s'", "'éèx'", "'éè'"},
        {"dict_keys", "'%(a)s-%(b)03d'", "{'a': 'x', 'b': 5}", "'x-005'"},
        {"dict_as_one_arg", "'%s'", "{'a': 1}", "\"{'a': 1}\""},
        {"tuple_in_tuple", "'%s'", "((1, 2),)", "'(1, 2)'"},
        {"bool_as_int", "'%d %s'", "(True, True)", "'1 True'"},
        // A code point of %c goes into a str as UTF-8, into bytes as its one byte.
        {"char_code_point", "'%c'", "233", "'é'"},
        {"bytes_char", "b'%c'", "65", "b'A'"},
    };
    check_modulo(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(FormatTest, ModuloErrors) {
    // The index in the message for an unsupported character is that of the character itself, not
    // of the percent sign: in 'ab%y' the y is at 3. A leftover argument is an error even when the
    // format has no directive at all, as 'x' % 5 shows.
    static const modulo_case_t cases[] = {
        {"needs_more", "'%d %d'", "(1,)", "!TypeError: format string needs more arguments"},
        {"leftover", "'%d'", "(1, 2)", "!TypeError: format string didn't convert all arguments"},
        {"leftover_single", "'x'", "5", "!TypeError: format string didn't convert all arguments"},
        {"incomplete", "'abc%'", "()", "!ValueError: incomplete format"},
        {"incomplete_after_flags", "'%-5'", "1", "!ValueError: incomplete format"},
        {"needs_dict", "'%(a)s'", "(1,)", "!TypeError: format needs a dict"},
        {"incomplete_key", "'%(a'", "{'a': 1}", "!ValueError: incomplete format key"},
        {"missing_key", "'%(b)s'", "{'a': 1}", "!KeyError: b"},
        {"unsupported", "'ab%y'", "1", "!ValueError: unsupported format character 'y' (0x79) at index 3"},
        {"char_bad", "'%c'", "'ab'", "!TypeError: %c needs int or char"},
        {"char_float", "'%c'", "1.5", "!TypeError: %c needs int or char"},
        {"float_of_str", "'%f'", "'x'", "!TypeError: can't convert str to float"},
        {"int_of_str", "'%d'", "'x'", "!TypeError: can't convert str to int"},
        {"nan_to_int", "'%d'", "nan", "!ValueError: can't convert NaN to int"},
    };
    check_modulo(cases, KS_ARRAY_SIZE(cases));
}

// ---- str.format ------------------------------------------------------------------------------------

struct format_case_t {
    const char *name;
    const char *fmt;
    // A tuple literal even for one argument, so the comma in (5,) is needed: call_format takes its
    // length and its items.
    const char *args;
    // A dict literal. It is "{}" when there are no keywords, because call_format parses it and
    // takes its map in every case.
    const char *kwargs;
    const char *expected;
};

// fmt.format(*args, **kwargs), the keyword map built as the call would build it.
// The tuple's items lie inside the tuple, so they are copied out before anything else is
// allocated: a pointer into the middle of a block does not keep it alive.
ks_obj_t call_format(const char *fmt, const char *args_text, const char *kwargs_text) {
    size_t n;
    ks_obj_t *items;
    ks_obj_t tuple = one_literal(args_text);
    // The count is fetched by itself first, since the array has to be allocated before the item
    // pointer is taken.
    n = size_t(KS_OBJ_SMALL_INT_VALUE(ks_obj_len(tuple)));
    // One slot for the format, n for the arguments and one for the keyword dict. For (1, 'a') that
    // makes four: the format at 0, the arguments at 1 and 2, the dict at 3.
    ks_obj_t *args = m_new<ks_obj_t>(n + 2);
    // Nothing may be allocated between this line and the copy below, for the reason given above
    // the function. The two remaining literals are parsed only afterwards.
    ks_obj_get_array(tuple, &n, &items);
    memcpy(args + 1, items, n * sizeof(ks_obj_t));
    args[0] = one_literal(fmt);
    // The keyword map lies inside its dict: the dict is kept after the arguments.
    args[n + 1] = one_literal(kwargs_text);
    // The count includes the format string but not the dict in the last slot. For two arguments it
    // is 3, so the dict is not mistaken for a positional argument.
    return ks_str_format(n + 1, args, ks_obj_dict_get_map(args[n + 1]));
}

void check_format(const format_case_t *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const format_case_t &c = cases[i];
        EXPECT_EQ(outcome([&] { return call_format(c.fmt, c.args, c.kwargs); }), c.expected) << c.name;
    }
}

TEST_F(FormatTest, Format) {
    // A zero before the width pads behind the sign, so -3 under 05 is -0003, while 0>5 names the
    // alignment and puts the zeros in front, giving 000-1. A bool prints as True without a spec
    // and as 1 with one. Nested fields draw on the same automatic numbering: in '{:{}}' the value
    // is argument 0 and its width argument 1, which leaves argument 2 for the next field.
    static const format_case_t cases[] = {
        {"auto", "'{} {}'", "(1, 'a')", "{}", "'1 a'"},
        {"manual", "'{1}{0}{1}'", "('a', 'b')", "{}", "'bab'"},
        {"keywords", "'{x}-{y}'", "()", "{'x': 1, 'y': 'z'}", "'1-z'"},
        {"braces", "'{{}}{{{}}}'", "(5,)", "{}", "'{}{5}'"},
        {"conversions", "'{!r} {!s}'", "('a', 'b')", "{}", "\"'a' b\""},
        {"conversion_then_spec", "'{!r:>5}'", "('a',)", "{}", "\"  'a'\""},
        {"group_example", "'{:>10,}'", "(1234567,)", "{}", "' 1,234,567'"},
        {"group_underscore", "'{:_} {:_x} {:_b}'", "(1234567, 0xabcdef, 5)", "{}", "'1_234_567 ab_cdef 101'"},
        {"group_zero_pad", "'{:08,}|{:010_}'", "(1234, 1234)", "{}", "'0,001,234|00_001_234'"},
        {"zero_pad_sign", "'{:05}|{:+05}|{:=+6}'", "(-3, 3, 3)", "{}", "'-0003|+0003|+    3'"},
        {"fill_align", "'{:*<5}|{:*>5}|{:*^5}|{:*=5}'", "(1, 2, 3, -4)", "{}", "'1****|****2|**3**|-***4'"},
        {"explicit_right_zero", "'{:0>5}'", "(-1,)", "{}", "'000-1'"},
        {"int_bases", "'{:b} {:o} {:x} {:X} {:d} {:n}'", "(10, 10, 255, 255, -7, 7)", "{}", "'1010 12 ff FF -7 7'"},
        {"int_alt", "'{:#b} {:#o} {:#x} {:#X}'", "(5, 8, 255, 255)", "{}", "'0b101 0o10 0xff 0XFF'"},
        {"int_char", "'{:c}{:c}'", "(97, 0xe9)", "{}", "'aé'"},
        {"int_as_float", "'{:.2f} {:e} {:%}'", "(3, 5, 1)", "{}", "'3.00 5.000000e+00 100.000000%'"},
        {"bool_spec", "'{:>5}|{}|{:d}'", "(True, True, False)", "{}", "'    1|True|0'"},
        {"float_types", "'{:.2f} {:.3e} {:g} {:.1%} {:E}'", "(3.14159, 1234.5, 0.0001, 0.25, 1.5)", "{}", "'3.14 1.234e+03 0.0001 25.0% 1.500000E+00'"},
        {"float_group", "'{:,.2f} {:012,.1f}'", "(12345.25, 1234.5)", "{}", "'12,345.25 00,001,234.5'"},
        {"float_sign", "'{:+.1f} {: .1f} {:+.1f}'", "(1.5, 1.5, -1.5)", "{}", "'+1.5  1.5 -1.5'"},
        {"float_fill", "'{:*=10.2f}|{:*<8.1f}|{:^9.1f}'", "(-1.5, 1.5, 2.5)", "{}", "'-*****1.50|1.5*****|   2.5   '"},
        {"float_zero_inf", "'{:08.2f}'", "(-inf,)", "{}", "'-0000inf'"},
        {"str_align", "'{:<4}|{:>4}|{:^4}|{:.2}'", "('ab', 'ab', 'ab', 'abcd')", "{}", "'ab  |  ab| ab |ab'"},
        {"str_utf8_width", "'{:>3}|{:.1}'", "('é', 'éè')", "{}", "'  é|é'"},
        {"str_type_s", "'{:s}'", "('x',)", "{}", "'x'"},
        {"nested_width", "'{:{}}|{:>{w}}'", "('a', 3, 'b')", "{'w': 4}", "'a  |   b'"},
        {"nested_precision", "'{0:.{1}f}'", "(3.14159, 2)", "{}", "'3.14'"},
        {"none_no_spec", "'{}'", "(None,)", "{}", "'None'"},
        // Without a type a float takes 'g', and without a spec it is its repr.
        {"float_no_type", "'{:>5}|{}|{}'", "(1.0, 1.0, 1e16)", "{}", "'    1|1.0|1e+16'"},
        // Any other object is formatted as its str text.
        {"other_object_spec", "'{:>8}'", "((1, 2),)", "{}", "'  (1, 2)'"},
    };
    check_format(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(FormatTest, FormatErrors) {
    // Automatic and manual numbering may not be mixed in either order, and the message names the
    // direction of the switch. A type letter is checked against the kind of argument, so the same
    // 'd' that suits an int is refused for a float or a str.
    static const format_case_t cases[] = {
        {"unmatched_close", "'a}b'", "()", "{}", "!ValueError: unmatched '}' in format"},
        {"unmatched_open_end", "'a{'", "()", "{}", "!ValueError: unmatched '{' in format"},
        {"unterminated_field", "'a{0'", "(1,)", "{}", "!ValueError: unmatched '{' in format"},
        {"auto_then_manual", "'{}{1}'", "(1, 2)", "{}", "!ValueError: can't switch from automatic field numbering to manual field numbering"},
        {"manual_then_auto", "'{0}{}'", "(1, 2)", "{}", "!ValueError: can't switch from manual field numbering to automatic field numbering"},
        {"missing_positional", "'{} {}'", "(1,)", "{}", "!IndexError: tuple index out of range"},
        {"missing_numbered", "'{5}'", "(1,)", "{}", "!IndexError: tuple index out of range"},
        {"missing_keyword", "'{x}'", "()", "{}", "!KeyError: x"},
        {"attribute", "'{0.real}'", "(1,)", "{}", "!NotImplementedError: attributes not supported"},
        {"item", "'{0[0]}'", "((1,),)", "{}", "!NotImplementedError: attributes not supported"},
        {"bad_conversion", "'{!x}'", "(1,)", "{}", "!ValueError: bad conversion specifier"},
        {"conversion_at_end", "'{!}'", "(1,)", "{}", "!ValueError: bad conversion specifier"},
        {"after_conversion", "'{!rx}'", "(1,)", "{}", "!ValueError: expected ':' after format specifier"},
        {"invalid_spec", "'{:5q}'", "(1,)", "{}", "!ValueError: invalid format specifier"},
        {"invalid_spec_leftover", "'{:5d5}'", "(1,)", "{}", "!ValueError: invalid format specifier"},
        {"missing_precision", "'{:.f}'", "(1.0,)", "{}", "!ValueError: invalid format specifier"},
        {"sign_with_s", "'{:+s}'", "('a',)", "{}", "!ValueError: sign not allowed in string format specifier"},
        {"sign_with_str", "'{:+}'", "('a',)", "{}", "!ValueError: sign not allowed in string format specifier"},
        {"sign_with_c", "'{:+c}'", "(65,)", "{}", "!ValueError: sign not allowed with integer format specifier 'c'"},
        {"int_with_s", "'{:s}'", "(1,)", "{}", "!ValueError: unknown format code 's' for object of type 'int'"},
        {"float_with_d", "'{:d}'", "(1.5,)", "{}", "!ValueError: unknown format code 'd' for object of type 'float'"},
        {"str_with_d", "'{:d}'", "('a',)", "{}", "!ValueError: unknown format code 'd' for object of type 'str'"},
        {"str_equal_align", "'{:=5}'", "('a',)", "{}", "!ValueError: '=' alignment not allowed in string format specifier"},
    };
    check_format(cases, KS_ARRAY_SIZE(cases));
}

// Huge widths and precisions end in the whole text or in MemoryError, never an overrun.
TEST_F(FormatTest, HugeWidthsGiveTheTextOrMemoryError) {
    // This width is large but fits the fixture's heap, so the full text is required: 99999 spaces
    // and then the digit.
    ks_obj_t wide = ks_str_modulo_format(one_literal("'%*d'"), one_literal("(100000, 7)"));
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(wide, &len);
    EXPECT_EQ(len, 100000u);
    EXPECT_EQ(data[len - 1], '7');
    EXPECT_EQ(data[0], ' ');
    // A thousand million characters cannot fit a heap of 262144 bytes. The twenty-digit width is
    // beyond even a 64-bit integer, so reading the digits must not wrap round to a small width
    // that would appear to succeed.
    static const struct {
        const char *name;
        const char *fmt;
        const char *args;
    } too_big[] = {
        {"modulo_width", "'%*d'", "(1000000000, 1)"},
        {"modulo_precision", "'%.1000000000f'", "1.0"},
        {"modulo_width_digits", "'%99999999999999999999d'", "1"},
        {"modulo_int_precision", "'%.1000000000d'", "1"},
    };
    for (const auto &c : too_big) {
        ks_obj_t exc = raised_by([&] { ks_str_modulo_format(one_literal(c.fmt), one_literal(c.args)); });
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_MemoryError)) << c.name;
    }
    ks_obj_t exc = raised_by([&] { call_format("'{:>1000000000}'", "('x',)", "{}"); });
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_MemoryError));
    // This precision is above what 32 bits can hold, so it too must be caught while its digits are
    // read and not be cut down to a smaller number.
    exc = raised_by([&] { call_format("'{:.99999999999e}'", "(1.0,)", "{}"); });
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_MemoryError));
}

// Random format strings over the characters both languages give meaning to, applied to
// arguments of every kind: each ends in a result or a Python exception, never a crash.
TEST_F(FormatTest, RandomFormatsEndInAResultOrAnException) {
    // Characters that open fields and directives occur more than once to make them more frequent.
    // The letters a and b are also the keys of the dict below, so a named field can find a value.
    static const char alphabet[] = "{}{}%%%!:rs<>=^+- #0123456789,_.bcdeEfFgGnosxX()ab*";
    // The types are compared exactly, so a subclass or any type outside this list counts as a
    // failure, MemoryError among them.
    static const ks_obj_type_t *const expected_errors[] = {
        &ks_type_ValueError, &ks_type_TypeError, &ks_type_IndexError, &ks_type_KeyError,
        &ks_type_NotImplementedError, &ks_type_OverflowError, &ks_type_UnicodeError,
    };
    ks_obj_t args = one_literal("(12, -3.5, 'é', b'x', (1, 2), None, True, 99999)");
    ks_obj_t kwargs = one_literal("{'a': 1, 'b': 'z'}");
    size_t n;
    ks_obj_t *items;
    // The item pointer leads into the tuple and is used on each round, after many allocations. It
    // stays valid because args itself is still in use until the loop ends.
    ks_obj_get_array(args, &n, &items);
    uint32_t seed = 7;
    for (int i = 0; i < 3000; i++) {
        char fmt[16];
        // Lengths run from 1 to 15 and start over. The buffer is not terminated, so its contents
        // are passed on with the length wherever they are used.
        size_t len = 1 + i % (sizeof(fmt) - 1);
        for (size_t j = 0; j < len; j++) {
            seed = seed * 1664525u + 1013904223u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods. Subtracting one from the size keeps the string's terminator out of the
            // choice.
            fmt[j] = alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        ks_obj_t fmt_obj = ks_obj_new_str(fmt, len);
        // Nine slots: the format and the eight items of args. An item added to that tuple needs a
        // larger array here, or the copy runs past its end.
        ks_obj_t call[9] = {fmt_obj};
        memcpy(call + 1, items, n * sizeof(ks_obj_t));
        // The same text goes through both languages. For % the operand alternates between the
        // tuple on odd rounds and the dict on even ones; as the lengths repeat every 15 rounds,
        // each length meets both.
        ks_obj_t excs[2] = {
            raised_by([&] { ks_str_format(n + 1, call, ks_obj_dict_get_map(kwargs)); }),
            raised_by([&] { ks_str_modulo_format(fmt_obj, i % 2 ? args : kwargs); }),
        };
        for (ks_obj_t exc : excs) {
            // A null object means the call returned normally, which is as good an end as an
            // exception.
            if (exc == KS_OBJ_NULL) {
                continue;
            }
            bool known = false;
            for (const ks_obj_type_t *t : expected_errors) {
                known |= ks_obj_is_exact_type(exc, t);
            }
            EXPECT_TRUE(known) << std::string(fmt, len) << ": " << exception_text(exc);
        }
    }
}

}  // namespace
