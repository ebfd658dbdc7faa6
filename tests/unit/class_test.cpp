// The parts of the class layer that scripts cannot reach yet or that native code uses
// directly: named-tuple types (made by namedtuple and as constants in flash), attribute
// tuples, finalisers of instances whose class defines __del__, and the native-base casts
// that bindings call.
//
// Each Python case is a module body run in the main module's globals, which are a root
// of the collector, with `namedtuple` put there as the collections module would give it;
// the case leaves its answer in the global `result`.
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/objdict.h"
#include "py/objnamedtuple.h"
#include "py/objtype.h"

namespace {

using namespace interp;

// Gives the address of the dict inside the VM state, not a copy, so what a test stores through it
// is what the next run_module sees as its globals.
ks_obj_dict_t *globals() { return &KS_STATE_VM(dict_main); }

class ClassTest : public InterpTest {
protected:
    // Fields left out of the designated initialiser keep the defaults of the fixture's options;
    // name here just what these tests need changed.
    ClassTest() : InterpTest({.heap_bytes = 128 * 1024, .pystack_bytes = 8 * 1024, .runtime = true}) {}
    void SetUp() override {
        // The base set-up has to come first: interning the name and storing into the globals both
        // work on interpreter state that it prepares.
        InterpTest::SetUp();
        ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("namedtuple")),
                          KS_OBJ_FROM_PTR(&ks_collections_namedtuple_obj));
    }
};

struct python_case_t {
    const char *name;
    const char *src;
    // Either the repr of `result`, hence the inner quotes in "'D'"-like answers, or "Type:
    // message" when the body raises. One string covers both outcomes.
    const char *expected;
};

// ---- named tuples -----------------------------------------------------------------------------

const python_case_t namedtuple_cases[] = {
    {"positional", "P = namedtuple('P', 'x y')\nresult = P(1, 2)", "P(x=1, y=2)"},
    {"keywords in any order", "P = namedtuple('P', 'x y')\nresult = P(y=2, x='a')", "P(x='a', y=2)"},
    {"fields from a list", "P = namedtuple('P', ['a', 'b', 'c'])\nresult = P(1, 2, c=3)", "P(a=1, b=2, c=3)"},
    {"fields from a tuple", "P = namedtuple('P', ('one',))\nresult = P(1)", "P(one=1)"},
    {"white space between fields", "P = namedtuple('P', '  x \\n y\\t')\nresult = P(1, 2).y", "2"},
    {"no fields", "P = namedtuple('P', '')\nresult = (P(), len(P()))", "(P(), 0)"},
    {"attributes", "P = namedtuple('P', 'x y')\np = P(3, 4)\nresult = (p.x, p.y)", "(3, 4)"},
    {"a tuple", "P = namedtuple('P', 'x y')\np = P(3, 4)\nresult = (p[1], p[-2], len(p), isinstance(p, tuple))",
     "(4, 3, 2, True)"},
    {"iteration and unpacking", "P = namedtuple('P', 'x y')\na, b = P(5, 6)\nresult = ([v for v in P(7, 8)], a, b)",
     "([7, 8], 5, 6)"},
    {"its type", "P = namedtuple('Point', 'x y')\nresult = (type(P(1, 2)).__name__, issubclass(P, tuple))",
     "('Point', True)"},
    {"a class deriving from it",
     "P = namedtuple('P', 'x y')\nclass Q(P):\n    def total(self):\n        return self.x + self.y\n"
     "q = Q(1, y=2)\nresult = (q.total(), q[0], len(q), isinstance(q, P))",
     "(3, 1, 2, True)"},
    {"too few arguments", "P = namedtuple('P', 'x y')\nP(1)",
     "TypeError: function takes 2 positional arguments but 1 were given"},
    {"too many arguments", "P = namedtuple('P', 'x y')\nP(1, 2, z=3)",
     "TypeError: function takes 2 positional arguments but 3 were given"},
    {"unknown keyword", "P = namedtuple('P', 'x y')\nP(1, z=2)", "TypeError: unexpected keyword argument 'z'"},
    {"keyword repeating a positional", "P = namedtuple('P', 'x y')\nP(1, x=2)",
     "TypeError: function got multiple values for argument 'x'"},
    {"store refused", "P = namedtuple('P', 'x y')\nP(1, 2).x = 5", "AttributeError: can't set attribute"},
    {"delete refused", "P = namedtuple('P', 'x y')\ndel P(1, 2).x", "AttributeError: can't set attribute"},
    {"missing field", "P = namedtuple('P', 'x y')\nP(1, 2).z", "AttributeError: 'P' object has no attribute 'z'"},
    {"fields neither str nor sequence", "namedtuple('P', 5)", "TypeError: object 'int' isn't a tuple or list"},
    {"a field that is not a str", "namedtuple('P', ['x', 1])", "TypeError: can't convert 'int' object to str implicitly"},
};

// Each row becomes a test with its own fixture, so a `P` or `result` left by one case is not there
// for the next.
class NamedTupleTest : public ClassTest, public ::testing::WithParamInterface<python_case_t> {};

TEST_P(NamedTupleTest, Runs) { EXPECT_EQ(run_module(GetParam().src), GetParam().expected); }

// gtest accepts just letters, digits and underscores in a parameter name and wants no duplicates,
// so the row names, which contain spaces, go through case_name and must stay distinct after it.
INSTANTIATE_TEST_SUITE_P(Cases, NamedTupleTest, ::testing::ValuesIn(namedtuple_cases), case_name<python_case_t>);

// A named-tuple type in flash, as the time module's struct_time is.
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(span_type, KS_QSTR_range, 3, KS_QSTR_start, KS_QSTR_stop, KS_QSTR_step);

TEST_F(ClassTest, ConstantNamedTupleTypeBehavesAsMadeOne) {
    // The global is called Span but the type carries the qstr `range`, which is why the repr below
    // starts with "range(": printing uses the type's own name, not the variable it was reached by.
    ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("Span")),
                      KS_OBJ_FROM_PTR(ks_namedtuple_as_type(&span_type)));
    // 1 and 9 fill start and stop by position and step=2 fills the third field, so s.stop is 9 and
    // s[2] is 2. The constant type has to mix positional and keyword arguments as a made one does.
    EXPECT_EQ(run_module("s = Span(1, 9, step=2)\nresult = (s, s.stop, s[2], len(s), isinstance(s, tuple))"),
              "(range(start=1, stop=9, step=2), 9, 2, 3, True)");
    // Same wording as the "too few arguments" case above, with this type's field count of 3.
    EXPECT_EQ(run_module("Span(1, 2)"), "TypeError: function takes 3 positional arguments but 2 were given");
}

// ---- attribute tuples --------------------------------------------------------------------------

const qstr span_fields[] = {KS_QSTR_start, KS_QSTR_stop};

TEST_F(ClassTest, AttributeTupleReadsByNameAndIndex) {
    ks_obj_t items[] = {KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NEW_QSTR(KS_QSTR_end)};
    // Binding the tuple to a global makes it visible to the scripts and also keeps it reachable
    // for the collector over the five runs below.
    ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("rec")),
                      ks_obj_new_attrtuple(span_fields, 2, items));
    // No type name stands before the parenthesis, unlike a named tuple's repr.
    EXPECT_EQ(run_module("result = rec"), "(start=1, stop='end')");
    // The type is named 'tuple' and yet is not a subclass of tuple, so isinstance answers False.
    // Code that tells the two apart must compare types, not names.
    EXPECT_EQ(run_module("result = (rec.start, rec[1], len(rec), type(rec).__name__, isinstance(rec, tuple))"),
              "(1, 'end', 2, 'tuple', False)");
    EXPECT_EQ(run_module("a, b = rec\nresult = (a, b)"), "(1, 'end')");
    // This message names the attribute, where the named tuple's refusal is the bare "can't set
    // attribute".
    EXPECT_EQ(run_module("rec.start = 2"), "AttributeError: can't set attribute 'start'");
    EXPECT_EQ(run_module("rec.other"), "AttributeError: 'tuple' object has no attribute 'other'");
}

// ---- finalisers ---------------------------------------------------------------------------------

TEST_F(ClassTest, DelRunsWhenAnInstanceIsCollected) {
#if defined(QLN_GC_COLLECT_EVERY_ALLOC)
    // With a collection at every allocation the loop's dropped instances would be finalised while
    // the loop still runs, and `result` would not be 0.
    GTEST_SKIP() << "counts the finalisers run before the first collection";
#endif
    // Only the registers are scanned here (no native stack bounds are set), so every
    // instance that no global holds is garbage after the run.
    EXPECT_EQ(run_module("class D:\n"
                  "    def __del__(self):\n"
                  "        global deleted\n"
                  "        deleted += 1\n"
                  "deleted = 0\n"
                  "kept = D()\n"
                  "for i in range(8):\n"
                  "    D()\n"
                  "result = deleted"),
              "0");
    // Nothing was finalised during the run, so this one collection accounts for the whole count
    // read next: eight instances dropped by the loop, and `kept` still held by a global.
    gc_collect();
    ks_int_t deleted = KS_OBJ_SMALL_INT_VALUE(main_global("deleted"));
    EXPECT_GE(deleted, 7);  // a register may still hold the last one
    EXPECT_LE(deleted, 8);  // never the one a global holds
}

TEST_F(ClassTest, DelThatRaisesIsSwallowed) {
    EXPECT_EQ(run_module("class Bad:\n"
                  "    def __del__(self):\n"
                  "        raise ValueError('in __del__')\n"
                  "for i in range(4):\n"
                  "    Bad()\n"
                  "result = 'made'"),
              "'made'");
    // The finalisers run inside this native call, and the test sets up no nlr_push around it, so
    // each ValueError has to be absorbed within the collection for the next line to be reached.
    gc_collect();
    EXPECT_EQ(run_module("result = 'still running'"), "'still running'");
}

// ---- native bases, as bindings see them ------------------------------------------------------------

TEST_F(ClassTest, CastToNativeBaseFindsTheNativeObject) {
    // E reaches dict through D, so the cast has to look past the direct base. a=1 puts one entry
    // in the native dict, which the length check below relies on.
    ASSERT_EQ(run_module("class D(dict):\n    pass\nclass E(D):\n    pass\ne = E(a=1)\nplain = {}\nresult = 0"), "0");
    ks_obj_t e = main_global("e");
    ks_obj_t native = ks_obj_cast_to_native_base(e, &ks_type_dict);
    // An assertion, not an expectation, because the length call on the next line needs a real
    // dict.
    ASSERT_TRUE(ks_obj_is_exact_type(native, &ks_type_dict));
    EXPECT_EQ(ks_obj_dict_len(native), 1u);
    // An object that already is a native dict comes back as itself, with no wrapper to take off.
    EXPECT_EQ(ks_obj_cast_to_native_base(main_global("plain"), &ks_type_dict), main_global("plain"));
    // A base that does not fit gives null instead of an exception, so a caller must test the
    // result. The small int below takes the same path.
    EXPECT_EQ(ks_obj_cast_to_native_base(e, &ks_type_tuple), KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_cast_to_native_base(KS_OBJ_NEW_SMALL_INT(1), &ks_type_dict), KS_OBJ_NULL);
    // Asks the class instead of an instance: the answer is the native type at the root, dict, not
    // the intermediate D.
    EXPECT_EQ(ks_obj_class_native_base(ks_obj_get_type(e)), &ks_type_dict);
}

TEST_F(ClassTest, NativeObjectNotMadeYetIsRefused) {
    // The instance escapes from __init__ before super().__init__() ran.
    ASSERT_EQ(run_module("class D(dict):\n"
                  "    def __init__(self):\n"
                  "        global early\n"
                  "        early = self\n"
                  "        raise ValueError\n"
                  "try:\n"
                  "    D()\n"
                  "except ValueError:\n"
                  "    pass\n"
                  "result = 0"),
              "0");
    ks_obj_t early = main_global("early");
    nlr_buf_t nlr;
    // nlr_push returns 0 when the buffer is set up; a raise further down comes back here a second
    // time with a nonzero result and the exception in nlr.ret_val.
    if (nlr_push(&nlr) == 0) {
        ks_obj_cast_to_native_base(early, &ks_type_dict);
        // Must precede FAIL(), which returns from the function: otherwise the handler chain would
        // keep pointing at a buffer in a dead stack frame.
        nlr_pop();
        FAIL() << "the placeholder was handed out";
    } else {
        EXPECT_EQ(exception_text(ks_obj_t(nlr.ret_val)),
                  "NotImplementedError: Call super().__init__() before accessing native object.");
    }
    // The same refusal has to hold when a script subscripts the instance, not just when a binding
    // casts it.
    EXPECT_EQ(run_module("early['k'] = 1"),
              "NotImplementedError: Call super().__init__() before accessing native object.");
    // Looking up the class does not need the native dict, so it works even on the half-built
    // instance.
    EXPECT_EQ(run_module("result = early.__class__.__name__"), "'D'");
}

}  // namespace
