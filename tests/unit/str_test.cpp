// str and bytes: construction and the reuse of interned text, shared data, the constructors,
// printing in each kind, length, indexing and iteration, the operators, every method's edge
// cases, the character classes and UTF-8 walkers, and the vstr buffer.
//
// Expected method results come from python3 where the semantics agree; the rows that
// differ say why (ASCII-only case changes, hex separators, messages of our own).
#include <limits.h>

#include "tests/unit/interp_fixture.h"
#include "tests/unit/literal_reader.h"

#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

using namespace interp;

// Checks text objects by writing the inputs as Python literals, running one native operation on
// them and comparing the printed result. A result that starts with an exclamation mark stands for
// the exception raised, which lets tables mix values and errors in one column. Where storage
// matters, tests compare object identity or data pointers instead, because equal text cannot show
// whether a copy was made or an interned word reused. The method tests go through a table of
// function pointers that stands in for attribute lookup, and the vstr tests follow the buffer's
// capacity through each step.
class StrTest : public InterpTest {
protected:
    StrTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
};

// Takes the length from strlen, so a text with a zero byte inside has to be written as a literal
// instead. The result may be an interned word or a heap object, depending on what is interned at
// that moment.
ks_obj_t str(const char *s) { return ks_obj_new_str(s, strlen(s)); }

// Tells a heap object from an interned word: the exact type test looks for an object whose type is
// str, and an interned word is a bare value without such a header.
bool is_heap_str(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_str); }

// Parses the text as an argument list and calls the type's constructor slot directly with no
// keywords. Empty text gives zero arguments, which is how the "empty" rows are made.
ks_obj_t make(const ks_obj_type_t *type, const char *args_text) {
    size_t n;
    ks_obj_t *args;
    ks_obj_get_array(literals(args_text), &n, &args);
    return KS_OBJ_TYPE_GET_SLOT(type, make_new)(type, n, 0, args);
}

// ---- construction and interning --------------------------------------------------------------

TEST_F(StrTest, NewStrReusesAnInternedTextWithoutInterning) {
    size_t pools_before = qstr_find_strn("keys", 4);
    // Compares the object values, not the characters: a heap copy of "keys" would print the same
    // and still fail.
    EXPECT_EQ(str("keys"), KS_OBJ_NEW_QSTR(KS_QSTR_keys));
    EXPECT_EQ(str(""), ks_const_empty_str);
    EXPECT_EQ(pools_before, size_t(KS_QSTR_keys));
    ks_obj_t fresh = str("no such name yet");
    EXPECT_TRUE(is_heap_str(fresh));
    // The lookup comes after the construction, so it would find the text if making the string had
    // interned it.
    EXPECT_EQ(qstr_find_strn("no such name yet", 16), KS_QSTRnull);  // nothing was interned
}

TEST_F(StrTest, HeapStrIsTerminatedAndHashedLikeTheInternedText) {
    ks_obj_t s = str("a longer text of ours");
    const ks_obj_str_t *o = KS_OBJ_TO_PTR<ks_obj_str_t>(s);
    // The zero byte lies just past len and is not counted in it, so the data can also be handed to
    // C string functions.
    EXPECT_EQ(o->data[o->len], 0);
    EXPECT_EQ(o->hash, qstr_compute_hash(o->data, o->len));
    // The text is interned after the heap object is made; in the other order str() would have
    // returned the interned word and there would be no second object to compare. The two must
    // share a hash, or a dictionary could miss a key stored in the other form.
    ks_obj_t interned = KS_OBJ_NEW_QSTR(qstr_from_str("a longer text of ours"));
    EXPECT_EQ(o->hash, ks_obj_str_get_hash(interned));
    EXPECT_TRUE(ks_obj_equal(s, interned));
}

TEST_F(StrTest, InvalidUtf8IsRefused) {
    static const struct {
        const char *name;
        // Each row breaks another rule: a continuation byte with no lead, a sequence cut short,
        // 0x28 where a continuation byte belongs, and a lead byte for a five-byte form that UTF-8
        // does not have.
        const char *bytes;
    } cases[] = {
        {"lone_continuation", "a\x80"},
        {"truncated_two_byte", "\xc3"},
        {"truncated_three_byte", "\xe2\x82"},
        {"bad_continuation", "\xe2\x28\xa1"},
        {"lead_f8", "\xf8\x88\x80\x80\x80"},
    };
    for (const auto &c : cases) {
        ks_obj_t exc = raised_by([&] { ks_obj_new_str(c.bytes, strlen(c.bytes)); });
        EXPECT_EQ(exception_text(exc), "UnicodeError") << c.name;
    }
}

TEST_F(StrTest, ViaQstrInternsTheText) {
    ks_obj_t s = ks_obj_new_str_via_qstr("brand new name", 14);
    EXPECT_TRUE(ks_obj_is_qstr(s));
    // Once interned, the same text made by the ordinary constructor is that very object.
    EXPECT_EQ(s, str("brand new name"));
}

TEST_F(StrTest, FromVstrTakesTheBufferOrGivesTheInternedWord) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_str(&v, "not interned here");
    // Read after the text is added, because the buffer starts at 4 bytes and growing may move it.
    const char *buf = v.buf;
    ks_obj_t s = ks_obj_new_str_from_vstr(&v);
    ASSERT_TRUE(is_heap_str(s));
    // The same address means that the string took over the buffer without copying it.
    EXPECT_EQ(reinterpret_cast<const char *>(KS_OBJ_TO_PTR<ks_obj_str_t>(s)->data), buf);
    // The vstr must let go of the buffer, since writing to it or freeing it later would damage the
    // string. It needs a new vstr_init before further use, as done below.
    EXPECT_EQ(v.buf, nullptr);
    EXPECT_EQ(v.len, 0u);

    vstr_init(&v, 8);
    vstr_add_str(&v, "split");
    // "split" is interned already, so the result is that word and the buffer is not turned into an
    // object.
    EXPECT_EQ(ks_obj_new_str_from_vstr(&v), KS_OBJ_NEW_QSTR(KS_QSTR_split));

    vstr_init(&v, 8);
    // The byte 0xFF cannot occur in UTF-8, so the check on this path has to refuse it just as the
    // plain constructor does.
    vstr_add_str(&v, "\xff");
    EXPECT_EQ(exception_text(raised_by([&] { ks_obj_new_str_from_vstr(&v); })), "UnicodeError");
}

TEST_F(StrTest, ConversionsShareTheData) {
    ks_obj_t b = one_literal("b'shared text'");
    const ks_obj_str_t *bo = KS_OBJ_TO_PTR<ks_obj_str_t>(b);
    ks_obj_t args[2] = {b, KS_OBJ_NEW_QSTR(KS_QSTR_utf_hyphen_8)};
    ks_obj_t shared = KS_OBJ_TYPE_GET_SLOT(&ks_type_str, make_new)(&ks_type_str, 2, 0, args);
    // Equal data pointers show that decoding made a new header over the same bytes. That works
    // because both types are immutable and share one struct layout.
    EXPECT_EQ(KS_OBJ_TO_PTR<ks_obj_str_t>(shared)->data, bo->data);
    // The bytes are the same, so the hash is carried over rather than differing between the two
    // types.
    EXPECT_EQ(KS_OBJ_TO_PTR<ks_obj_str_t>(shared)->hash, bo->hash);
    EXPECT_EQ(KS_OBJ_TO_PTR<ks_obj_str_t>(ks_bytes_decode(1, &b))->data, bo->data);

    ks_obj_t text = str("some other text");
    ks_obj_t encoded = ks_str_encode(1, &text);
    // The same sharing in the other direction: the text was valid UTF-8 already, so encoding has
    // nothing to convert.
    EXPECT_EQ(KS_OBJ_TO_PTR<ks_obj_str_t>(encoded)->data, KS_OBJ_TO_PTR<ks_obj_str_t>(text)->data);
    EXPECT_TRUE(ks_obj_is_exact_type(encoded, &ks_type_bytes));
    // A decoded text that is interned already is the interned word.
    ks_obj_t name = one_literal("b'join'");
    // Reusing an interned word takes precedence over sharing, so this result does not point at the
    // data of the bytes object.
    EXPECT_EQ(ks_bytes_decode(1, &name), KS_OBJ_NEW_QSTR(KS_QSTR_join));
}

// A mutable buffer that is not bytes, as a byte array is.
uint8_t mutable_bytes[4] = {'a', 'b', 'c', 0};
// Reports success whatever access is asked for, and gives a length of 3, which leaves the final
// zero of the array outside the buffer.
int mutable_buffer(ks_obj_t, ks_buffer_info_t *info, unsigned) {
    info->buf = mutable_bytes;
    info->len = 3;
    info->typecode = 'B';
    return 0;
}
// The buffer slot is the one behaviour this type has, so str and bytes can reach its contents only
// through the buffer protocol. It borrows an existing name and is still not the exact bytes type.
KS_DEFINE_CONST_OBJ_TYPE(mutable_buffer_type, KS_QSTR_bytearray, KS_TYPE_FLAG_NONE, ks_slot::buffer(mutable_buffer));
const ks_obj_base_t mutable_buffer_obj = {&mutable_buffer_type};

// Regression: a str decoded from a buffer that is not an exact bytes shared its storage, and
// changed when the buffer did. Only exact bytes may lend their data.
TEST_F(StrTest, DecodingAnyOtherBufferCopies) {
    ks_obj_t source = KS_OBJ_FROM_PTR(&mutable_buffer_obj);
    ks_obj_t args[2] = {source, KS_OBJ_NEW_QSTR(KS_QSTR_utf_hyphen_8)};
    // Three routes from buffer to object: str with an encoding, decode, and bytes. The last two
    // are told of one argument and so do not see the encoding.
    ks_obj_t decoded[3] = {
        KS_OBJ_TYPE_GET_SLOT(&ks_type_str, make_new)(&ks_type_str, 2, 0, args),
        ks_bytes_decode(1, args),
        KS_OBJ_TYPE_GET_SLOT(&ks_type_bytes, make_new)(&ks_type_bytes, 1, 0, args),
    };
    // Changed after all three objects exist. One that still pointed at the array would now read
    // "Xbc".
    mutable_bytes[0] = 'X';
    for (ks_obj_t d : decoded) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(d, &len);
        EXPECT_NE(data, mutable_bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), len), "abc");
    }
    // Puts the array back, so that running the test again in the same process starts from "abc".
    mutable_bytes[0] = 'a';
}

TEST_F(StrTest, Constructors) {
    static const struct {
        const char *name;
        const ks_obj_type_t *type;
        // Backslashes are doubled because the text is read twice, first by the C++ compiler and
        // then by the literal reader.
        const char *args;
        // An exception without a message is written as its type name alone, as in the rows for
        // invalid UTF-8 and a negative size.
        const char *expected;
    } cases[] = {
        {"str_empty", &ks_type_str, "", "''"},
        {"str_of_int", &ks_type_str, "12", "'12'"},
        {"str_of_bytes_is_its_repr", &ks_type_str, "b'a'", "\"b'a'\""},
        {"str_of_str", &ks_type_str, "'x'", "'x'"},
        {"str_decode", &ks_type_str, "b'\\xc3\\xa9', 'utf-8', 'strict'", "'é'"},
        {"str_decode_invalid", &ks_type_str, "b'\\xff', 'utf-8'", "!UnicodeError"},
        {"str_decode_needs_buffer", &ks_type_str, "1, 'utf-8'", "!TypeError: object with buffer protocol required"},
        {"bytes_empty", &ks_type_bytes, "", "b''"},
        {"bytes_zeros", &ks_type_bytes, "3", "b'\\x00\\x00\\x00'"},
        {"bytes_negative", &ks_type_bytes, "-1", "!ValueError"},
        {"bytes_iterable", &ks_type_bytes, "[1, 255]", "b'\\x01\\xff'"},
        {"bytes_tuple", &ks_type_bytes, "(65, 66)", "b'AB'"},
        {"bytes_out_of_range", &ks_type_bytes, "[256]", "!ValueError: bytes value out of range"},
        {"bytes_of_bytes", &ks_type_bytes, "b'xy'", "b'xy'"},
        {"bytes_encode", &ks_type_bytes, "'é', 'utf-8'", "b'\\xc3\\xa9'"},
        {"bytes_str_without_encoding", &ks_type_bytes, "'a'", "!TypeError: string argument without an encoding"},
        {"bytes_too_many", &ks_type_bytes, "1, 2", "!TypeError: wrong number of arguments"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return make(c.type, c.args); }), c.expected) << c.name;
    }
    // A constructor receives keywords as name and value pairs behind the positional arguments;
    // with none of those, the pair starts at index 0.
    ks_obj_t kw[2] = {KS_OBJ_NEW_QSTR(KS_QSTR_key), KS_OBJ_NEW_SMALL_INT(1)};
    EXPECT_EQ(outcome([&] { return KS_OBJ_TYPE_GET_SLOT(&ks_type_str, make_new)(&ks_type_str, 0, 1, kw); }),
              "!NotImplementedError: keyword argument(s) not implemented - use normal args instead");
}

// ---- printing -------------------------------------------------------------------------------

TEST_F(StrTest, PrintKinds) {
    static const struct {
        const char *name;
        // Inside a str literal the reader takes \x escapes as raw bytes, not as code points. The
        // two bytes c2 a0 are therefore one character, U+00A0, which repr prints as \xa0.
        const char *value;
        ks_print_kind_t kind;
        const char *expected;
    } cases[] = {
        {"str_plain", "'a\\nb'", PRINT_STR, "a\nb"},
        {"repr_single_quotes", "'ab'", PRINT_REPR, "'ab'"},
        {"repr_double_when_single_inside", "\"it's\"", PRINT_REPR, "\"it's\""},
        {"repr_both_quotes", "'a\\'b\"'", PRINT_REPR, "'a\\'b\"'"},
        {"repr_double_only", "'a\"b'", PRINT_REPR, "'a\"b'"},
        {"repr_escapes", "'\\\\\\n\\r\\t\\x01'", PRINT_REPR, "'\\\\\\n\\r\\t\\x01'"},
        {"repr_del", "'\\x7f'", PRINT_REPR, "'\\x7f'"},
        {"repr_latin1_controls", "'\\xc2\\xa0\\xc2\\xad\\xc2\\xa1'", PRINT_REPR, "'\\xa0\\xad\xc2\xa1'"},
        {"repr_general_punctuation", "'\\xe2\\x80\\x8b\\xe2\\x80\\xa8\\xe2\\x80\\x90'", PRINT_REPR,
         "'\\u200b\\u2028\xe2\x80\x90'"},
        {"repr_ffff", "'\\xef\\xbf\\xbf'", PRINT_REPR, "'\\uffff'"},
        {"repr_1ffff", "'\\xf0\\x9f\\xbf\\xbf'", PRINT_REPR, "'\\U0001ffff'"},
        {"repr_plain_utf8", "'é'", PRINT_REPR, "'é'"},
        {"json", "'a\"\\\\\\n\\x01é'", PRINT_JSON, "\"a\\\"\\\\\\n\\u0001é\""},
        {"bytes_repr", "b'a\\xff\\x7f\\''", PRINT_REPR, "b\"a\\xff\\x7f'\""},
        {"bytes_str_is_repr", "b'x'", PRINT_STR, "b'x'"},
        {"bytes_raw", "b'a\\xff'", PRINT_RAW, "a\xff"},
        {"str_raw_is_repr", "'a'", PRINT_RAW, "'a'"},
    };
    for (const auto &c : cases) {
        // Printed with the kind of the row, so one value can be compared in several forms; the raw
        // kind gives the plain bytes of a bytes object but the quoted form of a str.
        EXPECT_EQ(text_of(one_literal(c.value), c.kind), c.expected) << c.name;
    }
}

// ---- length, indexing, iteration ------------------------------------------------------------

TEST_F(StrTest, LengthCountsCharacters) {
    // Three characters in five bytes, since each é takes two; the bytes object below counts every
    // byte.
    EXPECT_EQ(ks_obj_len(one_literal("'héé'")), KS_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(ks_obj_len(one_literal("b'h\\xc3\\xa9'")), KS_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(ks_obj_len(one_literal("''")), KS_OBJ_NEW_SMALL_INT(0));
    EXPECT_FALSE(ks_obj_is_true(one_literal("''")));
    // Truth depends on length, not content, so a single zero byte is true.
    EXPECT_TRUE(ks_obj_is_true(one_literal("b'\\x00'")));
}

TEST_F(StrTest, Indexing) {
    static const struct {
        const char *name;
        const char *value;
        // The index counts characters for str and bytes for bytes. In 'éa', which is three bytes
        // long, -2 must step back over two characters to é; two bytes back would land in the
        // middle of it.
        const char *index;
        const char *expected;
    } cases[] = {
        {"first", "'abc'", "0", "'a'"},
        {"last_negative", "'abc'", "-1", "'c'"},
        {"utf8_char", "'aé'", "1", "'é'"},
        {"utf8_negative", "'éa'", "-2", "'é'"},
        {"bool_index", "'abc'", "True", "'b'"},
        {"past_end", "'abc'", "3", "!IndexError: string index out of range"},
        {"before_start", "'abc'", "-4", "!IndexError: string index out of range"},
        {"empty", "''", "0", "!IndexError: string index out of range"},
        {"not_integer", "'abc'", "'x'", "!TypeError: string indices must be integers, not str"},
        {"bytes_item", "b'\\xffa'", "0", "255"},
        {"bytes_negative", "b'ab'", "-1", "98"},
        {"bytes_out_of_range", "b'ab'", "2", "!IndexError: index out of range"},
        {"bytes_not_integer", "b'ab'", "1.5", "!TypeError: bytes indices must be integers, not float"},
    };
    for (const auto &c : cases) {
        // The sentinel as third argument asks for a read. The same function stores when it gets a
        // value, which the last check of this test uses.
        EXPECT_EQ(outcome([&] { return ks_obj_subscr(one_literal(c.value), one_literal(c.index), KS_OBJ_SENTINEL); }),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(outcome([&] { return ks_obj_subscr(str("abc"), KS_OBJ_NEW_SMALL_INT(0), str("x")); }),
              "!TypeError: 'str' object doesn't support item assignment");
}

TEST_F(StrTest, Slices) {
    static const struct {
        const char *name;
        const char *value;
        // None leaves a bound open. Bounds outside the text are clamped, so slicing from 5 in
        // 'abc' gives an empty text, where the single index 3 raises.
        const char *start, *stop, *step;
        const char *expected;
    } cases[] = {
        {"chars", "'héllo'", "1", "3", "None", "'él'"},
        {"open_start", "'héllo'", "None", "2", "None", "'hé'"},
        {"negative", "'héllo'", "-2", "None", "1", "'lo'"},
        {"clamped", "'héllo'", "-100", "100", "None", "'héllo'"},
        {"stop_before_start", "'héllo'", "4", "1", "None", "''"},
        {"past_end", "'abc'", "5", "None", "None", "''"},
        {"bytes", "b'\\x00ab\\xff'", "1", "-1", "None", "b'ab'"},
        {"interned_result", "'xsplit'", "1", "None", "None", "'split'"},
        {"step_two", "'abc'", "None", "None", "2", "!NotImplementedError: only slices with step=1 (aka None) are supported"},
        {"step_negative", "b'abc'", "None", "None", "-1",
         "!NotImplementedError: only slices with step=1 (aka None) are supported"},
        {"bad_bound", "'abc'", "'a'", "None", "None", "!TypeError: string indices must be integers, not str"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] {
                      ks_obj_t slice = ks_obj_new_slice(one_literal(c.start), one_literal(c.stop), one_literal(c.step));
                      return ks_obj_subscr(one_literal(c.value), slice, KS_OBJ_SENTINEL);
                  }),
                  c.expected)
            << c.name;
    }
    ks_obj_t s = str("a whole text");
    // A slice that covers the whole text returns the object itself, which is sound because a str
    // cannot change.
    EXPECT_EQ(ks_obj_subscr(s, ks_obj_new_slice(ks_const_none, ks_const_none, ks_const_none), KS_OBJ_SENTINEL), s);
    ks_obj_t piece = ks_obj_subscr(str("xsplit"), ks_obj_new_slice(KS_OBJ_NEW_SMALL_INT(1), ks_const_none, ks_const_none),
                                   KS_OBJ_SENTINEL);
    // The table compares printed text and cannot tell a heap copy from the interned word, so
    // identity is checked here.
    EXPECT_EQ(piece, KS_OBJ_NEW_QSTR(KS_QSTR_split));
}

TEST_F(StrTest, IndexedCharactersAreInterned) {
    // Index 1 selects the two bytes of é, so a character longer than one byte must come back
    // interned too.
    ks_obj_t c = ks_obj_subscr(one_literal("'xé'"), KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_SENTINEL);
    EXPECT_TRUE(ks_obj_is_qstr(c));
}

TEST_F(StrTest, Iteration) {
    static const struct {
        const char *name;
        const char *value;
        const char *expected;
    } cases[] = {
        {"str_chars", "'aé€'", "'a' 'é' '€' "},
        {"bytes_ints", "b'a\\xff'", "97 255 "},
        {"empty", "''", ""},
    };
    for (const auto &c : cases) {
        std::string got;
        // Caller-owned room for the iterator's state. It is declared outside the loop because it
        // must live as long as the iterator is used.
        ks_obj_iter_buf_t buf;
        ks_obj_t it = ks_getiter(one_literal(c.value), &buf);
        for (ks_obj_t item; (item = ks_iternext(it)) != KS_OBJ_STOP_ITERATION;) {
            // The space after each item keeps neighbours apart; an empty text adds nothing and
            // gives an empty result.
            got += text_of(item) + " ";
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(StrTest, BufferIsReadOnly) {
    ks_buffer_info_t info;
    ks_obj_t b = one_literal("b'abc'");
    // Fatal on failure, because the checks that follow read fields that a refused request may
    // leave unset.
    ASSERT_TRUE(ks_get_buffer(b, &info, KS_BUFFER_READ));
    EXPECT_EQ(info.len, 3u);
    EXPECT_EQ(info.typecode, 'B');
    // Refusing write access is what allows str and bytes to share one block of data.
    EXPECT_FALSE(ks_get_buffer(b, &info, KS_BUFFER_WRITE));
    EXPECT_TRUE(ks_get_buffer(str("x"), &info, KS_BUFFER_READ));
}

// ---- operators ------------------------------------------------------------------------------

TEST_F(StrTest, Operators) {
    static const struct {
        const char *name;
        // The operator function is called directly rather than through the general dispatcher, so
        // a null result, meaning that it does not handle the operands, stays visible instead of
        // becoming a TypeError or a fallback.
        ks_binary_op_t op;
        const char *lhs, *rhs;
        // In "repeat_overflow" the length would be 4 x 1073741823 = 4294967292, which fits 32
        // unsigned bits but passes the signed limit, so it is refused before any memory is asked
        // for.
        const char *expected;
    } cases[] = {
        {"concat", KS_BINARY_OP_ADD, "'ab'", "'cd'", "'abcd'"},
        {"concat_bytes", KS_BINARY_OP_ADD, "b'a'", "b'b'", "b'ab'"},
        {"concat_mixed", KS_BINARY_OP_ADD, "'a'", "b'b'", "(unsupported)"},
        {"concat_bytes_str", KS_BINARY_OP_ADD, "b'a'", "'b'", "(unsupported)"},
        {"repeat", KS_BINARY_OP_MULTIPLY, "'ab'", "3", "'ababab'"},
        {"repeat_zero", KS_BINARY_OP_MULTIPLY, "'ab'", "0", "''"},
        {"repeat_negative", KS_BINARY_OP_MULTIPLY, "b'ab'", "-2", "b''"},
        {"repeat_bool", KS_BINARY_OP_MULTIPLY, "'ab'", "True", "'ab'"},
        {"repeat_float", KS_BINARY_OP_MULTIPLY, "'ab'", "2.0", "(unsupported)"},
        {"repeat_overflow", KS_BINARY_OP_MULTIPLY, "'abcd'", "1073741823", "!OverflowError: small int overflow"},
        {"less", KS_BINARY_OP_LESS, "'ab'", "'b'", "True"},
        {"less_prefix", KS_BINARY_OP_LESS, "'ab'", "'abc'", "True"},
        {"more_bytes_unsigned", KS_BINARY_OP_MORE, "b'\\xff'", "b'a'", "True"},
        {"less_equal_same", KS_BINARY_OP_LESS_EQUAL, "'ab'", "'ab'", "True"},
        {"more_equal", KS_BINARY_OP_MORE_EQUAL, "'a'", "'ab'", "False"},
        {"compare_mixed", KS_BINARY_OP_LESS, "'a'", "b'a'", "(unsupported)"},
        {"equal", KS_BINARY_OP_EQUAL, "'ab'", "'ab'", "True"},
        {"equal_bytes", KS_BINARY_OP_EQUAL, "b'ab'", "b'ac'", "False"},
        {"contains", KS_BINARY_OP_CONTAINS, "'hello'", "'ell'", "True"},
        {"contains_empty", KS_BINARY_OP_CONTAINS, "'hello'", "''", "True"},
        {"contains_miss", KS_BINARY_OP_CONTAINS, "'hello'", "'elo'", "False"},
        {"contains_int_in_str", KS_BINARY_OP_CONTAINS, "'hello'", "1",
         "!TypeError: can't convert 'int' object to str implicitly"},
        {"contains_str_in_bytes", KS_BINARY_OP_CONTAINS, "b'hello'", "'h'",
         "!TypeError: can't convert 'str' object to bytes implicitly"},
        {"contains_bytes", KS_BINARY_OP_CONTAINS, "b'hello'", "b'lo'", "True"},
        {"contains_int_in_bytes_falls_back", KS_BINARY_OP_CONTAINS, "b'a'", "97", "(unsupported)"},
        {"modulo_formats", KS_BINARY_OP_MODULO, "'%d-%s'", "(1, 'x')", "'1-x'"},
        {"subtract", KS_BINARY_OP_SUBTRACT, "'a'", "'a'", "(unsupported)"},
    };
    for (const auto &c : cases) {
        std::string got = outcome([&] {
            ks_obj_t r = ks_obj_str_binary_op(c.op, one_literal(c.lhs), one_literal(c.rhs));
            // A null result cannot be printed, so a marker string takes its place.
            return r ? r : str("(unsupported)");
        });
        // Printing put quotes around the marker; removing them keeps it apart from the string
        // results in the expected column.
        if (got == "'(unsupported)'") {
            got = "(unsupported)";
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(StrTest, ConcatenationWithAnEmptyOperandIsTheOtherOperand) {
    ks_obj_t s = str("some text here");
    // Identity shows that nothing is copied when one side is empty, whichever side that is.
    EXPECT_EQ(ks_obj_str_binary_op(KS_BINARY_OP_ADD, s, ks_const_empty_str), s);
    EXPECT_EQ(ks_obj_str_binary_op(KS_BINARY_OP_ADD, ks_const_empty_str, s), s);
    ks_obj_t b = one_literal("b'x'");
    EXPECT_EQ(ks_obj_str_binary_op(KS_BINARY_OP_ADD, ks_const_empty_bytes, b), b);
}

TEST_F(StrTest, StrAndBytesAreNeverEqual) {
    // The same byte in both types, so only the type check can make them differ.
    EXPECT_FALSE(ks_obj_equal(str("a"), one_literal("b'a'")));
    EXPECT_TRUE(ks_obj_equal(one_literal("b'a'"), one_literal("b'a'")));
}

// ---- methods ----------------------------------------------------------------------------------

// How a method is called: the built-in function forms.
struct method_entry_t {
    // Exactly one of the four pointers is set in each row of the table below, and call_method
    // picks the calling form by finding it.
    const char *name;
    // Takes the argument count and an array with self at index 0, so the count includes self.
    ks_obj_t (*var)(size_t, const ks_obj_t *);
    ks_obj_t (*one)(ks_obj_t);
    ks_obj_t (*two)(ks_obj_t, ks_obj_t);
    // The form for methods that accept keywords; the table-driven tests pass a null map to it.
    ks_obj_t (*kw)(size_t, const ks_obj_t *, ks_map_t *);
};

const method_entry_t methods[] = {
    {"find", ks_str_find, nullptr, nullptr, nullptr},
    {"rfind", ks_str_rfind, nullptr, nullptr, nullptr},
    {"index", ks_str_index, nullptr, nullptr, nullptr},
    {"rindex", ks_str_rindex, nullptr, nullptr, nullptr},
    {"count", ks_str_count, nullptr, nullptr, nullptr},
    {"join", nullptr, nullptr, ks_str_join, nullptr},
    {"split", ks_str_split, nullptr, nullptr, nullptr},
    {"rsplit", ks_str_rsplit, nullptr, nullptr, nullptr},
    {"splitlines", nullptr, nullptr, nullptr, ks_str_splitlines},
    {"startswith", ks_str_startswith, nullptr, nullptr, nullptr},
    {"endswith", ks_str_endswith, nullptr, nullptr, nullptr},
    {"strip", ks_str_strip, nullptr, nullptr, nullptr},
    {"lstrip", ks_str_lstrip, nullptr, nullptr, nullptr},
    {"rstrip", ks_str_rstrip, nullptr, nullptr, nullptr},
    {"format", nullptr, nullptr, nullptr, ks_str_format},
    {"replace", ks_str_replace, nullptr, nullptr, nullptr},
    {"partition", nullptr, nullptr, ks_str_partition, nullptr},
    {"rpartition", nullptr, nullptr, ks_str_rpartition, nullptr},
    {"center", nullptr, nullptr, ks_str_center, nullptr},
    {"lower", nullptr, ks_str_lower, nullptr, nullptr},
    {"upper", nullptr, ks_str_upper, nullptr, nullptr},
    {"isspace", nullptr, ks_str_isspace, nullptr, nullptr},
    {"isalpha", nullptr, ks_str_isalpha, nullptr, nullptr},
    {"isdigit", nullptr, ks_str_isdigit, nullptr, nullptr},
    {"isupper", nullptr, ks_str_isupper, nullptr, nullptr},
    {"islower", nullptr, ks_str_islower, nullptr, nullptr},
    {"encode", ks_str_encode, nullptr, nullptr, nullptr},
    {"hex", ks_bytes_hex, nullptr, nullptr, nullptr},
    {"decode", ks_bytes_decode, nullptr, nullptr, nullptr},
};

// self.method(*args) with self and args written as literals.
ks_obj_t call_method(const char *method, const char *self, const char *args_text) {
    ks_obj_t list = literals(args_text);
    // Must come before the array is fetched, since an append can move the list's slots and would
    // leave args pointing at the old ones.
    ks_obj_list_append(list, KS_OBJ_NULL);  // room for self in front
    size_t n;
    ks_obj_t *args;
    ks_obj_get_array(list, &n, &args);
    // Shifts the arguments up by one, which takes memmove because the ranges overlap. For "'l', 3"
    // the list is ['l', 3, null] with n = 3: two slots move to indexes 1 and 2, and self then
    // replaces the first.
    memmove(args + 1, args, (n - 1) * sizeof(ks_obj_t));
    args[0] = one_literal(self);
    for (const auto &m : methods) {
        if (strcmp(m.name, method) == 0) {
            // The fixed forms ignore n: the one-argument form drops extra arguments, and the
            // two-argument form reads args[1], so its rows must give an argument. Otherwise that
            // slot would hold self or lie past the end.
            return m.var ? m.var(n, args) : m.one ? m.one(args[0]) : m.two ? m.two(args[0], args[1]) : m.kw(n, args, nullptr);
        }
    }
    // Marks the test as failed without leaving the function, which still has to return an object.
    ADD_FAILURE() << "no method " << method;
    return ks_const_none;
}

struct method_case_t {
    const char *name;
    const char *method;
    const char *self;
    // Everything after self, separated by commas; an empty text calls the method with self alone.
    const char *args;
    const char *expected;
};

// Calls the method inside outcome, so a row that raises becomes text like the others and the loop
// goes on to the next one.
void check_methods(const method_case_t *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const method_case_t &c = cases[i];
        EXPECT_EQ(outcome([&] { return call_method(c.method, c.self, c.args); }), c.expected) << c.name;
    }
}

TEST_F(StrTest, Methods) {
    // Positions and counts are in characters. In 'hello' a start of -2 means 3, and 'lo' ends at
    // 5, so an end of 4 hides it. An empty needle matches at every boundary: two characters
    // between 2 and 4 give 3 matches. With an odd amount of padding, center puts the extra space
    // on the left for width 5 and on the right for width 6.
    static const method_case_t cases[] = {
        {"find_hit", "find", "'hello'", "'l'", "2"},
        {"find_miss", "find", "'hello'", "'z'", "-1"},
        {"find_start", "find", "'hello'", "'l', 3", "3"},
        {"find_negative_start", "find", "'hello'", "'l', -2", "3"},
        {"find_range_excludes", "find", "'hello'", "'lo', 1, 4", "-1"},
        {"find_empty", "find", "'hello'", "'', 2", "2"},
        {"find_none_bounds", "find", "'hello'", "'h', None, None", "0"},
        {"find_char_index", "find", "'héllo'", "'l'", "2"},
        {"find_start_after_end", "find", "'hello'", "'l', 4, 2", "-1"},
        {"rfind_hit", "rfind", "'hello'", "'l'", "3"},
        {"rfind_char_index", "rfind", "'éaéa'", "'a'", "3"},
        {"rfind_end", "rfind", "'hello'", "'l', 0, 3", "2"},
        {"rfind_empty", "rfind", "'abc'", "''", "3"},
        {"index_hit", "index", "'abcabc'", "'c'", "2"},
        {"rindex_hit", "rindex", "'abcabc'", "'b'", "4"},
        {"bytes_find", "find", "b'\\x00ab'", "b'b'", "2"},
        {"count_nonoverlapping", "count", "'aaaa'", "'aa'", "2"},
        {"count_empty", "count", "'abc'", "''", "4"},
        {"count_empty_utf8", "count", "'éé'", "''", "3"},
        {"count_range", "count", "'abcabc'", "'a', 1", "1"},
        {"count_range_empty", "count", "'abcabc'", "'', 2, 4", "3"},
        {"join_list", "join", "', '", "['a', 'b', 'c']", "'a, b, c'"},
        {"join_tuple", "join", "'-'", "('x',)", "'x'"},
        {"join_empty", "join", "'-'", "[]", "''"},
        {"join_string_iterable", "join", "'.'", "'abc'", "'a.b.c'"},
        {"join_bytes", "join", "b'/'", "[b'a', b'b']", "b'a/b'"},
        {"split_whitespace", "split", "'  a b\\t\\nc  '", "", "['a', 'b', 'c']"},
        {"split_none_maxsplit", "split", "'  a  b  c  '", "None, 1", "['a', 'b  c  ']"},
        {"split_maxsplit_zero", "split", "'  a  b  '", "None, 0", "['a  b  ']"},
        {"split_sep", "split", "'a,b,,c'", "','", "['a', 'b', '', 'c']"},
        {"split_sep_maxsplit", "split", "'a,b,c'", "',', 1", "['a', 'b,c']"},
        {"split_sep_edges", "split", "',a,'", "','", "['', 'a', '']"},
        {"split_long_sep", "split", "'a<>b<>'", "'<>'", "['a', 'b', '']"},
        {"split_empty_text", "split", "''", "", "[]"},
        {"split_empty_text_sep", "split", "''", "','", "['']"},
        {"split_bytes", "split", "b'a b'", "", "[b'a', b'b']"},
        {"rsplit_sep_maxsplit", "rsplit", "'a,b,c'", "',', 1", "['a,b', 'c']"},
        {"rsplit_sep", "rsplit", "'a,b,c'", "','", "['a', 'b', 'c']"},
        {"rsplit_none", "rsplit", "' a b '", "", "['a', 'b']"},
        {"splitlines_all_endings", "splitlines", "'a\\nb\\r\\nc\\rd'", "", "['a', 'b', 'c', 'd']"},
        {"splitlines_keepends", "splitlines", "'a\\nb\\r\\nc\\r'", "True", "['a\\n', 'b\\r\\n', 'c\\r']"},
        {"splitlines_trailing", "splitlines", "'a\\n\\nb\\n'", "", "['a', '', 'b']"},
        {"splitlines_empty", "splitlines", "''", "", "[]"},
        {"startswith_hit", "startswith", "'hello'", "'he'", "True"},
        {"startswith_start", "startswith", "'hello'", "'ll', 2", "True"},
        {"startswith_tuple", "startswith", "'hello'", "('x', 'h')", "True"},
        {"startswith_too_long", "startswith", "'he'", "'hello'", "False"},
        {"endswith_hit", "endswith", "'hello'", "'lo'", "True"},
        {"endswith_end", "endswith", "'hello'", "'ell', 0, 4", "True"},
        {"endswith_tuple_miss", "endswith", "'hello'", "('x', 'y')", "False"},
        {"endswith_bytes", "endswith", "b'abc'", "b'bc'", "True"},
        {"strip_default", "strip", "' \\t\\n x y \\r\\x0b\\x0c'", "", "'x y'"},
        {"strip_chars", "strip", "'xxhixx'", "'x'", "'hi'"},
        {"strip_none", "strip", "'  hi '", "None", "'hi'"},
        {"strip_all", "strip", "'    '", "", "''"},
        {"strip_utf8_chars", "strip", "'éaè'", "'èé'", "'a'"},
        {"strip_utf8_not_bytewise", "strip", "'é'", "'è'", "'é'"},
        {"lstrip", "lstrip", "'  a  '", "", "'a  '"},
        {"rstrip", "rstrip", "'  a  '", "", "'  a'"},
        {"rstrip_chars", "rstrip", "'abcccc'", "'c'", "'ab'"},
        {"bytes_strip", "strip", "b' ab '", "", "b'ab'"},
        {"replace_all", "replace", "'aaa'", "'a', 'bb'", "'bbbbbb'"},
        {"replace_count", "replace", "'aaa'", "'a', 'b', 2", "'bba'"},
        {"replace_negative_count", "replace", "'aaa'", "'a', 'b', -1", "'bbb'"},
        {"replace_zero_count", "replace", "'aaa'", "'a', 'b', 0", "'aaa'"},
        {"replace_missing", "replace", "'abc'", "'x', 'y'", "'abc'"},
        {"replace_shrink", "replace", "'a--b--c'", "'--', '-'", "'a-b-c'"},
        {"replace_empty_old", "replace", "'abc'", "'', '-'", "'-a-b-c-'"},
        {"replace_empty_old_count", "replace", "'abc'", "'', '-', 2", "'-a-bc'"},
        {"replace_empty_old_utf8", "replace", "'éè'", "'', '.'", "'.é.è.'"},
        {"replace_empty_text", "replace", "''", "'', 'x'", "'x'"},
        {"replace_bytes", "replace", "b'a.b'", "b'.', b'::'", "b'a::b'"},
        {"partition_hit", "partition", "'a=b=c'", "'='", "('a', '=', 'b=c')"},
        {"partition_miss", "partition", "'abc'", "'='", "('abc', '', '')"},
        {"rpartition_hit", "rpartition", "'a=b=c'", "'='", "('a=b', '=', 'c')"},
        {"rpartition_miss", "rpartition", "'abc'", "'='", "('', '', 'abc')"},
        {"center_odd_pad", "center", "'ab'", "5", "'  ab '"},
        {"center_even_width", "center", "'abc'", "6", "' abc  '"},
        {"center_narrow", "center", "'abc'", "2", "'abc'"},
        {"center_utf8", "center", "'é'", "3", "' é '"},
        // Case changes and classes are ASCII only, so É and é stay as they are.
        {"lower", "lower", "'AbC É'", "", "'abc É'"},
        {"upper", "upper", "'aBc é'", "", "'ABC é'"},
        {"bytes_upper", "upper", "b'ab1'", "", "b'AB1'"},
        {"isspace_yes", "isspace", "' \\t\\n'", "", "True"},
        {"isspace_empty", "isspace", "''", "", "False"},
        {"isalpha_yes", "isalpha", "'abcXYZ'", "", "True"},
        {"isalpha_digit", "isalpha", "'ab1'", "", "False"},
        {"isalpha_non_ascii", "isalpha", "'é'", "", "False"},
        {"isdigit_yes", "isdigit", "'0123'", "", "True"},
        {"isdigit_no", "isdigit", "'12a'", "", "False"},
        {"isupper_yes", "isupper", "'AB1 '", "", "True"},
        {"isupper_no_letters", "isupper", "'12'", "", "False"},
        {"islower_mixed", "islower", "'abC'", "", "False"},
        {"islower_yes", "islower", "'a1b'", "", "True"},
        {"encode", "encode", "'hé'", "", "b'h\\xc3\\xa9'"},
        {"encode_args", "encode", "'ab'", "'utf-8', 'strict'", "b'ab'"},
        {"decode", "decode", "b'h\\xc3\\xa9'", "", "'hé'"},
        {"hex", "hex", "b'\\x00\\xffab'", "", "'00ff6162'"},
        {"hex_sep", "hex", "b'ab'", "':'", "'61:62'"},
        // Only the first character of the separator is used; an empty one means none.
        {"hex_long_sep", "hex", "b'abc'", "'-+'", "'61-62-63'"},
        {"hex_empty_sep", "hex", "b'ab'", "''", "'6162'"},
        // An empty input gives the empty bytes.
        {"hex_empty", "hex", "b''", "", "b''"},
    };
    // The size comes from the array itself, so adding a row needs no other change.
    check_methods(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(StrTest, MethodErrors) {
    // One row is expected to succeed: startswith with ('a', 1) is True because the first item
    // matches and the integer after it is not looked at. With (1,) the integer comes first and
    // raises.
    static const method_case_t cases[] = {
        {"index_miss", "index", "'abc'", "'x'", "!ValueError: substring not found"},
        {"rindex_miss", "rindex", "b'abc'", "b'x'", "!ValueError: substring not found"},
        {"find_bytes_in_str", "find", "'abc'", "b'a'", "!TypeError: can't convert 'bytes' object to str implicitly"},
        {"find_str_in_bytes", "find", "b'abc'", "'a'", "!TypeError: can't convert 'str' object to bytes implicitly"},
        {"find_bad_start", "find", "'abc'", "'a', 'x'", "!TypeError: string indices must be integers, not str"},
        {"join_wrong_item", "join", "','", "['a', 1]",
         "!TypeError: join expects a list of str/bytes objects consistent with self object"},
        {"join_bytes_into_str", "join", "','", "[b'a']",
         "!TypeError: join expects a list of str/bytes objects consistent with self object"},
        {"join_not_iterable", "join", "','", "5", "!TypeError: 'int' object isn't iterable"},
        {"split_empty_sep", "split", "'a'", "''", "!ValueError: empty separator"},
        {"split_bad_sep", "split", "'a'", "1", "!TypeError: can't convert 'int' object to str implicitly"},
        {"rsplit_none_maxsplit", "rsplit", "'a b'", "None, 1", "!NotImplementedError: rsplit(None,n)"},
        {"partition_empty", "partition", "'a'", "''", "!ValueError: empty separator"},
        {"rpartition_empty", "rpartition", "b'a'", "b''", "!ValueError: empty separator"},
        {"replace_mixed", "replace", "'a'", "'a', b'b'", "!TypeError: can't convert 'bytes' object to str implicitly"},
        {"startswith_tuple_stops_at_match", "startswith", "'a'", "('a', 1)", "True"},
        {"startswith_bad_item", "startswith", "'a'", "(1,)", "!TypeError: can't convert 'int' object to str implicitly"},
        {"center_bad_width", "center", "'a'", "'x'", "!TypeError: can't convert str to int"},
        {"decode_invalid", "decode", "b'\\xff'", "", "!UnicodeError"},
    };
    check_methods(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(StrTest, MethodsReturnSelfWhenNothingChanges) {
    ks_obj_t s = str("a text with nothing to strip");
    // Nothing is cut off, so the object itself must come back; the method table would accept an
    // equal copy.
    EXPECT_EQ(ks_str_strip(1, &s), s);
    // The replacement text is valid but the searched text does not occur, so this too has to
    // return the original object.
    ks_obj_t args[3] = {s, str("zz"), str("y")};
    EXPECT_EQ(ks_str_replace(3, args), s);
}

TEST_F(StrTest, SplitlinesKeyword) {
    ks_obj_t self = str("a\nb");
    ks_map_t kw;
    ks_map_init(&kw, 2);
    // The lookup adds the missing key and returns its slot, whose value is then filled in.
    // Keywords are passed as a map here because the method table always gives a null one.
    ks_map_lookup(&kw, KS_OBJ_NEW_QSTR(KS_QSTR_keepends), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = ks_const_true;
    EXPECT_EQ(text_of(ks_str_splitlines(1, &self, &kw)), "['a\\n', 'b']");
    // The valid keyword stays in the map beside the new one, so this also checks that an unknown
    // name is refused when a known one is present.
    ks_map_lookup(&kw, KS_OBJ_NEW_QSTR(KS_QSTR_key), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = ks_const_true;
    EXPECT_EQ(outcome([&] { return ks_str_splitlines(1, &self, &kw); }),
              "!TypeError: unexpected keyword argument 'key'");
}

TEST_F(StrTest, Fromhex) {
    static const struct {
        const char *name;
        // Whitespace may stand around and between pairs but not within one: ' 61 62' gives two
        // bytes, while '6 1' fails. In '616' the last digit has no partner and fails as well.
        const char *text;
        const char *expected;
    } cases[] = {
        {"pairs", "'6162'", "b'ab'"},
        {"spaces_between_pairs", "' 61 62\\n'", "b'ab'"},
        {"upper_case", "'FF0a'", "b'\\xff\\n'"},
        {"empty", "''", "b''"},
        {"odd_digit", "'616'", "!ValueError: non-hex digit"},
        {"space_inside_pair", "'6 1'", "!ValueError: non-hex digit"},
        {"not_hex", "'zz'", "!ValueError: non-hex digit"},
    };
    for (const auto &c : cases) {
        // This is called as a class method, so the type object stands where self would be.
        EXPECT_EQ(outcome([&] { return ks_bytes_fromhex(KS_OBJ_FROM_PTR(&ks_type_bytes), one_literal(c.text)); }),
                  c.expected)
            << c.name;
    }
}

// ---- character classes and UTF-8 --------------------------------------------------------------

TEST(UnicodeTest, CharacterClasses) {
    static const struct {
        unichar c;
        // The exact set of flags is expected, so a class too many fails just like one too few: 'F'
        // is a hex digit and 'g' is not, and a tab is a space but not printable.
        uint8_t classes;
    } cases[] = {
        {' ', KS_CHAR_PRINT | KS_CHAR_SPACE},
        {'\t', KS_CHAR_SPACE},
        {'\v', KS_CHAR_SPACE},
        {'7', KS_CHAR_PRINT | KS_CHAR_DIGIT | KS_CHAR_XDIGIT},
        {'F', KS_CHAR_PRINT | KS_CHAR_ALPHA | KS_CHAR_UPPER | KS_CHAR_XDIGIT},
        {'g', KS_CHAR_PRINT | KS_CHAR_ALPHA | KS_CHAR_LOWER},
        {'~', KS_CHAR_PRINT},
        {0x7F, 0},
        {0xE9, 0},
    };
    for (const auto &c : cases) {
        // The table is indexed by ASCII codes, so anything from 128 up must be kept away from it
        // and counts as having no class.
        uint8_t got = c.c < 128 ? ks_char_class_table[c.c] : 0;
        EXPECT_EQ(got, c.classes) << c.c;
    }
    EXPECT_EQ(unichar_toupper('a'), unichar('A'));
    // Case changes leave characters beyond ASCII alone, which is why É comes back unchanged.
    EXPECT_EQ(unichar_tolower(0xC9), unichar(0xC9));
    EXPECT_EQ(unichar_xdigit_value('b'), 11u);
}

TEST(UnicodeTest, Utf8Walkers) {
    // The four characters take 1, 2, 3 and 4 bytes, ten in all, so every encoded length is walked
    // once. They start at offsets 0, 1, 3 and 6.
    const uint8_t *text = reinterpret_cast<const uint8_t *>("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    const uint8_t *end = text + 10;
    EXPECT_EQ(utf8_charlen(text, 10), 4u);
    const uint8_t *p = text;
    unichar expected[] = {'a', 0xE9, 0x20AC, 0x1F600};
    for (unichar e : expected) {
        EXPECT_EQ(utf8_get_char(p), e);
        // The length computed from the code point must match the distance that the walker moves,
        // or code that reserves space by one and writes by the other would disagree.
        EXPECT_EQ(utf8_encoded_len(e), size_t(utf8_next_char(p, end) - p));
        p = utf8_next_char(p, end);
    }
    EXPECT_EQ(p, end);
    // Going back from the end skips three continuation bytes and stops at the lead byte at offset
    // 6.
    EXPECT_EQ(utf8_prev_char(end, text), text + 6);
    // A walk never leaves the text, even over a truncated last character.
    EXPECT_EQ(utf8_next_char(text + 6, text + 8), text + 8);
}

// ---- vstr -------------------------------------------------------------------------------------

TEST_F(StrTest, VstrGrowsByTheRule) {
    vstr_t v;
    vstr_init(&v, 0);
    // A requested size of zero still gives one byte of storage.
    EXPECT_EQ(v.alloc, 1u);
    vstr_add_strn(&v, "0123456789", 10);
    // With 10 bytes needed, 10 rounds down to 8 and the capacity becomes 32.
    EXPECT_EQ(v.alloc, (10u & ~7u) + 24);  // ((len + n) rounded down to 8) + 24
    // The 30 new bytes bring the length to 40, which does not fit in 32, so the buffer grows to 40
    // + 24 = 64.
    vstr_add_len(&v, 30);
    EXPECT_EQ(v.alloc, (40u & ~7u) + 24);
    size_t before = v.alloc;
    vstr_extend(&v, 5);
    // Extending adds exactly what was asked, without rounding or spare room: 64 becomes 69.
    EXPECT_EQ(v.alloc, before + 5);
    // Sets the length by hand so that the buffer is full and the terminator has no place. The next
    // call must then grow it by a single byte, to 70.
    v.len = v.alloc;
    vstr_null_terminated_str(&v);
    EXPECT_EQ(v.alloc, before + 6);
    // The terminator sits at the index given by len and does not count as content.
    EXPECT_EQ(v.buf[v.len], 0);
}

TEST_F(StrTest, VstrFixedBufferRaisesWhenFull) {
    char buf[4];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    // Four characters fill the buffer exactly; adding text needs no room for a terminator.
    vstr_add_str(&v, "abcd");
    // A fixed buffer belongs to the caller and cannot be reallocated, so a fifth byte raises
    // instead.
    EXPECT_EQ(exception_text(raised_by([&] { vstr_add_byte(&v, 'e'); })), "RuntimeError");
    // The terminator would be that fifth byte, so asking for a C string fails on a full fixed
    // buffer too.
    EXPECT_EQ(exception_text(raised_by([&] { vstr_null_terminated_str(&v); })), "RuntimeError");
    EXPECT_EQ(memcmp(buf, "abcd", 4), 0);
}

// Growth arithmetic that would wrap is refused before anything is reallocated.
TEST_F(StrTest, VstrWrappingSizesAreMemoryErrors) {
    vstr_t v;
    vstr_init(&v, 8);
    vstr_add_str(&v, "keep");
    // Kept so that the end of the test can show that no refused request moved the buffer.
    char *buf = v.buf;
    // These sizes reach different steps of the arithmetic. With 4 bytes in use, adding SIZE_MAX
    // wraps the sum to 3. Adding SIZE_MAX - 4 gives SIZE_MAX, which wraps only when the 24 spare
    // bytes are added. Adding SIZE_MAX - 30 does not wrap at all, but asks for nearly 4 GiB, far
    // more than this heap holds.
    static const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 4, SIZE_MAX - 30};
    for (size_t n : sizes) {
        ks_obj_t exc = raised_by([&] { vstr_add_len(&v, n); });
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_MemoryError)) << n;
        // Extending adds to the capacity of 8 rather than to the length, so it needs its own
        // check: 8 + SIZE_MAX wraps to 7.
        exc = raised_by([&] { vstr_extend(&v, n); });
        EXPECT_TRUE(ks_obj_is_exact_type(exc, &ks_type_MemoryError)) << n;
    }
    EXPECT_EQ(v.buf, buf);
    // The length must be untouched as well; had it been raised before the refusal, later reads
    // would run past the text.
    EXPECT_EQ(std::string(v.buf, v.len), "keep");
    EXPECT_TRUE(ks_obj_is_exact_type(raised_by([&] { vstr_init_len(&v, SIZE_MAX); }), &ks_type_MemoryError));
}

TEST_F(StrTest, VstrEditing) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_str(&v, "ace");
    vstr_ins_byte(&v, 1, 'b');
    // The text is now "abce", and a position of 99 is taken as 4, which appends the mark.
    vstr_ins_byte(&v, 99, '!');  // clamped to the end
    // Inserting a character opens as many bytes as its encoding takes, two for é, so the text
    // after it moves by two.
    vstr_ins_char(&v, 0, 0xE9);
    EXPECT_EQ(std::string(v.buf, v.len), "\xc3\xa9" "abce!");
    // Positions and counts are in bytes, so removing é takes a count of 2.
    vstr_cut_out_bytes(&v, 0, 2);
    vstr_cut_tail_bytes(&v, 1);
    EXPECT_EQ(std::string(v.buf, v.len), "abce");
    // A count that reaches past the end is cut down to what is there: from position 2 of "abce"
    // two bytes go.
    vstr_cut_out_bytes(&v, 2, 100);
    EXPECT_EQ(std::string(v.buf, v.len), "ab");
    // Cutting more than the whole text empties it, where a plain subtraction from the length would
    // wrap around.
    vstr_cut_tail_bytes(&v, 100);
    EXPECT_EQ(v.len, 0u);
    vstr_add_char(&v, 0x1F600);
    // 0x7FF is the largest code point that fits two bytes, encoded as df bf, so one higher would
    // need three.
    vstr_add_char(&v, 0x7FF);
    EXPECT_EQ(std::string(v.buf, v.len), "\xf0\x9f\x98\x80\xdf\xbf");
    char *p = vstr_add_len(&v, 2);
    // The returned pointer marks the start of the two added bytes, behind the 4 + 2 bytes of the
    // characters above. The caller fills them in, and the length already includes them.
    EXPECT_EQ(p, v.buf + 6);
    EXPECT_EQ(v.len, 8u);
}

}  // namespace
