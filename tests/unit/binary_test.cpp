// Element codes and value codecs: sizes and alignment per layout, raw integers in both byte
// orders, the range checks of every integer code, half and double precision bit by bit,
// and the moving cursor of the struct codecs.
//
// Half-precision results follow this system's rounding (by the first dropped bit, ties
// away from zero); the double conversions must agree with the hardware's.
#include "tests/unit/interp_fixture.h"

#include "py/binary.h"
#include "py/objint.h"

namespace {

using namespace interp;

class BinaryTest : public InterpTest {
protected:
    // The value codecs take and return interpreter objects, so these byte-level tests still run
    // with a heap, here 256 * 1024 = 262144 bytes.
    BinaryTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// Comparing bits instead of values keeps 0.0f and -0.0f apart, which == treats as equal.
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }

TEST_F(BinaryTest, SizesAndAlignmentFollowTheLayout) {
    static const struct {
        char layout;
        char code;
        size_t size;
        size_t align;
    } cases[] = {
        {'@', 'b', 1, 1}, {'@', 'H', 2, 2}, {'@', 'i', 4, 4}, {'@', 'L', 4, 4}, {'@', 'q', 8, 8},
        {'@', 'e', 2, 2}, {'@', 'f', 4, 4}, {'@', 'd', 8, 8}, {'@', 'x', 1, 1}, {'@', KS_BYTEARRAY_TYPECODE, 1, 1},
        {'<', 'i', 4, 1}, {'>', 'Q', 8, 1}, {'<', 'd', 8, 1},
    };
    for (const auto &c : cases) {
        // Reset for each case, so an alignment left over from the previous row cannot satisfy the
        // check below.
        size_t align = 0;
        EXPECT_EQ(ks_binary_get_size(c.layout, c.code, &align), c.size) << c.layout << c.code;
        EXPECT_EQ(align, c.align) << c.layout << c.code;
    }
    for (char bad : {'z', 'P', '?', '\0'}) {
        EXPECT_EQ(raised_text([&] { ks_binary_get_size('@', bad, nullptr); }), "ValueError: bad typecode");
    }
    // The bytearray code is accepted under '@' in the table above but must raise under '<'. Here
    // and for the unknown layout '!', only the fact that something is raised is checked, not its
    // type or text.
    EXPECT_NE(raised_by([] { ks_binary_get_size('<', KS_BYTEARRAY_TYPECODE, nullptr); }), KS_OBJ_NULL);
    EXPECT_NE(raised_by([] { ks_binary_get_size('!', 'i', nullptr); }), KS_OBJ_NULL);
}

TEST_F(BinaryTest, RawIntegersInBothByteOrders) {
    const uint8_t src[8] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(ks_binary_get_int(2, false, false, src), 0x0201);
    EXPECT_EQ(ks_binary_get_int(2, false, true, src), 0x0102);
    // The top byte in little-endian order is 0x84, whose high bit is set: the signed read gives a
    // negative number, while the unsigned read of the same four bytes below stays positive.
    EXPECT_EQ(ks_binary_get_int(4, true, false, src), int32_t(0x84030201));
    EXPECT_EQ(ks_binary_get_int(4, false, false, src), 0x84030201LL);
    EXPECT_EQ(ks_binary_get_int(8, true, true, src), int64_t(0x0102038405060788ULL));
    EXPECT_EQ(ks_binary_get_int(8, true, false, src), int64_t(0x8807060584030201ULL));
    uint8_t out[8];
    // Reading back -2 from eight bytes requires the sign to fill the whole field, FE FF FF FF FF
    // FF FF FF, whatever the width of ks_uint_t.
    ks_binary_set_int(8, false, out, ks_uint_t(-2));
    EXPECT_EQ(ks_binary_get_int(8, true, false, out), -2);
    // A small value in a wide big-endian field is padded in front: four zero bytes, then 11 22 33
    // 44, so 0x44 lands in out[7].
    ks_binary_set_int(8, true, out, 0x11223344);
    EXPECT_EQ(ks_binary_get_int(8, false, true, out), 0x11223344);
    EXPECT_EQ(out[7], 0x44);
    EXPECT_EQ(out[0], 0x00);
}

TEST_F(BinaryTest, IntegerElementsAreRangeCheckedBeforeWriting) {
    static const struct {
        char code;
        long long value;
        bool fits;
    } cases[] = {
        {'b', -128, true}, {'b', 127, true}, {'b', 128, false}, {'b', -129, false},
        {'B', 255, true}, {'B', -1, false}, {KS_BYTEARRAY_TYPECODE, 256, false},
        {'h', -32768, true}, {'h', 32768, false}, {'H', 65535, true}, {'H', 65536, false},
        {'i', -2147483648LL, true}, {'i', 2147483648LL, false}, {'I', 4294967295LL, true},
        {'I', -1, false}, {'I', 4294967296LL, false}, {'q', INT64_MIN, true}, {'q', -1, true},
        {'Q', -1, false}, {'Q', 1LL << 62, true},
    };
    for (const auto &c : cases) {
        // The 0xAA fill makes a stray write visible: none of the values that must be rejected
        // would store 0xAA in the first byte.
        uint8_t items[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        ks_obj_t value = ks_obj_new_int_from_ll(c.value);
        ks_obj_t exc = raised_by([&] { ks_binary_set_val_array(c.code, items, 0, value); });
        if (c.fits) {
            EXPECT_EQ(exc, KS_OBJ_NULL) << c.code << " " << c.value;
            EXPECT_EQ(text_of(ks_binary_get_val_array(c.code, items, 0)), text_of(value)) << c.code << " " << c.value;
        } else {
            // The message carries the element size, so 128 for 'b' reports 1 byte and -1 for 'I'
            // reports 4.
            std::string expected = "OverflowError: value must fit in " +
                                   std::to_string(ks_binary_get_size('@', c.code, nullptr)) + " byte(s)";
            EXPECT_EQ(exception_text(exc), expected) << c.code << " " << c.value;
            EXPECT_EQ(items[0], 0xAA) << "nothing written for " << c.code;
        }
    }
    // Left uninitialised because both calls must raise on the type of the value, and nothing reads
    // the array afterwards.
    uint8_t items[4];
    EXPECT_EQ(raised_text([&] { ks_binary_set_val_array('i', items, 0, ks_obj_new_float(1.0f)); }),
              "TypeError: can't convert float to int");
    EXPECT_EQ(raised_text([&] { ks_binary_set_val_array('f', items, 0, KS_OBJ_NEW_QSTR(KS_QSTR_key)); }),
              "TypeError: can't convert str to float");
}

TEST_F(BinaryTest, HalfPrecisionRoundTripAndRounding) {
    // 65520 lies halfway between 65504 and 65536, so it rounds up to infinity, 0x7C00. 0x1p-25f is
    // half the smallest subnormal and becomes 0x0001, while 0x1p-26f drops to zero. 1.00048828125
    // is 1 + 2^-11, a tie that goes up to 0x3C01; ties-to-even would give 0x3C00.
    static const struct {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},           {-2.0f, 0xC000},         {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},       {0.0f, 0x0000},          {-0.0f, 0x8000},
        {0x1p-14f, 0x0400},       {0x1p-24f, 0x0001},      {0x1p-25f, 0x0001},
        {0x1p-26f, 0x0000},       {1e-10f, 0x0000},        {1.0009765625f, 0x3C01},
        {1.00048828125f, 0x3C01}, {1.000244140625f, 0x3C00}, {__builtin_inff(), 0x7C00},
        {1e30f, 0x7C00},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ks_binary_float_to_half(c.value), c.half) << c.value;
    }
    EXPECT_EQ(ks_binary_half_to_float(0x3C00), 1.0f);
    EXPECT_EQ(ks_binary_half_to_float(0x7BFF), 65504.0f);
    // A zero exponent field means no implied leading one, so mantissa 1 counts a single step of
    // 2^-24.
    EXPECT_EQ(ks_binary_half_to_float(0x0001), 0x1p-24f);
    EXPECT_EQ(ks_binary_half_to_float(0x8400), -0x1p-14f);
    EXPECT_EQ(ks_binary_half_to_float(0x7C00), __builtin_inff());
    float nan = ks_binary_half_to_float(0x7E00);
    // NaN is the one value that differs from itself, so this inequality is the NaN test.
    EXPECT_NE(nan, nan);
    // The mask keeps the exponent and the top mantissa bit, leaving the sign and remaining payload
    // bits unchecked.
    EXPECT_EQ(ks_binary_float_to_half(nan) & 0x7E00, 0x7E00);
}

TEST_F(BinaryTest, DoubleConversionsAgreeWithTheHardware) {
    // 1e-40f and 1.4e-45f are subnormal as floats but normal as doubles, so widening has to
    // renormalise the mantissa and adjust the exponent.
    const float floats[] = {1.5f, -0.1f, 3.4028235e38f, 1e-40f, 1.4e-45f, 0.0f, -0.0f, 123456.789f, __builtin_inff()};
    for (float f : floats) {
        double d = f;
        EXPECT_EQ(ks_binary_float_to_double_bits(f), std::bit_cast<uint64_t>(d)) << f;
        EXPECT_EQ(bits_of(ks_binary_double_bits_to_float(std::bit_cast<uint64_t>(d))), bits_of(f)) << f;
    }
    // Several entries are exact ties, which go to even here, unlike in the half codec.
    // 7.006492321624085e-46 is 2^-150 and becomes 0; 2.1019476964872256e-45 is 1.5 steps of 2^-149
    // and becomes 2 steps; 1.0000000596046448 is 1 + 2^-24 and falls back to 1.
    // 3.4028235677973366e38 is the tie above the largest float and becomes infinity.
    const double doubles[] = {0.1, 1e300, -1e300, 1e-50, 3.4028235677973366e38, 1.401298464324817e-45,
                              7.006492321624085e-46, 2.1019476964872256e-45, 1.0000000596046448, 1.0000001788139343,
                              -2.350988701644575e-38, 1.1754942807573643e-38};
    for (double d : doubles) {
        float expected = float(d);
        EXPECT_EQ(bits_of(ks_binary_double_bits_to_float(std::bit_cast<uint64_t>(d))), bits_of(expected)) << d;
    }
    // The lowest payload bit cannot survive narrowing to a float, so only NaN-ness is checked, not
    // the bit pattern.
    float nan = ks_binary_double_bits_to_float(0x7FF8000000000001ULL);
    EXPECT_NE(nan, nan);
}

TEST_F(BinaryTest, CursorAlignsForNativeLayoutOnly) {
    uint8_t buf[16] = {};
    uint8_t *cur = buf + 1;
    // From offset 1 the cursor skips to offset 4, the next multiple of four counted from buf,
    // writes four bytes and stops at 8. The low byte of -5, 0xFB, comes first, as on a
    // little-endian host.
    ks_binary_set_val('@', 'i', KS_OBJ_NEW_SMALL_INT(-5), buf, &cur);
    EXPECT_EQ(cur - buf, 8);
    EXPECT_EQ(buf[4], 0xFB);
    cur = buf + 1;
    // With '>' there is no padding: the two bytes go to offsets 1 and 2, high byte first, and the
    // cursor ends at 3.
    ks_binary_set_val('>', 'h', KS_OBJ_NEW_SMALL_INT(0x1234), buf, &cur);
    EXPECT_EQ(cur - buf, 3);
    EXPECT_EQ(buf[1], 0x12);
    const uint8_t *rd = buf + 1;
    EXPECT_EQ(text_of(ks_binary_get_val('>', 'h', buf, &rd)), "4660");
    // Reading moves the cursor too, so it is set back before the same bytes 12 34 are read as
    // little-endian 0x3412, which is 13330.
    rd = buf + 1;
    EXPECT_EQ(text_of(ks_binary_get_val('<', 'h', buf, &rd)), "13330");
    uint8_t *d = buf;
    // As a double, 1.5 is 0x3FF8000000000000, so big-endian order puts 3F F8 at the front of the
    // buffer.
    ks_binary_set_val('>', 'd', ks_obj_new_float(1.5f), buf, &d);
    EXPECT_EQ(buf[0], 0x3F);
    EXPECT_EQ(buf[1], 0xF8);
    const uint8_t *dr = buf;
    EXPECT_EQ(text_of(ks_binary_get_val('>', 'd', buf, &dr)), "1.5");
}

}  // namespace
