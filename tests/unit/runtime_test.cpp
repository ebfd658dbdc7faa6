// The runtime's operations without the interpreter: operator dispatch and its messages,
// name lookup, calls with * and ** (including the argument array's growth), attribute
// lookup and method binding, iteration and unpacking, argument binding from a function's
// prelude, and the pending-exception handler.
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/malloc.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"

namespace {

// ---- fixture and helpers -----------------------------------------------------------------

using namespace interp;

// Calls the runtime's operations directly on objects built in C++ and compares the outcome as
// text, so that one table can hold both results and error messages. Small native types stand in
// for objects that offer only part of a protocol, which forces the slower fallback paths. Calls go
// to a native function that prints its own arguments, while argument binding is checked on
// hand-encoded function data run through `function_maker_t` and `bind`. The last tests compile
// real source and look at the namespaces, the traceback and the pending exception it leaves.
// Current globals, locals and the pending exception are runtime state, so the order of steps
// within a test matters.
class RuntimeTest : public InterpTest {
protected:
    RuntimeTest() : InterpTest({.pystack_bytes = 8 * 1024, .runtime = true}) {}
};

// The repr of what `f` returns, or the exception it raised as exception_text gives it.
template <typename F>
std::string result_of(F f) {
    // Stays null if `f` raises, so the text is taken from it only when no exception came back.
    ks_obj_t result = KS_OBJ_NULL;
    ks_obj_t exc = raised_by([&] { result = f(); });
    return exc != KS_OBJ_NULL ? exception_text(exc) : text_of(result);
}

// The value must fit the small range, -2^30 to 2^30 - 1; larger numbers have to come out of an
// operation.
ks_obj_t I(ks_int_t v) { return KS_OBJ_NEW_SMALL_INT(v); }
qstr Q(const char *text) { return qstr_from_str(text); }
ks_obj_t QW(const char *text) { return KS_OBJ_NEW_QSTR(Q(text)); }

ks_obj_t tuple_of(std::initializer_list<ks_obj_t> items) { return ks_obj_new_tuple(items.size(), items.begin()); }
ks_obj_t list_of(std::initializer_list<ks_obj_t> items) { return ks_obj_new_list(items.size(), items.begin()); }
// The size only reserves room. Pairs are stored in order, so the last of several equal keys wins.
ks_obj_t dict_of(std::initializer_list<std::pair<ks_obj_t, ks_obj_t>> items) {
    ks_obj_t d = ks_obj_new_dict(items.size());
    for (auto &kv : items) {
        ks_obj_dict_store(d, kv.first, kv.second);
    }
    return d;
}

// ---- test types ----------------------------------------------------------------------------
// A mapping that is not a dict: keys() and __getitem__ over a dict it wraps.

struct mapping_t {
    // The base has to be the first member, because an object pointer is read as a pointer to its
    // base to find the type.
    ks_obj_base_t base;
    ks_obj_t dict;
};

// Returns the wrapped dict's own keys view, so the keys come in the dict's order.
ks_obj_t mapping_keys(ks_obj_t self) {
    return ks_dict_method_keys(KS_OBJ_TO_PTR<mapping_t>(self)->dict);
}
KS_DEFINE_CONST_FUN_OBJ_1(mapping_keys_obj, mapping_keys);

ks_obj_t mapping_getitem(ks_obj_t self, ks_obj_t key) {
    return ks_obj_dict_get(KS_OBJ_TO_PTR<mapping_t>(self)->dict, key);
}
KS_DEFINE_CONST_FUN_OBJ_2(mapping_getitem_obj, mapping_getitem);

// The type has no slots for length or subscripts, so these two methods can be found only by
// attribute lookup.
const ks_rom_map_elem_t mapping_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_keys), KS_ROM_PTR(&mapping_keys_obj)},
    {KS_ROM_QSTR(KS_QSTR___getitem__), KS_ROM_PTR(&mapping_getitem_obj)},
};
KS_DEFINE_CONST_DICT(mapping_locals_dict, mapping_locals_table);
// The name is just a label, but it shows in messages: "self must be of type map, not tuple".
KS_DEFINE_CONST_OBJ_TYPE(mapping_type, KS_QSTR_map, KS_TYPE_FLAG_NONE, ks_slot::locals_dict(&mapping_locals_dict));

ks_obj_t mapping_of(ks_obj_t dict) {
    mapping_t *m = ks_obj_malloc<mapping_t>(&mapping_type);
    m->dict = dict;
    return KS_OBJ_FROM_PTR(m);
}

// An iterator without a length that appends `grow` items to `target` at every step: it
// enlarges a later * argument after the array was sized.
struct growing_iter_t {
    ks_obj_base_t base;
    // The list that grows, normally one passed as a later * argument of the same call.
    ks_obj_t target;
    // Steps left; each step returns the count after it is lowered, so 2 steps give 1 and then 0.
    ks_int_t remaining;
    ks_int_t grow;
};

ks_obj_t growing_iternext(ks_obj_t self_in) {
    growing_iter_t *self = KS_OBJ_TO_PTR<growing_iter_t>(self_in);
    // At zero the iterator ends without appending, and further calls keep ending.
    if (self->remaining == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    self->remaining--;
    // The list grows before the item is returned, so the caller already faces a longer list when
    // it stores that item. With a `grow` of 25 every step appends 100 to 124.
    for (ks_int_t i = 0; i < self->grow; i++) {
        ks_obj_list_append(self->target, I(100 + i));
    }
    return I(self->remaining);
}
// The flag says that the slot holds the step function itself, so the object serves as its own
// iterator and needs no separate one.
KS_DEFINE_CONST_OBJ_TYPE(growing_iter_type, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(growing_iternext));

ks_obj_t growing_iter(ks_obj_t target, ks_int_t steps, ks_int_t grow) {
    growing_iter_t *it = ks_obj_malloc<growing_iter_t>(&growing_iter_type);
    it->target = target;
    it->remaining = steps;
    it->grow = grow;
    return KS_OBJ_FROM_PTR(it);
}

// A sequence known only through __getitem__, raising IndexError at `len`.
struct indexed_t {
    ks_obj_base_t base;
    ks_int_t len;
};

ks_obj_t indexed_getitem(ks_obj_t self, ks_obj_t index) {
    // The index is decoded without a type check, so it must be a small integer, as iteration
    // passes it.
    ks_int_t i = KS_OBJ_SMALL_INT_VALUE(index);
    // IndexError is the end mark for iteration by index, not an error in the test. A `len` of 3
    // allows the indexes 0, 1 and 2.
    if (i >= KS_OBJ_TO_PTR<indexed_t>(self)->len) {
        ks_raise_IndexError(nullptr);
    }
    return I(i * 10);
}
KS_DEFINE_CONST_FUN_OBJ_2(indexed_getitem_obj, indexed_getitem);
const ks_rom_map_elem_t indexed_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___getitem__), KS_ROM_PTR(&indexed_getitem_obj)},
};
KS_DEFINE_CONST_DICT(indexed_locals_dict, indexed_locals_table);
// With neither an iterator slot nor `__iter__`, iteration has to fall back to `__getitem__`.
KS_DEFINE_CONST_OBJ_TYPE(indexed_type, KS_QSTR_index, KS_TYPE_FLAG_NONE, ks_slot::locals_dict(&indexed_locals_dict));

// A native function that reports how it was called: "a b c | k=v". An argument array on
// the Python stack must lie inside its allocated part: words past it were never reserved.
ks_obj_t report(size_t n_args, const ks_obj_t *args, ks_map_t *kw) {
    // Keywords follow the positional arguments as key and value, two words each: 2 positional and
    // 1 keyword arguments make 4 words.
    const uint8_t *end = reinterpret_cast<const uint8_t *>(args + n_args + 2 * kw->used);
    // Only arrays on the Python stack are checked; one held on the heap or the C stack lies
    // outside these bounds. The check belongs inside the callee, while the caller still has the
    // array reserved.
    if (end > KS_STATE_THREAD(pystack_start) && end <= KS_STATE_THREAD(pystack_end)) {
        EXPECT_LE(end, KS_STATE_THREAD(pystack_cur)) << "arguments beyond the reserved array";
    }
    std::string text;
    for (size_t i = 0; i < n_args; i++) {
        text += (i ? " " : "") + text_of(args[i]);
    }
    // The bar is always printed, so a call without positional arguments gives "|" and one with a
    // keyword alone gives "| a=1".
    text += n_args ? " |" : "|";
    for (size_t i = 0; i < kw->used; i++) {
        // The key is decoded as an interned string without a check, so this relies on the call
        // code interning every key before the function runs.
        text += " " + std::string(qstr_str(KS_OBJ_QSTR_VALUE(kw->table[i].key))) + "=" + text_of(kw->table[i].value);
    }
    return ks_obj_new_str(text.data(), text.size());
}
// Zero required positional arguments and open keywords let every combination reach `report`.
KS_DEFINE_CONST_FUN_OBJ_KW(report_obj, 0, report);
ks_obj_t REPORT() { return KS_OBJ_FROM_PTR(&report_obj); }

// ---- operators -------------------------------------------------------------------------------

TEST_F(RuntimeTest, SmallIntegerOperators) {
    struct {
        const char *name;
        ks_binary_op_t op;
        ks_int_t lhs, rhs;
        const char *expected;
    } cases[] = {
        {"floor division rounds down", KS_BINARY_OP_FLOOR_DIVIDE, 7, -2, "-4"},
        {"modulo takes the divisor's sign", KS_BINARY_OP_MODULO, 7, -2, "-1"},
        {"negative dividend modulo", KS_BINARY_OP_MODULO, -7, 2, "1"},
        {"divmod", KS_BINARY_OP_DIVMOD, 7, -2, "(-4, -1)"},
        {"division by zero", KS_BINARY_OP_FLOOR_DIVIDE, 1, 0, "ZeroDivisionError: division by zero"},
        {"modulo by zero", KS_BINARY_OP_MODULO, 1, 0, "ZeroDivisionError: division by zero"},
        {"true division by zero", KS_BINARY_OP_TRUE_DIVIDE, 1, 0, "ZeroDivisionError: division by zero"},
        {"true division", KS_BINARY_OP_TRUE_DIVIDE, 1, 4, "0.25"},
        {"left shift stays small", KS_BINARY_OP_LSHIFT, 1, 29, "536870912"},
        {"negative shift", KS_BINARY_OP_LSHIFT, 1, -1, "ValueError: negative shift count"},
        {"negative right shift", KS_BINARY_OP_RSHIFT, 1, -1, "ValueError: negative shift count"},
        {"huge right shift of -1", KS_BINARY_OP_RSHIFT, -1, 100, "-1"},
        {"huge right shift of 5", KS_BINARY_OP_RSHIFT, 5, 100, "0"},
        {"zero shifted far", KS_BINARY_OP_LSHIFT, 0, 1000, "0"},
        {"negative power is a float", KS_BINARY_OP_POWER, 2, -1, "0.5"},
        {"zero to a negative power", KS_BINARY_OP_POWER, 0, -1, "ZeroDivisionError: division by zero"},
        {"power", KS_BINARY_OP_POWER, 3, 4, "81"},
        {"power of zero", KS_BINARY_OP_POWER, 5, 0, "1"},
        {"in-place add", KS_BINARY_OP_INPLACE_ADD, 2, 3, "5"},
        {"in-place xor", KS_BINARY_OP_INPLACE_XOR, 6, 3, "5"},
        {"compare", KS_BINARY_OP_LESS_EQUAL, 3, 3, "True"},
        {"multiply", KS_BINARY_OP_MULTIPLY, -46341, 23170, "-1073720970"},
        // Results outside the small range are int objects with the exact value.
        {"most negative floor-divided by -1", KS_BINARY_OP_FLOOR_DIVIDE, KS_SMALL_INT_MIN, -1, "1073741824"},
        {"sum leaves the range", KS_BINARY_OP_ADD, KS_SMALL_INT_MAX, 1, "1073741824"},
        {"difference leaves the range", KS_BINARY_OP_SUBTRACT, KS_SMALL_INT_MIN, 1, "-1073741825"},
        {"product leaves the range", KS_BINARY_OP_MULTIPLY, 1 << 20, 1 << 20, "1099511627776"},
        {"shift leaves the range", KS_BINARY_OP_LSHIFT, 1, 30, "1073741824"},
        {"shift beyond 64 bits", KS_BINARY_OP_LSHIFT, 3, 70, "3541774862152233910272"},
        {"power leaves the range", KS_BINARY_OP_POWER, 2, 30, "1073741824"},
        {"power beyond 64 bits", KS_BINARY_OP_POWER, 3, 41, "36472996377170786403"},
    };
    for (const auto &c : cases) {
        // The call sits in a lambda so that an exception becomes text and the remaining rows still
        // run.
        EXPECT_EQ(result_of([&] { return ks_binary_op(c.op, I(c.lhs), I(c.rhs)); }), c.expected) << c.name;
    }
}

TEST_F(RuntimeTest, UnaryOperators) {
    struct {
        const char *name;
        ks_unary_op_t op;
        // Null stands for an empty list, which the loop makes for the row.
        ks_obj_t arg;
        const char *expected;
    } cases[] = {
        {"invert", KS_UNARY_OP_INVERT, I(5), "-6"},
        {"not", KS_UNARY_OP_NOT, I(0), "True"},
        {"bool of zero", KS_UNARY_OP_BOOL, I(0), "False"},
        {"hash of an int", KS_UNARY_OP_HASH, I(-7), "-7"},
        {"abs", KS_UNARY_OP_ABS, I(-7), "7"},
        {"negate a list", KS_UNARY_OP_NEGATIVE, KS_OBJ_NULL, "TypeError: unsupported type for __neg__: 'list'"},
        {"hash a list", KS_UNARY_OP_HASH, KS_OBJ_NULL, "TypeError: unsupported type for __hash__: 'list'"},
        {"len of an int", KS_UNARY_OP_LEN, I(3), "TypeError: unsupported type for __len__: 'int'"},
    };
    for (auto c : cases) {
        ks_obj_t arg = c.arg == KS_OBJ_NULL ? list_of({}) : c.arg;
        EXPECT_EQ(result_of([&] { return ks_unary_op(c.op, arg); }), c.expected) << c.name;
    }
    // Regression: abs() of the most negative small integer wrapped; its negation and
    // absolute value are int objects.
    for (ks_unary_op_t op : {KS_UNARY_OP_NEGATIVE, KS_UNARY_OP_ABS}) {
        // The minimum is -2^30 and the maximum 2^30 - 1, so the negated value is one too large for
        // a small integer.
        ks_obj_t result = ks_unary_op(op, I(KS_SMALL_INT_MIN));
        EXPECT_TRUE(ks_obj_is_exact_type(result, &ks_type_int));
        EXPECT_EQ(text_of(result), "1073741824");
    }
    // A str object hashes like the interned string with the same text.
    ks_obj_t s = ks_obj_new_str_copy(&ks_type_str, reinterpret_cast<const uint8_t *>("abc"), 3);
    // Both forms are equal as dict keys, so different hashes would make a lookup miss an entry
    // stored under the other form.
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, s), ks_unary_op(KS_UNARY_OP_HASH, QW("abc")));
    // The conversion queries answer null instead of raising.
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_INT_MAYBE, list_of({})), KS_OBJ_NULL);
}

TEST_F(RuntimeTest, BinaryOperatorFallbacksAndMessages) {
    // Shared by several rows; the `is` row needs the very same object on both sides.
    ks_obj_t l = list_of({I(1), I(2), I(3)});
    struct {
        const char *name;
        ks_binary_op_t op;
        // For `in` the item is on the left and the container on the right; for an exception match
        // the exception is on the left.
        ks_obj_t lhs, rhs;
        const char *expected;
    } cases[] = {
        {"list plus tuple", KS_BINARY_OP_ADD, list_of({}), tuple_of({I(1)}),
         "TypeError: unsupported types for __add__: 'list', 'tuple'"},
        {"in-place form names the plain method", KS_BINARY_OP_INPLACE_SUBTRACT, I(1), QW("a"),
         "TypeError: unsupported types for __sub__: 'int', 'str'"},
        {"comparisons are not reflected", KS_BINARY_OP_LESS, I(1), QW("a"),
         "TypeError: unsupported types for __lt__: 'int', 'str'"},
        {"in falls back to iteration", KS_BINARY_OP_IN, I(3), l, "True"},
        {"in finds nothing", KS_BINARY_OP_IN, I(4), l, "False"},
        {"not in", KS_BINARY_OP_NOT_IN, I(4), l, "True"},
        {"int and float", KS_BINARY_OP_ADD, I(1), ks_obj_new_float(0.5f), "1.5"},
        // Regression: the converted integer was boxed, which dropped its low mantissa bits.
        {"int converted for a float exactly", KS_BINARY_OP_MORE, I(16777219), ks_obj_new_float(16777216.0f), "True"},
        {"bool counts as int", KS_BINARY_OP_ADD, ks_const_true, ks_const_true, "2"},
        {"bool on the right is reflected", KS_BINARY_OP_SUBTRACT, I(3), ks_const_true, "2"},
        {"is", KS_BINARY_OP_IS, l, l, "True"},
        {"exception match, class", KS_BINARY_OP_EXCEPTION_MATCH, ks_obj_new_exception(&ks_type_KeyError),
         KS_OBJ_FROM_PTR(&ks_type_LookupError), "True"},
        {"exception match, tuple", KS_BINARY_OP_EXCEPTION_MATCH, ks_obj_new_exception(&ks_type_KeyError),
         tuple_of({KS_OBJ_FROM_PTR(&ks_type_ValueError), KS_OBJ_FROM_PTR(&ks_type_KeyError)}), "True"},
        {"exception match, no match", KS_BINARY_OP_EXCEPTION_MATCH, ks_obj_new_exception(&ks_type_KeyError),
         KS_OBJ_FROM_PTR(&ks_type_ValueError), "False"},
    };
    // In the exact conversion row, 16777219 is 2^24 + 3. Single floats are 2 apart there, so it
    // rounds to 16777220 and is still greater than 16777216. Losing the lowest mantissa bits would
    // bring it down to 16777216 and turn the answer to False.
    for (auto c : cases) {
        EXPECT_EQ(result_of([&] { return ks_binary_op(c.op, c.lhs, c.rhs); }), c.expected) << c.name;
    }
    // A right side that is neither an exception class nor a tuple of them raises TypeError instead
    // of answering False.
    ks_obj_t exc = raised_by([&] { ks_binary_op(KS_BINARY_OP_EXCEPTION_MATCH, I(1), I(2)); });
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_TypeError));
}

// ---- names -------------------------------------------------------------------------------------

TEST_F(RuntimeTest, NameLookup) {
    // At this point locals and globals are the same namespace, so both lookups find the one stored
    // value.
    ks_store_global(Q("x"), I(5));
    EXPECT_EQ(ks_load_global(Q("x")), I(5));
    EXPECT_EQ(ks_load_name(Q("x")), I(5));
    // A name the module lacks comes from the builtins.
    EXPECT_EQ(ks_obj_get_type(ks_load_global(Q("len"))), &ks_type_fun_builtin_1);
    // Locals that differ from the globals are searched first.
    ks_obj_t locals = dict_of({{QW("x"), I(6)}});
    // Only the locals are switched. The global lookup must still give 5, which shows that it
    // passes the locals by.
    ks_locals_set(KS_OBJ_TO_PTR<ks_obj_dict_t>(locals));
    EXPECT_EQ(ks_load_name(Q("x")), I(6));
    EXPECT_EQ(ks_load_global(Q("x")), I(5));
    // Reading a missing global raises NameError, whereas deleting one passes on the dict's
    // KeyError.
    EXPECT_EQ(raised_text([] { ks_load_global(Q("nowhere")); }), "NameError: name 'nowhere' isn't defined");
    EXPECT_EQ(raised_text([] { ks_delete_global(Q("nowhere")); }), "KeyError: nowhere");
    // __build_class__ comes from the builtins, unless a module overrides it.
    EXPECT_EQ(ks_load_build_class(), ks_load_global(Q("__build_class__")));
}

// ---- calls -------------------------------------------------------------------------------------

// Calls `report` through the variadic call with `pos` (star bitmap `stars`) and `kw`.
std::string var_call(std::vector<ks_obj_t> pos, ks_uint_t stars, std::vector<ks_obj_t> kw, bool with_self = false) {
    // The array is laid out as the call expects it: the function, self if there is one, the
    // positional arguments, the keyword pairs and last the star bitmap.
    std::vector<ks_obj_t> args = {REPORT()};
    if (with_self) {
        args.push_back(QW("self"));
    }
    args.insert(args.end(), pos.begin(), pos.end());
    args.insert(args.end(), kw.begin(), kw.end());
    // Bit i marks positional argument i as a * argument, so 1 marks the first, 2 the second and 3
    // both. Self is not counted in the bits.
    args.push_back(I(ks_int_t(stars)));
    ks_obj_t result = KS_OBJ_NULL;
    ks_obj_t exc = raised_by([&] {
        // The low 8 bits hold the number of positional arguments and the bits above them the
        // number of keyword pairs. One positional argument and one pair make 0x101. Self is left
        // out of the count and announced by the first parameter.
        result = ks_call_method_n_kw_var(with_self, pos.size() | (kw.size() / 2) << 8, args.data());
    });
    // `report` returns a string, so it is printed as plain text; as a repr it would gain a second
    // pair of quotes. Inside it the arguments are reprs, hence 'self' in quotes.
    return exc != KS_OBJ_NULL ? exception_text(exc) : text_of(result, PRINT_STR);
}

TEST_F(RuntimeTest, CallsWithStarArguments) {
    ks_obj_t three = tuple_of({I(1), I(2), I(3)});
    // Only the first argument is expanded; the 4 after it keeps its place behind the expanded
    // items.
    EXPECT_EQ(var_call({three, I(4)}, 1, {}), "1 2 3 4 |");
    EXPECT_EQ(var_call({I(0), list_of({I(1), I(2)})}, 2, {}), "0 1 2 |");
    EXPECT_EQ(var_call({I(0)}, 0, {QW("a"), I(1)}, true), "'self' 0 | a=1");
    // A null key marks its value as a ** mapping to be expanded. The pair still counts as one
    // keyword in the call.
    EXPECT_EQ(var_call({three}, 1, {KS_OBJ_NULL, dict_of({{QW("a"), I(1)}, {QW("b"), I(2)}})}), "1 2 3 | a=1 b=2");
    // A ** mapping that is not a dict: keys() and __getitem__.
    ks_obj_t mapping = mapping_of(dict_of({{QW("k"), I(7)}}));
    // The ordinary keyword after the mapping must survive the expansion, and the order of the call
    // is kept.
    EXPECT_EQ(var_call({}, 0, {KS_OBJ_NULL, mapping, QW("z"), I(0)}), "| k=7 z=0");
    // Keys that are str objects are interned; anything else is refused.
    ks_obj_t str_key = ks_obj_new_str_copy(&ks_type_str, reinterpret_cast<const uint8_t *>("s"), 1);
    EXPECT_EQ(var_call({}, 0, {KS_OBJ_NULL, dict_of({{str_key, I(1)}})}), "| s=1");
    EXPECT_EQ(var_call({}, 0, {KS_OBJ_NULL, dict_of({{I(1), I(2)}})}),
              "TypeError: can't convert 'int' object to str implicitly");
    // A * argument that is not iterable.
    EXPECT_EQ(var_call({I(5)}, 1, {}), "TypeError: 'int' object isn't iterable");
}

// Regression: the argument array was sized from the estimate and filled without checking
// its room, so an iterable without a length, a grown later * list or a mapping that is not
// a dict wrote past its end.
TEST_F(RuntimeTest, StarArgumentArrayGrowsBeyondItsEstimate) {
    // 300 items from an iterator without a length.
    ks_obj_t big = ks_obj_new_list(0, nullptr);
    // Built alongside the list, so the result is compared item by item and not merely by length.
    std::string expected;
    for (int i = 0; i < 300; i++) {
        ks_obj_list_append(big, I(i));
        expected += (i ? " " : "") + std::to_string(i);
    }
    // An iterator is passed and not the list itself, because a list would reveal its length and
    // the array would be large enough from the start.
    EXPECT_EQ(var_call({ks_getiter(big, nullptr)}, 1, {}), expected + " |");
    // The first * argument appends 50 items to the second one while it is iterated.
    ks_obj_t later = ks_obj_new_list(0, nullptr);
    // The second list is still empty when the call begins. Expanding the first argument takes 2
    // steps of 25 items, so the second then supplies 50 arguments nobody could count beforehand.
    std::string got = var_call({growing_iter(later, 2, 25), later}, 3, {});
    // The growing iterator's own two values come first, then 100 to 124 twice from the list it
    // filled.
    expected = "1 0";
    for (int step = 0; step < 2; step++) {
        for (int i = 0; i < 25; i++) {
            expected += " " + std::to_string(100 + i);
        }
    }
    EXPECT_EQ(got, expected + " |");
    // Many keywords from a mapping that is not a dict (estimated as one pair).
    ks_obj_t d = ks_obj_new_dict(0);
    for (int i = 0; i < 40; i++) {
        ks_obj_dict_store(d, QW(("k" + std::to_string(i)).c_str()), I(i));
    }
    // One pair in the call turns into 40 keywords, which take 80 words, next to one positional
    // argument.
    got = var_call({I(1)}, 0, {KS_OBJ_NULL, mapping_of(d)});
    // Counting the '=' signs checks that no keyword was lost; neither names nor values are
    // compared here.
    EXPECT_EQ(std::count(got.begin(), got.end(), '='), 40) << got;
}

TEST_F(RuntimeTest, CallingNonCallablesAndBuiltinArity) {
    EXPECT_EQ(raised_text([] { ks_call_function_0(I(1)); }), "TypeError: 'int' object isn't callable");
    ks_obj_t len = ks_load_global(Q("len"));
    EXPECT_EQ(raised_text([&] { ks_call_function_0(len); }),
              "TypeError: function takes 1 positional arguments but 0 were given");
    // One positional argument, then the name and value of a keyword, in the layout that a call
    // with counts 1 and 1 reads.
    ks_obj_t kw[3] = {list_of({}), QW("x"), I(1)};
    EXPECT_EQ(raised_text([&] { ks_call_function_n_kw(len, 1, 1, kw); }),
              "TypeError: function doesn't take keyword arguments");
    ks_obj_t getattr = ks_load_global(Q("getattr"));
    // `getattr` needs two arguments and takes at most three, so one and four arguments fall just
    // outside either limit and give different messages.
    EXPECT_EQ(raised_text([&] { ks_call_function_1(getattr, I(1)); }),
              "TypeError: function missing 1 required positional arguments");
    ks_obj_t four[4] = {I(1), QW("real"), I(0), I(0)};
    EXPECT_EQ(raised_text([&] { ks_call_function_n_kw(getattr, 4, 0, four); }),
              "TypeError: function expected at most 3 arguments, got 4");
    // type(x) and raising a class.
    EXPECT_EQ(ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_type), I(1)), KS_OBJ_FROM_PTR(&ks_type_int));
    // A class is turned into an instance here, as `raise ValueError` does.
    ks_obj_t exc = ks_make_raise_obj(KS_OBJ_FROM_PTR(&ks_type_ValueError));
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_ValueError);
    // For something that can't be raised, the TypeError is returned and not thrown, so no
    // `raised_by` is needed.
    EXPECT_EQ(exception_text(ks_make_raise_obj(I(3))), "TypeError: exceptions must derive from BaseException");
}

// ---- attributes ----------------------------------------------------------------------------------

TEST_F(RuntimeTest, AttributeLookupAndBinding) {
    ks_obj_t m = mapping_of(dict_of({{QW("a"), I(1)}}));
    ks_obj_t dest[2];
    // Method lookup gives the plain function and self in two slots, so a call can go ahead without
    // creating a bound method.
    ks_load_method(m, KS_QSTR_keys, dest);
    EXPECT_EQ(dest[0], KS_OBJ_FROM_PTR(&mapping_keys_obj));
    EXPECT_EQ(dest[1], m);
    // As a value it is a bound method that calls with self first; equal bound methods
    // hash alike.
    ks_obj_t bound = ks_load_attr(m, KS_QSTR___getitem__);
    EXPECT_EQ(ks_obj_get_type(bound), &ks_type_bound_meth);
    EXPECT_EQ(ks_call_function_1(bound, QW("a")), I(1));
    // A second lookup may create a new object, so equality and hash have to depend on the function
    // and self, not on the address.
    ks_obj_t again = ks_load_attr(m, KS_QSTR___getitem__);
    EXPECT_TRUE(ks_obj_equal(bound, again));
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, bound), ks_unary_op(KS_UNARY_OP_HASH, again));
    // On the type itself a native method checks its first argument.
    ks_obj_t checked = ks_load_attr(KS_OBJ_FROM_PTR(&mapping_type), KS_QSTR___getitem__);
    // `mapping_getitem` casts self without looking at its type. The wrapper compares the type
    // first, so a tuple as self ends in a TypeError and never reaches the cast.
    EXPECT_EQ(ks_obj_get_type(checked), &ks_type_checked_fun);
    EXPECT_EQ(ks_call_function_2(checked, m, QW("a")), I(1));
    EXPECT_EQ(raised_text([&] { ks_call_function_2(checked, tuple_of({}), QW("a")); }),
              "TypeError: self must be of type map, not tuple");
    EXPECT_EQ(ks_load_attr(I(1), KS_QSTR___class__), KS_OBJ_FROM_PTR(&ks_type_int));
    // The message differs for an instance and for a type: "'int' object" here, "type object 'int'"
    // in the next check.
    EXPECT_EQ(raised_text([] { ks_load_attr(I(1), Q("nope")); }),
              "AttributeError: 'int' object has no attribute 'nope'");
    EXPECT_EQ(raised_text([] { ks_load_attr(KS_OBJ_FROM_PTR(&ks_type_int), Q("nope")); }),
              "AttributeError: type object 'int' has no attribute 'nope'");
    EXPECT_EQ(raised_text([] { ks_store_attr(I(1), Q("x"), I(2)); }),
              "AttributeError: can't set attribute 'x'");
    // The protected form reports a missing attribute by a null first slot, so it can be called
    // without `raised_by`.
    ks_load_method_protected(I(1), Q("nope"), dest, false);
    EXPECT_EQ(dest[0], KS_OBJ_NULL);
}

// ---- iteration and unpacking ----------------------------------------------------------------------

TEST_F(RuntimeTest, IterationProtocol) {
    indexed_t *seq = ks_obj_malloc<indexed_t>(&indexed_type);
    seq->len = 3;
    // Room for the iterator itself, so that none is needed from the heap; it must outlive every
    // use of `it`.
    ks_obj_iter_buf_t buf;
    ks_obj_t it = ks_getiter(KS_OBJ_FROM_PTR(seq), &buf);
    std::string got;
    // Indexes 0, 1 and 2 give 0, 10 and 20. Index 3 raises IndexError, which has to come back as
    // the end mark and not as an exception.
    for (ks_obj_t x; (x = ks_iternext(it)) != KS_OBJ_STOP_ITERATION;) {
        got += text_of(x) + " ";
    }
    EXPECT_EQ(got, "0 10 20 ");
    EXPECT_EQ(raised_text([] { ks_getiter(I(1), nullptr); }), "TypeError: 'int' object isn't iterable");
    EXPECT_EQ(raised_text([] { ks_iternext(I(1)); }), "TypeError: 'int' object isn't an iterator");
    // __next__ of an iterator is the built-in next bound to it; at the end StopIteration.
    ks_obj_t list_it = ks_getiter(list_of({I(9)}), nullptr);
    ks_obj_t next = ks_load_attr(list_it, KS_QSTR___next__);
    EXPECT_EQ(ks_call_function_0(next), I(9));
    // In C++ the end is a special return value, but a Python-level `next` has to raise, so the
    // same exhausted iterator now gives StopIteration.
    EXPECT_TRUE(ks_obj_exception_match(raised_by([&] { ks_call_function_0(next); }), &ks_type_StopIteration));
}

TEST_F(RuntimeTest, Unpacking) {
    struct {
        const char *name;
        ks_obj_t seq;
        // The number of targets; the rows use 2, which leaves room in the array of 4.
        size_t n;
        const char *expected;  // items from the top of the stack down
    } cases[] = {
        {"tuple", tuple_of({I(1), I(2)}), 2, "1 2"},
        {"iterable", ks_getiter(list_of({I(1), I(2)}), nullptr), 2, "1 2"},
        {"too few", list_of({I(1)}), 2, "ValueError: need more than 1 values to unpack"},
        {"too many", tuple_of({I(1), I(2), I(3)}), 2, "ValueError: too many values to unpack (expected 2)"},
        {"too few from an iterator", ks_getiter(list_of({I(1)}), nullptr), 2,
         "ValueError: need more than 1 values to unpack"},
        {"too many from an iterator", ks_getiter(tuple_of({I(1), I(2), I(3)}), nullptr), 2,
         "ValueError: too many values to unpack (expected 2)"},
    };
    for (auto c : cases) {
        ks_obj_t items[4];
        ks_obj_t exc = raised_by([&] { ks_unpack_sequence(c.seq, c.n, items); });
        std::string got;
        // Unpacking stores the first value at the highest index, as the stack wants it. For (1,
        // 2), items[1] is 1 and items[0] is 2, so counting down prints "1 2". After an exception
        // the array is not read.
        for (size_t i = c.n; exc == KS_OBJ_NULL && i-- > 0;) {
            got += text_of(items[i]) + (i ? " " : "");
        }
        EXPECT_EQ(exc != KS_OBJ_NULL ? exception_text(exc) : got, c.expected) << c.name;
    }
    // a, *b, c = seq for a tuple and for an iterator.
    for (ks_obj_t seq : {tuple_of({I(1), I(2), I(3), I(4)}), ks_getiter(list_of({I(1), I(2), I(3), I(4)}), nullptr)}) {
        ks_obj_t items[3];
        // The low byte counts the targets before the starred one and the next byte those after it,
        // so `1 | 1 << 8` means one on each side. From four items, 1 goes to the top slot, [2, 3]
        // to the middle and 4 to the lowest.
        ks_unpack_ex(seq, 1 | 1 << 8, items);
        EXPECT_EQ(text_of(items[2]) + " " + text_of(items[1]) + " " + text_of(items[0]), "1 [2, 3] 4");
    }
    ks_obj_t items[3];
    // Two plain targets need two values. The starred one may be empty, but a single item is still
    // too few.
    EXPECT_EQ(raised_text([&] { ks_unpack_ex(list_of({I(1)}), 1 | 1 << 8, items); }),
              "ValueError: need more than 1 values to unpack");
}

// ---- argument binding ----------------------------------------------------------------------------

// A function's shape as the compiler would describe it in the prelude.
struct shape_t {
    // Positional parameters, keyword-only parameters and positional defaults. The * and **
    // parameters are not counted; they show only in the flags.
    size_t n_pos, n_kwonly, n_def;
    uint8_t flags;
    std::vector<const char *> names;  // the parameters in slot order
    std::vector<uint8_t> cells;       // slots to wrap in cells
};

struct function_maker_t {
    // Entry 0 is a filler, so the names start at index 1.
    std::vector<uint16_t> qstrs = {0};
    // The function gets the address of this context and of the byte data below, so the maker has
    // to live as long as the function is used.
    ks_module_context_t context = {};
    std::vector<uint8_t> data;

    // Adds an entry on each call, even for a name already there, and returns its index. The table
    // may move while it grows, so its address is taken only after the last name is in.
    size_t index_of(const char *name) {
        qstrs.push_back(uint16_t(qstr_from_str(name)));
        return qstrs.size() - 1;
    }

    // The function data: signature, size, code info (name, parameter names, no lines), cells.
    ks_obj_t make(const shape_t &s, ks_obj_t def_pos, ks_obj_t def_kw) {
        // The code info is encoded first because the header before it must state its size.
        std::vector<uint8_t> info;
        uint8_t buf[KS_BC_UINT_MAX_BYTES];
        info.insert(info.end(), buf, buf + ks_bc_encode_uint(buf, index_of("f")));
        for (const char *name : s.names) {
            info.insert(info.end(), buf, buf + ks_bc_encode_uint(buf, index_of(name)));
        }
        // 16 state slots and no exception slots: `bind` allocates its code state with the same two
        // numbers.
        ks_bc_signature_t sig = {16, 0, s.flags, s.n_pos, s.n_kwonly, s.n_def};
        uint8_t head[KS_BC_SIGNATURE_MAX_BYTES + KS_BC_SIZE_MAX_BYTES];
        size_t n = ks_bc_encode_signature(head, &sig);
        n += ks_bc_encode_size(head + n, info.size(), s.cells.size());
        // Replaces the data of an earlier function, so each maker serves one function at a time.
        data.assign(head, head + n);
        data.insert(data.end(), info.begin(), info.end());
        data.insert(data.end(), s.cells.begin(), s.cells.end());
        data.push_back(0x51);  // LOAD_CONST_NONE: where ip must point
        context.module.globals = ks_globals_get();
        // All names have been added by now, so the table won't move any more.
        context.constants.qstr_table = qstrs.data();
        // Positional defaults as a tuple and keyword defaults as a dict; null means that there are
        // none.
        ks_obj_t def_args[2] = {def_pos, def_kw};
        return ks_obj_new_fun_bc(def_args, data.data(), &context, nullptr);
    }
};

// Binds the call; the parameters' values in slot order as "a=1 b=2", or the error.
std::string bind(ks_obj_t fun, const shape_t &s, std::vector<ks_obj_t> args, size_t n_kw) {
    // The block is sized by hand because no call sets it up. Its 16 slots must match the
    // signature's state size, or binding would write past the end.
    ks_code_state_t *cs = static_cast<ks_code_state_t *>(m_malloc(ks_code_state_bytes(16, 0)));
    cs->fun_bc = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun);
    cs->n_state = 16;
    // `args` holds n_kw name and value pairs at its end, so the positional count is the size less
    // two per keyword.
    ks_obj_t exc = raised_by([&] { ks_setup_code_state(cs, args.size() - 2 * n_kw, n_kw, args.data()); });
    if (exc != KS_OBJ_NULL) {
        return exception_text(exc);
    }
    std::string text;
    // Named parameters take the first slots, then one slot for * and one for **, each only if its
    // flag is set.
    size_t n_slots = s.n_pos + s.n_kwonly + ((s.flags & KS_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                     ((s.flags & KS_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    for (size_t i = 0; i < n_slots; i++) {
        // Locals are fetched by slot number, so the printed order is that of the slots and not
        // that of the call.
        ks_obj_t v = *ks_code_state_local(cs, i);
        bool is_cell = ks_obj_is_exact_type(v, &ks_type_cell);
        // `names` has no entry for the * and ** slots, so both are printed as "*": the tuple first
        // and the dict after it.
        text += (i ? " " : "") + std::string(i < s.names.size() ? s.names[i] : "*") + "=" +
                (is_cell ? "cell:" + text_of(ks_obj_cell_get(v)) : text_of(v));
    }
    // An empty value stack has its pointer one below the first slot.
    EXPECT_EQ(cs->sp, &cs->state[0] - 1);
    // The marker opcode shows that decoding skipped exactly the signature, the code info and the
    // cell list.
    EXPECT_EQ(*cs->ip, 0x51);
    return text;
}

TEST_F(RuntimeTest, ArgumentBinding) {
    const uint8_t VA = KS_SCOPE_FLAG_VARARGS, VK = KS_SCOPE_FLAG_VARKEYWORDS, DK = KS_SCOPE_FLAG_DEFKWARGS;
    // def f(a, b)
    shape_t ab = {2, 0, 0, 0, {"a", "b"}, {}};
    // def f(a, b=2, *c, d, e=5, **g)
    shape_t full = {2, 2, 1, uint8_t(VA | VK | DK), {"a", "b", "d", "e"}, {}};
    // def f(*, k)
    shape_t kwonly = {0, 1, 0, 0, {"k"}, {}};
    // def f(a, *r) with a captured
    shape_t star = {1, 0, 0, VA, {"a"}, {0}};
    struct {
        const char *name;
        const shape_t *shape;
        // The number of names here decides how many of the last `args` are keyword values.
        std::vector<const char *> kw_names;  // the last ones of args are keyword values
        std::vector<ks_obj_t> args;
        const char *expected;
    } cases[] = {
        {"positional", &ab, {}, {I(1), I(2)}, "a=1 b=2"},
        {"too many", &ab, {}, {I(1), I(2), I(3)},
         "TypeError: function takes 2 positional arguments but 3 were given"},
        {"too few", &ab, {}, {}, "TypeError: function takes 2 positional arguments but 0 were given"},
        {"keyword only for b", &ab, {"b"}, {I(1)}, "TypeError: function missing required positional argument #0"},
        {"a twice", &ab, {"a"}, {I(1), I(2)}, "TypeError: function got multiple values for argument 'a'"},
        {"unknown keyword", &ab, {"c"}, {I(1), I(2), I(3)}, "TypeError: unexpected keyword argument 'c'"},
        {"by keyword", &ab, {"b", "a"}, {I(1), I(2)}, "a=2 b=1"},
        {"defaults and keyword-only", &full, {"d"}, {I(1), I(4)}, "a=1 b=2 d=4 e=5 *=() *={}"},
        {"surplus to *c, rest to **g", &full, {"d", "z"}, {I(1), I(2), I(3), I(4), I(9)},
         "a=1 b=2 d=4 e=5 *=(3,) *={'z': 9}"},
        {"keyword-only missing", &full, {}, {I(1)}, "TypeError: function missing required keyword argument 'd'"},
        {"keyword-only without defaults", &kwonly, {}, {}, "TypeError: function missing keyword-only argument"},
        {"captured parameter in a cell, surplus in *r", &star, {}, {I(1), I(2)}, "a=cell:1 *=(2,)"},
    };
    for (const auto &c : cases) {
        // A fresh maker for each row, alive until the binding is done, because the function points
        // into it.
        function_maker_t maker;
        // Only the `full` shape has defaults: b=2 in the tuple and e=5 in the dict.
        ks_obj_t fun = maker.make(*c.shape, c.shape == &full ? tuple_of({I(2)}) : KS_OBJ_NULL,
                                  c.shape == &full ? dict_of({{QW("e"), I(5)}}) : KS_OBJ_NULL);
        // Splits off the keyword values: with names d and z and the values 1, 2, 3, 4, 9, the
        // positional arguments are 1, 2, 3.
        std::vector<ks_obj_t> args(c.args.begin(), c.args.end() - c.kw_names.size());
        for (size_t i = 0; i < c.kw_names.size(); i++) {
            args.push_back(QW(c.kw_names[i]));
            // With five values and two names the index starts at 3, so d is paired with 4 and z
            // with 9, giving the layout 1, 2, 3, d, 4, z, 9.
            args.push_back(c.args[c.args.size() - c.kw_names.size() + i]);
        }
        EXPECT_EQ(bind(fun, *c.shape, args, c.kw_names.size()), c.expected) << c.name;
    }
}

// ---- compile and run ----------------------------------------------------------------------------

TEST_F(RuntimeTest, ParseCompileExecuteRunsInTheGivenNamespaces) {
    // Kept to compare after each run, since a run switches the current namespaces and has to
    // switch them back.
    ks_obj_dict_t *caller = ks_globals_get();
    ks_obj_t globals = ks_obj_new_dict(0);
    ks_obj_dict_t *g = KS_OBJ_TO_PTR<ks_obj_dict_t>(globals);
    // One dict serves as globals and locals, as in a module, so `f` finds x there and y becomes 3
    // * 2.
    ks_parse_compile_execute(lexer_for("x = 1 + 2\ndef f(): return x * 2\ny = f()\n"), KS_PARSE_FILE_INPUT, g, g);
    EXPECT_EQ(ks_obj_dict_get(globals, QW("x")), I(3));
    EXPECT_EQ(ks_obj_dict_get(globals, QW("y")), I(6));
    EXPECT_EQ(ks_globals_get(), caller);
    EXPECT_EQ(ks_locals_get(), caller);
    // An exception on the way out still restores the caller's namespaces.
    ks_obj_t exc = raised_by([&] { ks_parse_compile_execute(lexer_for("z = 1\n1 // 0\n"), KS_PARSE_FILE_INPUT, g, g); });
    EXPECT_EQ(exception_text(exc), "ZeroDivisionError: division by zero");
    // The first statement ran before the failing one, and its effect stays.
    EXPECT_EQ(ks_obj_dict_get(globals, QW("z")), I(1));
    EXPECT_EQ(ks_globals_get(), caller);
    // This source fails while it is compiled, before any of it runs, so the namespaces must be
    // right on that path too.
    exc = raised_by([&] { ks_parse_compile_execute(lexer_for("x = (\n"), KS_PARSE_FILE_INPUT, g, g); });
    EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_SyntaxError));
    EXPECT_EQ(ks_globals_get(), caller);
    // Without globals the module function comes back uncalled.
    ks_obj_t fun = ks_parse_compile_execute(lexer_for("w = 5\n"), KS_PARSE_FILE_INPUT, nullptr, nullptr);
    EXPECT_EQ(ks_obj_get_type(fun), &ks_type_fun_bc);
    EXPECT_EQ(ks_obj_dict_len(KS_OBJ_FROM_PTR(caller)), 1u);  // only __name__
    // Calling the function later runs the module body in the namespace that was current when it
    // was compiled, so w appears in the caller's dict only now.
    ks_call_function_0(fun);
    EXPECT_EQ(ks_obj_dict_get(KS_OBJ_FROM_PTR(caller), QW("w")), I(5));
}

// Regression: close() throws one shared GeneratorExit; while it propagates it carries a
// traceback from the heap, which a collection freed when the instance was not scanned.
TEST_F(RuntimeTest, GeneratorExitKeepsItsTracebackThroughCollections) {
    ks_obj_t globals = ks_obj_new_dict(0);
    ks_obj_dict_t *g = KS_OBJ_TO_PTR<ks_obj_dict_t>(globals);
    ks_parse_compile_execute(lexer_for("def count(n):\n"
                                       "    i = 0\n"
                                       "    while i < n:\n"
                                       "        yield i\n"
                                       "        i += 1\n"
                                       "def gen():\n"
                                       "    try:\n"
                                       "        yield 1\n"
                                       "    finally:\n"
                                       "        for i in count(4000):\n"
                                       "            junk = [i, i, i, i]\n"
                                       "g = gen()\n"
                                       "next(g)\n"
                                       "g.close()\n"),
                             KS_PARSE_FILE_INPUT, g, g);
    // One more collection after the exception is done; the traceback must outlast this too.
    gc_collect();
    size_t n;
    size_t *entries;
    ks_obj_exception_get_traceback(KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_generator_exit_obj)), &n, &entries);
    // A traceback entry is three values: file, line and block name. Three therefore means one
    // entry, and the assertion stops the test before missing ones are read.
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(qstr_str(entries[0]), "<string>");
    EXPECT_EQ(entries[1], 8u);
    EXPECT_STREQ(qstr_str(entries[2]), "gen");
}

// ---- pending exceptions ---------------------------------------------------------------------------

TEST_F(RuntimeTest, PendingKeyboardInterrupt) {
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);  // nothing pending: nothing raised
    // Only schedules the interrupt; nothing is raised until pending work is handled.
    ks_sched_keyboard_interrupt();
    EXPECT_TRUE(ks_exception_pending());
    // Running callbacks alone must leave the interrupt pending, for code that can't let an
    // exception through at that point.
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_ONLY);
    EXPECT_TRUE(ks_exception_pending());
    ks_obj_t exc = raised_by([] { ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); });
    // The scheduled interrupt is the runtime's one shared instance, so the check compares identity
    // and not just the type.
    EXPECT_EQ(exc, KS_STATE_VM(ks_kbd_exception));
    // Raising also clears the mark; otherwise the same interrupt would be raised again at the next
    // check.
    EXPECT_FALSE(ks_exception_pending());
    ks_sched_keyboard_interrupt();
    // This mode drops the interrupt without raising it, so the call stands outside `raised_by`.
    ks_handle_pending_internal(KS_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    EXPECT_FALSE(ks_exception_pending());
}

}  // namespace
