// The parts of the class layer that scripts cannot reach yet or that native code uses
// directly: named-tuple types (made by namedtuple and as constants in flash), attribute
// tuples, finalisers of instances whose class defines __del__, and the native-base casts
// that bindings call.
//
// Each Python case is a module body run in the main module's globals, which are a root
// of the collector, with `namedtuple` put there as the collections module would give it;
// the case leaves its answer in the global `result`.
#include <ctype.h>
#include <gtest/gtest.h>

#include <string>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objnamedtuple.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"

namespace {

alignas(16) uint8_t class_heap[128 * 1024];
alignas(8) uint8_t class_pystack[8 * 1024];

void append_text(void *data, const char *str, size_t len) { static_cast<std::string *>(data)->append(str, len); }

std::string repr_of(ks_obj_t o) {
    std::string text;
    ks_print_t print = {&text, append_text};
    ks_obj_print_helper(&print, o, PRINT_REPR);
    return text;
}

// "Type: message" for an exception.
std::string exception_text(ks_obj_t exc) {
    std::string text = qstr_str(ks_obj_get_type(exc)->name);
    ks_print_t print = {&text, append_text};
    text += ": ";
    ks_obj_print_helper(&print, exc, PRINT_STR);
    return text;
}

ks_obj_dict_t *globals() { return &KS_STATE_VM(dict_main); }

ks_obj_t global(const char *name) {
    ks_map_elem_t *elem =
        ks_map_lookup(&globals()->map, KS_OBJ_NEW_QSTR(qstr_from_str(name)), KS_MAP_LOOKUP);
    return elem ? elem->value : KS_OBJ_NULL;
}

// Runs `src`; the repr of `result`, or the exception that escaped.
std::string run(const std::string &src) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, globals(), globals());
        nlr_pop();
        return repr_of(global("result"));
    }
    return exception_text(ks_obj_t(nlr.ret_val));
}

class ClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        gc_init(class_heap, class_heap + sizeof(class_heap));
        ks_pystack_init(class_pystack, class_pystack + sizeof(class_pystack));
        ks_init();
        ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("namedtuple")),
                          KS_OBJ_FROM_PTR(&ks_collections_namedtuple_obj));
    }
    void TearDown() override {
        EXPECT_EQ(ks_pystack_usage(), 0u);
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
        gc_deinit();
    }
};

struct python_case_t {
    const char *name;
    const char *src;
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

class NamedTupleTest : public ClassTest, public ::testing::WithParamInterface<python_case_t> {};

TEST_P(NamedTupleTest, Runs) { EXPECT_EQ(run(GetParam().src), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, NamedTupleTest, ::testing::ValuesIn(namedtuple_cases),
                         [](const ::testing::TestParamInfo<python_case_t> &param) {
                             std::string name = param.param.name;
                             for (char &c : name) {
                                 c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A named-tuple type in flash, as the time module's struct_time is.
KS_DEFINE_CONST_NAMEDTUPLE_TYPE(span_type, KS_QSTR_range, 3, KS_QSTR_start, KS_QSTR_stop, KS_QSTR_step);

TEST_F(ClassTest, ConstantNamedTupleTypeBehavesAsMadeOne) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("Span")),
                      KS_OBJ_FROM_PTR(ks_namedtuple_as_type(&span_type)));
    EXPECT_EQ(run("s = Span(1, 9, step=2)\nresult = (s, s.stop, s[2], len(s), isinstance(s, tuple))"),
              "(range(start=1, stop=9, step=2), 9, 2, 3, True)");
    EXPECT_EQ(run("Span(1, 2)"), "TypeError: function takes 3 positional arguments but 2 were given");
}

// ---- attribute tuples --------------------------------------------------------------------------

const qstr span_fields[] = {KS_QSTR_start, KS_QSTR_stop};

TEST_F(ClassTest, AttributeTupleReadsByNameAndIndex) {
    ks_obj_t items[] = {KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NEW_QSTR(KS_QSTR_end)};
    ks_obj_dict_store(KS_OBJ_FROM_PTR(globals()), KS_OBJ_NEW_QSTR(qstr_from_str("rec")),
                      ks_obj_new_attrtuple(span_fields, 2, items));
    EXPECT_EQ(run("result = rec"), "(start=1, stop='end')");
    EXPECT_EQ(run("result = (rec.start, rec[1], len(rec), type(rec).__name__, isinstance(rec, tuple))"),
              "(1, 'end', 2, 'tuple', False)");
    EXPECT_EQ(run("a, b = rec\nresult = (a, b)"), "(1, 'end')");
    EXPECT_EQ(run("rec.start = 2"), "AttributeError: can't set attribute 'start'");
    EXPECT_EQ(run("rec.other"), "AttributeError: 'tuple' object has no attribute 'other'");
}

// ---- finalisers ---------------------------------------------------------------------------------

TEST_F(ClassTest, DelRunsWhenAnInstanceIsCollected) {
    // Only the registers are scanned here (no native stack bounds are set), so every
    // instance that no global holds is garbage after the run.
    EXPECT_EQ(run("class D:\n"
                  "    def __del__(self):\n"
                  "        global deleted\n"
                  "        deleted += 1\n"
                  "deleted = 0\n"
                  "kept = D()\n"
                  "for i in range(8):\n"
                  "    D()\n"
                  "result = deleted"),
              "0");
    gc_collect();
    ks_int_t deleted = KS_OBJ_SMALL_INT_VALUE(global("deleted"));
    EXPECT_GE(deleted, 7);  // a register may still hold the last one
    EXPECT_LE(deleted, 8);  // never the one a global holds
}

TEST_F(ClassTest, DelThatRaisesIsSwallowed) {
    EXPECT_EQ(run("class Bad:\n"
                  "    def __del__(self):\n"
                  "        raise ValueError('in __del__')\n"
                  "for i in range(4):\n"
                  "    Bad()\n"
                  "result = 'made'"),
              "'made'");
    gc_collect();
    EXPECT_EQ(run("result = 'still running'"), "'still running'");
}

// ---- native bases, as bindings see them ------------------------------------------------------------

TEST_F(ClassTest, CastToNativeBaseFindsTheNativeObject) {
    ASSERT_EQ(run("class D(dict):\n    pass\nclass E(D):\n    pass\ne = E(a=1)\nplain = {}\nresult = 0"), "0");
    ks_obj_t e = global("e");
    ks_obj_t native = ks_obj_cast_to_native_base(e, &ks_type_dict);
    ASSERT_TRUE(ks_obj_is_exact_type(native, &ks_type_dict));
    EXPECT_EQ(ks_obj_dict_len(native), 1u);
    EXPECT_EQ(ks_obj_cast_to_native_base(global("plain"), &ks_type_dict), global("plain"));
    EXPECT_EQ(ks_obj_cast_to_native_base(e, &ks_type_tuple), KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_cast_to_native_base(KS_OBJ_NEW_SMALL_INT(1), &ks_type_dict), KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_class_native_base(ks_obj_get_type(e)), &ks_type_dict);
}

TEST_F(ClassTest, NativeObjectNotMadeYetIsRefused) {
    // The instance escapes from __init__ before super().__init__() ran.
    ASSERT_EQ(run("class D(dict):\n"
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
    ks_obj_t early = global("early");
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_cast_to_native_base(early, &ks_type_dict);
        nlr_pop();
        FAIL() << "the placeholder was handed out";
    } else {
        EXPECT_EQ(exception_text(ks_obj_t(nlr.ret_val)),
                  "NotImplementedError: Call super().__init__() before accessing native object.");
    }
    EXPECT_EQ(run("early['k'] = 1"), "NotImplementedError: Call super().__init__() before accessing native object.");
    EXPECT_EQ(run("result = early.__class__.__name__"), "'D'");
}

}  // namespace
