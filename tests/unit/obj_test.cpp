// The object word's encodings and the type record's slot lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "py/obj.h"

namespace {

// Copies the bits instead of casting a pointer, which would break the aliasing rules. Comparing
// bits also works for NaN, which is unequal to itself under ==.
uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The inverse of bits_of. It lets a test feed in exact patterns, such as one chosen NaN or
// subnormal.
float float_of(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

enum Kind { SMALL_INT, POINTER, QSTR, IMMEDIATE, FLOAT };

// The first test that accepts the word decides, so a word two tests accept is reported as the
// earlier kind. FLOAT is what remains, and the EXPECT_TRUE reports a word that no test accepts.
Kind kind_of(ks_obj_t w) {
    if (ks_obj_is_small_int(w)) return SMALL_INT;
    if (ks_obj_is_obj(w)) return POINTER;
    if (ks_obj_is_qstr(w)) return QSTR;
    if (ks_obj_is_immediate_obj(w)) return IMMEDIATE;
    EXPECT_TRUE(ks_obj_is_float(w));
    return FLOAT;
}

// Each row of the word table, and the words the named constants must be.
TEST(ObjectWord, EncodingsTable) {
    // The null word classifies as POINTER, so passing ks_obj_is_obj does not mean there is
    // something to dereference. The largest qstr row encodes as 0x7FFFF * 16 + 6 = 0x7FFFF6.
    struct {
        const char *what;
        ks_obj_t word;
        Kind kind;
    } cases[] = {
        {"small int 0", KS_OBJ_NEW_SMALL_INT(0), SMALL_INT},
        {"small int -1", KS_OBJ_NEW_SMALL_INT(-1), SMALL_INT},
        {"null", KS_OBJ_NULL, POINTER},
        {"sentinel", KS_OBJ_SENTINEL, POINTER},
        {"empty qstr", KS_OBJ_NEW_QSTR(1), QSTR},
        {"largest qstr", KS_OBJ_NEW_QSTR((1u << 19) - 1), QSTR},
        {"None", ks_const_none, IMMEDIATE},
        {"False", ks_const_false, IMMEDIATE},
        {"True", ks_const_true, IMMEDIATE},
        {"0.0", ks_obj_new_float(0.0f), FLOAT},
        {"+inf", ks_obj_new_float(INFINITY), FLOAT},
        {"-inf", ks_obj_new_float(-INFINITY), FLOAT},
        {"nan", ks_obj_new_float(NAN), FLOAT},
        {"1.5", ks_obj_new_float(1.5f), FLOAT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kind_of(c.word), c.kind) << c.what;
    }
    // All three constants end in the four bits 1110. The bits above them are 0 for None, 1 for
    // False and 3 for True.
    EXPECT_EQ(ks_const_none, 0x0Eu);
    EXPECT_EQ(ks_const_false, 0x1Eu);
    EXPECT_EQ(ks_const_true, 0x3Eu);
    // A qstr word is the index shifted left by four with 0110 below it: 5 * 16 + 6 = 86 = 0x56.
    EXPECT_EQ(KS_OBJ_NEW_QSTR(5), 0x56u);
    EXPECT_EQ(KS_OBJ_QSTR_VALUE(KS_OBJ_NEW_QSTR(123456)), 123456u);
}

// The range is -2^30 to 2^30 - 1, and the rows sit on each limit and one step outside it.
TEST(ObjectWord, SmallIntBounds) {
    struct {
        ks_int_t value;
        bool fits;
    } cases[] = {
        {0, true}, {1073741823, true}, {-1073741824, true}, {1073741824, false},
        {-1073741825, false}, {INT32_MAX, false}, {INT32_MIN, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KS_SMALL_INT_FITS(c.value), c.fits) << c.value;
        // Only values that fit are encoded, as the others have no small int word to read back.
        if (c.fits) {
            EXPECT_EQ(KS_OBJ_SMALL_INT_VALUE(KS_OBJ_NEW_SMALL_INT(c.value)), c.value);
        }
    }
    EXPECT_EQ(KS_SMALL_INT_MAX, 1073741823);
    EXPECT_EQ(KS_SMALL_INT_MIN, -1073741824);
}

TEST(ObjectWord, FloatWordsAndRoundTrip) {
    // Both words match the float's bits with the low two set to 10, plus 0x80800000 modulo 2^32.
    // For infinity, 0x7F800002 + 0x80800000 wraps round to 0x00000002.
    EXPECT_EQ(ks_obj_new_float(0.0f), 0x80800002u);
    EXPECT_EQ(ks_obj_new_float(INFINITY), 0x00000002u);
    // Every NaN is one word, which reads back as the quiet NaN.
    for (uint32_t nan_bits : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x7FA5A5A5u}) {
        EXPECT_EQ(ks_obj_new_float(float_of(nan_bits)), KS_OBJ_FLOAT_NAN_WORD) << std::hex << nan_bits;
    }
    EXPECT_EQ(bits_of(ks_obj_float_get(KS_OBJ_FLOAT_NAN_WORD)), 0x7FC00000u);

    // The two low mantissa bits survive only when they equal bits 3..2.
    struct {
        uint32_t bits;
        bool survives;
    } cases[] = {
        {bits_of(1.0f), true}, {bits_of(-2.5f), true}, {bits_of(3.4028235e38f), true},
        {0x3F800005u, true},   // low bits 01, bits 3..2 = 01
        {0x3F800001u, false},  // low bits 01, bits 3..2 = 00
        {0x3F80000Eu, false},  // low bits 10, bits 3..2 = 11
        {0x00000001u, false},  // the smallest subnormal
        {bits_of(-INFINITY), true},
    };
    // Reading back fills the two low bits from bits 3..2, so 0x3F800001 returns as 0x3F800000 and
    // 0x3F80000E as 0x3F80000F.
    for (const auto &c : cases) {
        uint32_t back = bits_of(ks_obj_float_get(ks_obj_new_float(float_of(c.bits))));
        EXPECT_EQ(back == c.bits, c.survives) << std::hex << c.bits << " came back as " << back;
        EXPECT_EQ(back & ~3u, c.bits & ~3u) << "only the two tag bits may change";
    }
    // No float word passes the interned-string or immediate tests.
    for (uint32_t b = 0; b < 0x1000; b++) {
        // The tops cover small values, both infinities with the NaNs next to them, and the last
        // positive NaNs. NaNs need their single word: by the plain offset 0x7F800004 would become
        // 0x00000006, which ends in the qstr bits 0110.
        for (uint32_t top : {0x00000000u, 0x7F800000u, 0xFF800000u, 0x7FFFF000u}) {
            ks_obj_t w = ks_obj_new_float(float_of(top | b));
            EXPECT_FALSE(ks_obj_is_qstr(w) || ks_obj_is_immediate_obj(w)) << std::hex << (top | b);
        }
    }
}

// The index bytes of a constant type follow the order its definition lists its slots.
ks_obj_t fake_unary(ks_unary_op_t, ks_obj_t) { return KS_OBJ_NULL; }
ks_obj_t fake_subscr(ks_obj_t, ks_obj_t, ks_obj_t) { return KS_OBJ_NULL; }
const int fake_protocol = 7;

KS_DEFINE_CONST_OBJ_TYPE(test_type_three_slots, KS_QSTR_object, KS_TYPE_FLAG_NONE,
                         ks_slot::protocol(&fake_protocol), ks_slot::subscr(fake_subscr),
                         ks_slot::unary_op(fake_unary));
KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(test_type_no_slots, KS_QSTR_object, KS_TYPE_FLAG_NONE);

TEST(TypeRecord, SlotIndexesAndLookup) {
    const ks_obj_type_t *t = &test_type_three_slots;
    // Indexes count from 1 in the order of definition, which leaves 0 to mean that the type lacks
    // the slot.
    EXPECT_EQ(t->slot_index_protocol, 1);
    EXPECT_EQ(t->slot_index_subscr, 2);
    EXPECT_EQ(t->slot_index_unary_op, 3);
    EXPECT_FALSE(KS_OBJ_TYPE_HAS_SLOT(t, print));
    EXPECT_FALSE(KS_OBJ_TYPE_HAS_SLOT(t, make_new));
    EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT(t, subscr), &fake_subscr);
    EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT(t, unary_op), &fake_unary);
    EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT(t, protocol), &fake_protocol);
    EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, print), nullptr);
    EXPECT_EQ(t->base.type, &ks_type_type);

    const ks_obj_type_t *none = &test_type_no_slots;
    for (uint8_t index : {none->slot_index_make_new, none->slot_index_print, none->slot_index_call,
                          none->slot_index_locals_dict}) {
        EXPECT_EQ(index, 0);
    }
    // The record ends where its slot array would begin, so a type without slots spends no storage
    // on them. A layout change that breaks this stops the build.
    static_assert(sizeof(test_type_no_slots) == offsetof(ks_obj_type_t, slots));
}

TEST(TypeRecord, TypeOfWords) {
    struct {
        ks_obj_t word;
        const ks_obj_type_t *type;
    } cases[] = {
        {KS_OBJ_NEW_SMALL_INT(42), &ks_type_int},   {KS_OBJ_NEW_QSTR(KS_QSTR_print), &ks_type_str},
        {ks_const_none, &ks_type_NoneType},         {ks_const_false, &ks_type_bool},
        {ks_const_true, &ks_type_bool},             {ks_obj_new_float(2.0f), &ks_type_float},
        {ks_const_ellipsis, &ks_type_singleton},    {ks_const_empty_tuple, &ks_type_tuple},
        {KS_OBJ_FROM_PTR(&ks_type_int), &ks_type_type},
    };
    // False and True are different words of one type. The last row passes a type record's own
    // address, since a type is itself an object, of type ks_type_type.
    for (const auto &c : cases) {
        EXPECT_EQ(ks_obj_get_type(c.word), c.type) << std::hex << c.word;
    }
}

}  // namespace
