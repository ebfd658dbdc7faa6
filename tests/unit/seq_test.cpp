// The sequence helpers and the list's storage seen from native code: slice bounds and item
// counts at the 32-bit limits, repetition sizes and copies, byte-wise comparison, the
// list's capacity policy with its null-slot invariant, the sort's native entry point, and
// the sizes that tuples and lists refuse, JSON printing and the finalising iterator.
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/malloc.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/sequence.h"

namespace {

using namespace interp;

// Calls the interpreter's C entry points directly on hand-built objects and judges each result by
// its printed text, by its raw struct fields or by the text of the exception it raises. Most tests
// run a table of cases in one loop and put the row's name in the failure message. The helpers
// below feed those tables: they box integers, grow lists by appending, and read the list's slot
// array, which scripts cannot see. Expected numbers assume 32-bit sizes, so the products and steps
// at the edges are chosen to overflow or wrap there.
class SeqTest : public InterpTest {
protected:
    SeqTest() : InterpTest({.pystack_bytes = 4 * 1024, .runtime = true}) {}
};

// Goes through the general constructor rather than the small-int macro, because the tables pass
// values up to 2147483647, which a tagged small int may not hold.
ks_obj_t I(ks_int_t v) { return ks_obj_new_int(v); }
constexpr ks_obj_t NONE = ks_const_none;

// Every slot from len to alloc must be null: the collector must not see removed items.
void expect_clear_tail(ks_obj_t list, const char *what) {
    const ks_obj_list_t *l = KS_OBJ_TO_PTR<ks_obj_list_t>(list);
    // A fatal assertion leaves just this helper, so the loop below is not run on a header whose
    // length exceeds its capacity; the calling test carries on.
    ASSERT_LE(l->len, l->alloc) << what;
    // A full list, with len equal to alloc, has no tail and passes without a single check.
    for (size_t i = l->len; i < l->alloc; i++) {
        EXPECT_EQ(l->items[i], KS_OBJ_NULL) << what << ": slot " << i;
    }
}

size_t alloc_of(ks_obj_t list) { return KS_OBJ_TO_PTR<ks_obj_list_t>(list)->alloc; }

// Builds the list by repeated append, so its capacity follows append's growth: range_list(6) holds
// 0 to 5 in 8 slots, having outgrown the first 4.
ks_obj_t range_list(size_t n) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; i++) {
        ks_obj_list_append(list, KS_OBJ_NEW_SMALL_INT(ks_int_t(i)));
    }
    return list;
}

// ---- slice bounds --------------------------------------------------------------------------

// Bounds after ks_seq_get_fast_slice_indexes and the number of items they select, for
// bounds and steps at the edges: a huge step must select one item, not wrap past the end.
TEST_F(SeqTest, FastSliceBoundsAndCounts) {
    const ks_int_t MAX = 2147483647;
    struct {
        const char *what;
        size_t len;
        // The None marker differs from MAX, so the largest integer can still be given as a real
        // step.
        ks_int_t start, stop, step;  // 0x7FFFFFF0 stands for None
        // A forward stop is exclusive, but a backward stop is the last index taken: reversing 5
        // items gives 4 down to 0. An empty selection is therefore stop equal to start going
        // forward, and stop equal to start + 1 going backward, as in 1 and 2 for the "backward
        // empty" row.
        ks_int_t want_start, want_stop, want_step;
        // The count rounds up: start 1, stop 10, step 3 spans 9 and gives 3 items (1, 4, 7), while
        // 2147483647 items by step 2 give 2^30. Adding the step before dividing would overflow in
        // the "huge step" row.
        size_t want_count;
        // The expected return value: true in the rows whose resolved step is 1, even when nothing
        // is selected, and false for the other steps.
        bool fast;
    } cases[] = {
        {"whole", 5, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0, 0, 5, 1, 5, true},
        {"reversed", 5, 0x7FFFFFF0, 0x7FFFFFF0, -1, 4, 0, -1, 5, false},
        {"stop before start", 5, 4, 1, 0x7FFFFFF0, 4, 4, 1, 0, true},
        {"both before the front", 5, -100, -50, 0x7FFFFFF0, 0, 0, 1, 0, true},
        {"backward clamped", 5, 100, -100, -1, 4, 0, -1, 5, false},
        {"backward empty", 5, 1, 3, -1, 1, 2, -1, 0, false},
        {"empty sequence reversed", 0, 0x7FFFFFF0, 0x7FFFFFF0, -1, -1, 0, -1, 0, false},
        {"huge step", 3, 1, 0x7FFFFFF0, MAX, 1, 3, MAX, 1, false},
        {"huge negative step", 4, 0x7FFFFFF0, 0x7FFFFFF0, -MAX, 3, 0, -MAX, 1, false},
        {"step 2 over the largest length", size_t(MAX), 0x7FFFFFF0, 0x7FFFFFF0, 2, 0, MAX, 2, size_t(1) << 30, false},
        {"step 3 with a remainder", 10, 1, 0x7FFFFFF0, 3, 1, 10, 3, 3, false},
    };
    for (const auto &c : cases) {
        auto part = [](ks_int_t v) { return v == 0x7FFFFFF0 ? NONE : I(v); };
        ks_obj_t slice = ks_obj_new_slice(part(c.start), part(c.stop), part(c.step));
        ks_bound_slice_t b;
        EXPECT_EQ(ks_seq_get_fast_slice_indexes(c.len, slice, &b), c.fast) << c.what;
        EXPECT_EQ(b.start, c.want_start) << c.what;
        EXPECT_EQ(b.stop, c.want_stop) << c.what;
        EXPECT_EQ(b.step, c.want_step) << c.what;
        // Counts from the bounds just resolved, so a wrong bound above usually shows up here as
        // well.
        EXPECT_EQ(ks_seq_slice_count(&b), c.want_count) << c.what;
    }
}

TEST_F(SeqTest, ExtractSliceStaysInside) {
    // Each value is its index plus 10, so the printed list tells which indexes were read.
    ks_obj_t items[5] = {I(10), I(11), I(12), I(13), I(14)};
    struct {
        const char *what;
        // The bounds are given already resolved, with no slice object in between. From index 1 a
        // step of 2147483647 would overflow the index, so the walk has to end before taking that
        // step, not after it.
        ks_bound_slice_t bound;
        const char *want;
    } cases[] = {
        {"every other", {0, 5, 2}, "[10, 12, 14]"},
        {"backward", {4, 0, -1}, "[14, 13, 12, 11, 10]"},
        {"huge step", {1, 5, 2147483647}, "[11]"},
        {"huge backward step", {4, 0, -2147483647}, "[14]"},
        {"nothing", {3, 3, 1}, "[]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_of(ks_seq_extract_slice(items, &c.bound)), c.want) << c.what;
    }
}

TEST_F(SeqTest, SliceZeroStepAndIndicesMessages) {
    ks_bound_slice_t b;
    // The length of 3 is valid, so the zero step alone causes the error.
    EXPECT_EQ(raised_text([&] { ks_obj_slice_indices(ks_obj_new_slice(NONE, NONE, I(0)), 3, &b); }),
              "ValueError: slice step cannot be zero");
    // The low 32 bits of 2^32 are all zero. Plain truncation would turn this step into 0 and give
    // the other message, so the expected text proves that the range is checked first.
    EXPECT_EQ(raised_text([&] { ks_obj_slice_indices(ks_obj_new_slice(NONE, NONE, ks_obj_new_int_from_ll(1ll << 32)), 3, &b); }),
              "OverflowError: overflow converting long int to machine word");
}

// ---- repetition ----------------------------------------------------------------------------

TEST_F(SeqTest, MultiplyLength) {
    EXPECT_EQ(ks_seq_multiply_len(3, 5), 15u);
    // A zero factor gives 0 however large the other one is, so the overflow check must cope with
    // zero.
    EXPECT_EQ(ks_seq_multiply_len(0, 2147483647), 0u);
    EXPECT_EQ(ks_seq_multiply_len(1, 2147483647), 2147483647u);
    // The product 2^31 is one more than 2147483647, the largest length accepted above, although it
    // would still fit an unsigned 32-bit size.
    EXPECT_EQ(raised_text([] { ks_seq_multiply_len(2, size_t(1) << 30); }), "OverflowError: small int overflow");
    // This product is 2^32, which wraps to 0 in 32 bits; looking at the wrapped product alone
    // would accept it.
    EXPECT_EQ(raised_text([] { ks_seq_multiply_len(65536, 65536); }), "OverflowError: small int overflow");
}

// The doubling copy must give exactly `times` copies for every length and count.
TEST_F(SeqTest, MultiplyCopies) {
    const uint8_t src[3] = {'a', 'b', 'c'};
    // Counts 0 to 9 include powers of two and the numbers between them, so the last doubling step
    // is sometimes whole and sometimes partial.
    for (size_t len = 0; len <= 3; len++) {
        for (size_t times = 0; times <= 9; times++) {
            // The longest result is 3 x 9 = 27 bytes, which leaves room in the 32 for the marker
            // byte checked after it.
            char dest[32];
            memset(dest, '#', sizeof(dest));
            ks_seq_multiply(src, 1, len, times, dest);
            std::string want;
            for (size_t i = 0; i < times; i++) {
                want.append(reinterpret_cast<const char *>(src), len);
            }
            EXPECT_EQ(std::string(dest, len * times), want) << len << " x " << times;
            EXPECT_EQ(dest[len * times], '#') << "wrote past the end: " << len << " x " << times;
        }
    }
}

// ---- comparison --------------------------------------------------------------------------------

TEST_F(SeqTest, CompareBytesTable) {
    // The first differing byte decides, and length counts only when one text is a prefix of the
    // other: "b" is greater than "abc" although it is shorter, while "ab" is less than "abc".
    struct {
        const char *a, *b;
        ks_binary_op_t op;
        bool want;
    } cases[] = {
        {"abc", "abd", KS_BINARY_OP_LESS, true},
        {"abc", "abd", KS_BINARY_OP_MORE, false},
        {"abc", "abc", KS_BINARY_OP_EQUAL, true},
        {"abc", "abc", KS_BINARY_OP_LESS_EQUAL, true},
        {"abc", "abc", KS_BINARY_OP_MORE, false},
        {"ab", "abc", KS_BINARY_OP_LESS, true},
        {"ab", "abc", KS_BINARY_OP_EQUAL, false},
        {"abc", "ab", KS_BINARY_OP_MORE_EQUAL, true},
        {"", "", KS_BINARY_OP_MORE_EQUAL, true},
        {"", "a", KS_BINARY_OP_LESS, true},
        {"\x80", "a", KS_BINARY_OP_MORE, true},  // unsigned byte order
        {"b", "abc", KS_BINARY_OP_LESS_EQUAL, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ks_seq_cmp_bytes(c.op, reinterpret_cast<const uint8_t *>(c.a), strlen(c.a),
                                   reinterpret_cast<const uint8_t *>(c.b), strlen(c.b)),
                  c.want)
            << '"' << c.a << "\" op " << int(c.op) << " \"" << c.b << '"';
    }
}

// ---- the list's storage ------------------------------------------------------------------------

TEST_F(SeqTest, ListCapacityPolicy) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    EXPECT_EQ(alloc_of(list), 4u);
    // The first four items fill the initial slots and the fifth makes the list grow.
    for (int i = 0; i < 5; i++) {
        ks_obj_list_append(list, I(i));
    }
    EXPECT_EQ(alloc_of(list), 8u) << "append doubles";
    expect_clear_tail(list, "after appends");
    ks_obj_t more = range_list(6);
    // The list holds 5 items and gains 6, so the new capacity is 5 + 6 + 4 = 15.
    ks_binary_op(KS_BINARY_OP_INPLACE_ADD, list, more);
    EXPECT_EQ(alloc_of(list), 15u) << "extend from a list reserves exactly 4 spare slots";
    expect_clear_tail(list, "after extend");
    while (KS_OBJ_TO_PTR<ks_obj_list_t>(list)->len > 3) {
        // Index 0 removes the front item, so the 11 items 0 to 4 and 0 to 5 shrink to [3, 4, 5].
        // Capacity drops from 15 to 7 when 7 items remain, and from 7 to 3 when 3 remain.
        ks_obj_list_pop(list, 0);
        expect_clear_tail(list, "after pop");
    }
    EXPECT_EQ(alloc_of(list), 3u) << "pop halves (15, 7, 3) while less than half is used";
    // All 3 slots are in use here, so the insert has to grow the array before it shifts items; the
    // list becomes [3, 99, 4, 5].
    ks_obj_list_insert(list, I(1), I(99));
    expect_clear_tail(list, "after insert");
    // A null value asks for deletion. Removing indexes 0 to 2 leaves the single 5 and vacates
    // three slots that must be nulled.
    ks_obj_subscr(list, ks_obj_new_slice(I(0), I(3), NONE), KS_OBJ_NULL);
    expect_clear_tail(list, "after a slice delete");
    EXPECT_EQ(text_of(list), "[5]");
    ks_obj_list_clear(list);
    EXPECT_EQ(alloc_of(list), 4u);
    expect_clear_tail(list, "after clear");
}

TEST_F(SeqTest, ListInitOnTheNativeStack) {
    // The header is a local variable, and the list functions take it through a tagged pointer just
    // like a heap list.
    ks_obj_list_t header;
    // A requested length of 2 still gets the minimum of 4 slots.
    ks_obj_list_init(&header, 2);
    EXPECT_EQ(header.alloc, 4u);
    EXPECT_EQ(header.len, 2u);
    EXPECT_EQ(header.items[0], KS_OBJ_NULL);
    // Without this reset the append would land in slot 2, behind the two null slots that count as
    // items.
    ks_obj_list_set_len(KS_OBJ_FROM_PTR(&header), 0);
    ks_obj_list_append(KS_OBJ_FROM_PTR(&header), I(7));
    EXPECT_EQ(text_of(KS_OBJ_FROM_PTR(&header)), "[7]");
}

TEST_F(SeqTest, PopFromEmptyForNativeCallers) {
    EXPECT_EQ(raised_text([] { ks_obj_list_pop(ks_obj_new_list(0, nullptr), 0); }), "IndexError: pop from empty list");
}

// ---- the sort's native entry ---------------------------------------------------------------------

ks_obj_t negate(ks_obj_t x) { return I(-ks_obj_get_int(x)); }
// Wraps the native function as a one-argument callable object, the form in which the sort takes
// its key.
KS_DEFINE_CONST_FUN_OBJ_1(negate_obj, negate);

TEST_F(SeqTest, NativeSortWithKeywords) {
    ks_obj_t items[] = {I(3), I(1), I(4), I(1), I(5), I(9), I(2), I(6)};
    struct {
        const char *what;
        // Null leaves the keyword out altogether, whereas the "key None" row passes key=None; both
        // must sort by the items themselves.
        ks_obj_t key;
        ks_obj_t reverse;
        const char *want;
    } cases[] = {
        {"plain", KS_OBJ_NULL, KS_OBJ_NULL, "[1, 1, 2, 3, 4, 5, 6, 9]"},
        {"reversed", KS_OBJ_NULL, ks_const_true, "[9, 6, 5, 4, 3, 2, 1, 1]"},
        {"key", KS_OBJ_FROM_PTR(&negate_obj), KS_OBJ_NULL, "[9, 6, 5, 4, 3, 2, 1, 1]"},
        {"key reversed", KS_OBJ_FROM_PTR(&negate_obj), ks_const_true, "[1, 1, 2, 3, 4, 5, 6, 9]"},
        {"key None", NONE, ks_const_false, "[1, 1, 2, 3, 4, 5, 6, 9]"},
    };
    for (const auto &c : cases) {
        // The sort works in place, so each case starts from a new list with the items in their
        // unsorted order.
        ks_obj_t list = ks_obj_new_list(KS_ARRAY_SIZE(items), items);
        ks_obj_t kw[4];
        size_t n_kw = 0;
        if (c.key != KS_OBJ_NULL) {
            kw[2 * n_kw] = KS_OBJ_NEW_QSTR(KS_QSTR_key);
            // The index uses n_kw before it is incremented: the first pair fills kw[0] and kw[1],
            // the second kw[2] and kw[3].
            kw[2 * n_kw++ + 1] = c.key;
        }
        if (c.reverse != KS_OBJ_NULL) {
            kw[2 * n_kw] = KS_OBJ_NEW_QSTR(KS_QSTR_reverse);
            kw[2 * n_kw++ + 1] = c.reverse;
        }
        ks_map_t kw_args;
        // The map is laid over the kw array, which must therefore outlive the sort call. n_kw
        // counts pairs, not array elements.
        ks_map_init_fixed_table(&kw_args, n_kw, kw);
        EXPECT_EQ(ks_obj_list_sort(1, &list, n_kw ? &kw_args : nullptr), ks_const_none) << c.what;
        EXPECT_EQ(text_of(list), c.want) << c.what;
    }
    // The list itself is the one positional argument allowed; key and reverse must come by
    // keyword.
    ks_obj_t args[2] = {ks_obj_new_list(0, nullptr), I(1)};
    EXPECT_EQ(raised_text([&] { ks_obj_list_sort(2, args, nullptr); }), "TypeError: extra positional arguments given");
}

// ---- sizes that cannot be held ---------------------------------------------------------------------

// A slot array of 2^30 words or more would pass the 32-bit byte range: refused, not wrapped.
TEST_F(SeqTest, HugeSequencesRaiseMemoryError) {
    // At 4 bytes a slot, 2^30 slots take 2^32 bytes, which wraps to 0. Searching backwards from
    // position 0 makes rfind a prefix test, so the rest of the message is left open.
    EXPECT_EQ(raised_text([] { ks_obj_new_tuple(size_t(1) << 30, nullptr); }).rfind("MemoryError: ", 0), 0u);
    EXPECT_EQ(raised_text([] { ks_obj_new_tuple(SIZE_MAX, nullptr); }).rfind("MemoryError: ", 0), 0u);
    EXPECT_EQ(raised_text([] { ks_obj_new_list(size_t(1) << 30, nullptr); }).rfind("MemoryError: ", 0), 0u);
    ks_obj_t one = ks_obj_new_list(1, nullptr);
    // The length 1 x 2^30 is still below 2^31, so the repetition check lets it through and the
    // refusal comes from the allocation: a MemoryError, not an OverflowError.
    EXPECT_EQ(raised_text([&] { ks_binary_op(KS_BINARY_OP_MULTIPLY, one, I(1 << 30)); }).rfind("MemoryError: ", 0), 0u);
    EXPECT_EQ(text_of(one), "[(nil)]") << "the list keeps what it had";
}

TEST_F(SeqTest, TupleDelFreesOnlyPlainTuples) {
    EXPECT_EQ(ks_obj_new_tuple(0, nullptr), ks_const_empty_tuple);
    ks_obj_t items[2] = {I(1), I(2)};
    ks_obj_t t = ks_obj_new_tuple(2, items);
    EXPECT_GT(gc_nbytes(KS_OBJ_TO_PTR<void>(t)), 0u);
    ks_obj_tuple_del(t);
    // Uses the old address merely to ask the collector about the block; the tuple's contents must
    // not be read any more.
    EXPECT_EQ(gc_nbytes(KS_OBJ_TO_PTR<void>(t)), 0u);
    ks_obj_tuple_del(ks_const_empty_tuple);  // the constant is never freed
    EXPECT_EQ(text_of(ks_const_empty_tuple), "()");
}

// ---- JSON printing and the finalising iterator -------------------------------------------------

std::string json_of(ks_obj_t o, const char *item_separator) {
    std::string text;
    ks_print_ext_t ext = {{&text, append_to_string}, item_separator, ":"};
    // Only the base part is passed, so the JSON printer reaches the separators through it. A plain
    // print object must not be used with this kind, as it has no such fields behind it.
    ks_obj_print_helper(&ext.base, o, PRINT_JSON);
    return text;
}

TEST_F(SeqTest, JsonPrintUsesTheContextSeparator) {
    ks_obj_t pair[2] = {I(2), I(3)};
    ks_obj_t items[3] = {I(1), ks_obj_new_tuple(2, pair), ks_obj_new_list(0, nullptr)};
    ks_obj_t list = ks_obj_new_list(3, items);
    EXPECT_EQ(json_of(list, ","), "[1,[2,3],[]]");
    EXPECT_EQ(json_of(list, ", "), "[1, [2, 3], []]");
    // The same one-item tuple printed as a Python value would end in a comma, which JSON does not
    // allow.
    EXPECT_EQ(json_of(ks_obj_new_tuple(1, items), ","), "[1]") << "no trailing comma in JSON";
    EXPECT_EQ(raised_text([] { json_of(ks_obj_new_slice(NONE, NONE, NONE), ","); }),
              "TypeError: can't convert slice to json");
}

// Kept at file level because the finaliser is a plain function pointer and can carry no captured
// state; the test resets it before use.
int finaliser_runs;

ks_obj_t count_finaliser(ks_obj_t self) {
    finaliser_runs++;
    return ks_const_none;
}

ks_obj_t never_next(ks_obj_t self) { return KS_OBJ_STOP_ITERATION; }

// __del__ releases once, even when called again (by hand, then by the collector).
TEST_F(SeqTest, FinalisingIteratorReleasesOnce) {
    auto *it = static_cast<ks_obj_polymorph_with_finaliser_iter_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(ks_obj_polymorph_with_finaliser_iter_t),
                                            &ks_type_polymorph_iter_with_finaliser));
    // Both function pointers must be filled in before the object is iterated or finalised, since
    // those operations call through them.
    it->iternext = never_next;
    it->finaliser = count_finaliser;
    ks_obj_t obj = KS_OBJ_FROM_PTR(it);
    finaliser_runs = 0;
    EXPECT_EQ(ks_iternext(obj), KS_OBJ_STOP_ITERATION);
    ks_obj_t dest[2];
    // Looks the method up once; dest then holds what both calls below need, so they act on the
    // same object.
    ks_load_method(obj, KS_QSTR___del__, dest);
    ks_call_method_n_kw(0, 0, dest);
    ks_call_method_n_kw(0, 0, dest);
    EXPECT_EQ(finaliser_runs, 1);
    EXPECT_EQ(text_of(obj), "<iterator>");
}

}  // namespace
