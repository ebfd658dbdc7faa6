// Floats and complex numbers below the interpreter: the hash shared with equal integers at
// every size and the fixed hashes of infinities and NaN, divmod's signs of zero and its
// snapping of quotients that come out just below a whole number, the boxing of every
// result, and complex division and powers at their special cases.
//
// Expected bits are single-precision results computed by python3 through struct round trips.
#include <string.h>

#include <bit>
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/parsenum.h"

namespace {

using namespace interp;

class FloatTest : public InterpTest {
protected:
    FloatTest() : InterpTest({.runtime = true}) {}
};

float of_bits(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t bits_of_word(ks_obj_t o) { return bits_of(ks_obj_float_get(o)); }

ks_obj_t hash_of(ks_obj_t o) { return ks_unary_op(KS_UNARY_OP_HASH, o); }

// ---- hash ------------------------------------------------------------------------------------

// A whole float hashes as the int of the same value, of either form; the regression: from
// 2^31 on the hash was a truncation to 32 bits, undefined there. The floats are ones that
// boxing keeps unchanged (their two low mantissa bits equal bits 3..2).
TEST_F(FloatTest, WholeFloatsHashAsTheirInteger) {
    const struct {
        uint32_t bits;
        const char *integer;
    } cases[] = {
        {0x40000000, "2"},                        // 2.0
        {0xc0200000, "-2"},                       // -2.5 truncates
        {0x4e7fffff, "1073741760"},               // below 2^30
        {0x4e800000, "1073741824"},               // 2^30: an int object
        {0xce800005, "-1073742464"},              // -(2^30 + 5 * 2^7)
        {0x4f000000, "2147483648"},               // 2^31
        {0xcf000000, "-2147483648"},              // -2^31
        {0x50000005, "8589939712"},               // 2^33 + 5 * 2^10: low word 5120
        {0xd3800005, "-1099512283136"},           // -(2^40 + 5 * 2^17)
        {0x5f000005, "9223377534412914688"},      // 2^63 + 5 * 2^40
        {0x7f7fffff, "340282346638528859811704183484516925440"},
    };
    for (const auto &c : cases) {
        ks_obj_t f = ks_obj_new_float(of_bits(c.bits));
        ks_obj_t i = ks_parse_num_integer(c.integer, strlen(c.integer), 10, nullptr);
        EXPECT_EQ(hash_of(f), hash_of(i)) << c.integer;
    }
    EXPECT_EQ(hash_of(ks_obj_new_float(of_bits(0x50000005))), KS_OBJ_NEW_SMALL_INT(5120));
}

TEST_F(FloatTest, FixedHashesAndComplex) {
    EXPECT_EQ(ks_float_hash(of_bits(0x7f800000)), 314159);
    EXPECT_EQ(ks_float_hash(of_bits(0xff800000)), -314159);
    EXPECT_EQ(ks_float_hash(of_bits(0x7fc00000)), 0);
    EXPECT_EQ(ks_float_hash(of_bits(0xffc00001)), 0);
    // A complex hashes as its parts combined: with no imaginary part, as the real part.
    ks_obj_t c = ks_obj_new_complex(of_bits(0x5f000005), 0.0f);
    EXPECT_EQ(hash_of(c), hash_of(ks_obj_new_float(of_bits(0x5f000005))));
    ks_obj_t d = ks_obj_new_complex(3.0f, 5.0f);
    EXPECT_EQ(hash_of(d), KS_OBJ_NEW_SMALL_INT(3 ^ 5));
    EXPECT_EQ(hash_of(ks_obj_new_complex(of_bits(0x7f800000), 1.0f)), KS_OBJ_NEW_SMALL_INT(314159 ^ 1));
}

// ---- divmod --------------------------------------------------------------------------------------

TEST_F(FloatTest, Divmod) {
    const struct {
        const char *name;
        uint32_t x, y, quotient, remainder;
    } cases[] = {
        {"negative_dividend", 0xc0e00000, 0x40000000, 0xc0800000, 0x3f800000},       // -7 / 2: -4, 1
        {"negative_divisor", 0x40e00000, 0xc0000000, 0xc0800000, 0xbf800000},        // 7 / -2: -4, -1
        {"zero_takes_divisor_sign", 0x00000000, 0xc0000000, 0x80000000, 0x80000000}, // 0 / -2: -0, -0
        {"negative_zero_dividend", 0x80000000, 0x40000000, 0x80000000, 0x00000000},  // -0 / 2: -0, 0
        {"exact_negative", 0xc0c00000, 0x40400000, 0xc0000000, 0x00000000},          // -6 / 3: -2, 0
        {"tenth_into_one", 0x3f800000, 0x3dcccccd, 0x41100000, 0x3dcccccb},          // 1 / 0.1: 9, 0.09999999
        {"snaps_up_to_whole", 0x428e8f6b, 0x40533333, 0x41a80000, 0x3ffd7462},       // 20.999998 becomes 21
        {"snaps_up_negative", 0xc2141951, 0x3c23d70a, 0xc5677000, 0x3bace34c},       // -3703.0002 becomes -3703
        {"tenths", 0x3e99999a, 0x3dcccccd, 0x40400000, 0x32000000},                  // 0.3 / 0.1: 3, 7.45e-9
        {"tiny_by_infinity", 0xbf800000, 0x7f800000, 0xbf800000, 0x7f800000},        // -1 / inf: -1, inf
        {"positive_by_infinity", 0x3f800000, 0x7f800000, 0x00000000, 0x3f800000},    // 1 / inf: 0, 1
    };
    for (const auto &c : cases) {
        float x = of_bits(c.x), y = of_bits(c.y);
        ks_obj_float_divmod(&x, &y);
        EXPECT_EQ(bits_of(x), c.quotient) << c.name;
        EXPECT_EQ(bits_of(y), c.remainder) << c.name;
    }
    float x = of_bits(0x7f800000), y = 2.0f;
    ks_obj_float_divmod(&x, &y);
    EXPECT_TRUE(x != x && y != y) << "inf / 2 gives NaN for both";
}

// Every result is boxed: the divmod tuple and the operators give words, none allocated but
// the tuple.
TEST_F(FloatTest, OperatorsAndErrors) {
    ks_obj_t t = ks_obj_float_binary_op(KS_BINARY_OP_DIVMOD, -7.0f, KS_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(text_of(t), "(-4.0, 1.0)");
    EXPECT_EQ(bits_of_word(ks_obj_float_binary_op(KS_BINARY_OP_MODULO, 0.0f, ks_obj_new_float(-2.0f))), 0x80000000u);
    EXPECT_EQ(bits_of_word(ks_obj_float_binary_op(KS_BINARY_OP_INPLACE_FLOOR_DIVIDE, -7.0f, ks_obj_new_float(2.0f))),
              0xc0800000u);
    EXPECT_EQ(ks_obj_float_binary_op(KS_BINARY_OP_LSHIFT, 1.0f, KS_OBJ_NEW_SMALL_INT(1)), KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_float_binary_op(KS_BINARY_OP_ADD, 1.0f, ks_const_none), KS_OBJ_NULL);
    ks_obj_t big = ks_parse_num_integer("1099511627776", 13, 10, nullptr);
    EXPECT_EQ(ks_obj_float_binary_op(KS_BINARY_OP_EQUAL, 1099511627776.0f, big), ks_const_true);
    EXPECT_EQ(ks_obj_float_binary_op(KS_BINARY_OP_LESS, 1e12f, big), ks_const_true);
    const ks_binary_op_t by_zero[] = {KS_BINARY_OP_TRUE_DIVIDE, KS_BINARY_OP_FLOOR_DIVIDE, KS_BINARY_OP_MODULO,
                                      KS_BINARY_OP_DIVMOD};
    for (ks_binary_op_t op : by_zero) {
        ks_obj_t exc = raised_by([&] { ks_obj_float_binary_op(op, 1.0f, ks_obj_new_float(-0.0f)); });
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_ZeroDivisionError)) << int(op);
    }
    ks_obj_t exc = raised_by([] { ks_obj_float_binary_op(KS_BINARY_OP_POWER, 0.0f, ks_obj_new_float(-1.0f)); });
    EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_ZeroDivisionError));
    ks_obj_t z = ks_obj_float_binary_op(KS_BINARY_OP_POWER, -8.0f, ks_obj_new_float(0.5f));
    EXPECT_TRUE(ks_obj_is_exact_type(z, &ks_type_complex));
}

// ---- complex ---------------------------------------------------------------------------------------

TEST_F(FloatTest, ComplexSpecialCases) {
    const struct {
        const char *name;
        ks_binary_op_t op;
        float a, b, c, d;
        const char *text;
    } cases[] = {
        {"divide_by_real", KS_BINARY_OP_TRUE_DIVIDE, 4, 2, 2, 0, "(2+1j)"},
        {"divide_by_imaginary", KS_BINARY_OP_TRUE_DIVIDE, 4, 2, 0, 2, "(1-2j)"},
        {"divide_general", KS_BINARY_OP_TRUE_DIVIDE, 4, 2, 1, 1, "(3-1j)"},
        {"zero_to_zero", KS_BINARY_OP_POWER, 0, 0, 0, 0, "(1+0j)"},
        {"zero_to_positive", KS_BINARY_OP_POWER, 0, 0, 2, 0, "0j"},
        {"negative_zero_keeps_sign", KS_BINARY_OP_POWER, 0, -0.0f, 2, 0, "-0j"},
        {"real_part_zero_prints_alone", KS_BINARY_OP_ADD, 0, 1, -0.0f, 1, "2j"},
        {"equal", KS_BINARY_OP_EQUAL, 1, 2, 1, 2, "True"},
        {"unequal_imaginary", KS_BINARY_OP_EQUAL, 1, 2, 1, -2, "False"},
    };
    for (const auto &c : cases) {
        ks_obj_t r = ks_obj_complex_binary_op(c.op, c.a, c.b, ks_obj_new_complex(c.c, c.d));
        EXPECT_EQ(text_of(r), c.text) << c.name;
    }
    const struct {
        float a, b, c, d;
        ks_binary_op_t op;
        const char *type;
    } errors[] = {
        {1, 1, 0, 0, KS_BINARY_OP_TRUE_DIVIDE, "ZeroDivisionError"},
        {0, 0, 1, 1, KS_BINARY_OP_POWER, "ZeroDivisionError"},
        {0, 0, -1, 0, KS_BINARY_OP_POWER, "ZeroDivisionError"},
        {1, 1, 1, 0, KS_BINARY_OP_FLOOR_DIVIDE, "TypeError"},
    };
    for (const auto &e : errors) {
        ks_obj_t exc = raised_by([&] { ks_obj_complex_binary_op(e.op, e.a, e.b, ks_obj_new_complex(e.c, e.d)); });
        ASSERT_NE(exc, KS_OBJ_NULL);
        EXPECT_STREQ(qstr_str(ks_obj_get_type(exc)->name), e.type);
    }
    EXPECT_EQ(ks_obj_complex_binary_op(KS_BINARY_OP_MODULO, 1, 1, KS_OBJ_NEW_SMALL_INT(1)), KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_complex_binary_op(KS_BINARY_OP_LESS, 1, 1, KS_OBJ_NEW_SMALL_INT(1)), KS_OBJ_NULL);
}

}  // namespace
