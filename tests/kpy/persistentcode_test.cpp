// Precompiled module files in memory: every constant type survives saving and loading bit
// for bit, a module's raw-code tree comes back byte for byte with its generator and async
// flags, and every malformed file (bad header, cut short at any byte, unknown entry type,
// absurd sizes, nesting without end) ends in a clear exception with the reader closed.
#include <string.h>

#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

using interp::exception_text;
using interp::raised_by;
using interp::text_of;

// The whole runtime on a large heap; the stack limit is near the board's main stack, so that
// nesting meets the stack check before the heap runs out.
class KpyTest : public interp::InterpTest {
protected:
    KpyTest() : InterpTest({.heap_bytes = 1024 * 1024, .pystack_bytes = 16 * 1024, .runtime = true,
                            .stack_limit = 64 * 1024}) {}
};

// ---- helpers ----------------------------------------------------------------------------------

// The module compiled from `source`, as the cross-compiler sees it.
ks_compiled_module_t compile_module(const char *source) {
    qstr name = qstr_from_str("m.py");
    ks_lexer_t *lex = ks_lexer_new_from_str_len(name, source, strlen(source), 0);
    ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
    ks_obj_fun_bc_t *fun = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(ks_compile(&tree, name, false));
    // ks_compile returns a function object, but ks_raw_code_save needs a raw code, so the
    // function's bytecode is wrapped in a new one. Nested functions come along through
    // child_table.
    ks_raw_code_t *rc = ks_emit_glue_new_raw_code();
    ks_emit_glue_assign_bytecode(rc, fun->bytecode, fun->child_table, 0);
    return {const_cast<ks_module_context_t *>(fun->context), rc};
}

std::string save(const ks_compiled_module_t &cm) {
    vstr_t out;
    ks_print_t print;
    vstr_init_print(&out, 64, &print);
    ks_raw_code_save(&cm, &print);
    return std::string(out.buf, out.len);
}

// A memory reader that counts how often it is closed.
struct counting_reader_t {
    // The loader gets an outer reader whose data points to this struct. Each call is passed on
    // with inner's own data, so the real reader does the work while closes counts from outside.
    ks_reader_t inner;
    int closes;
};

uint32_t counting_readbyte(void *data) {
    ks_reader_t *inner = &static_cast<counting_reader_t *>(data)->inner;
    return inner->readbyte(inner->data);
}

void counting_close(void *data) {
    counting_reader_t *r = static_cast<counting_reader_t *>(data);
    r->inner.close(r->inner.data);
    r->closes++;
}

struct loaded_t {
    ks_obj_t exc;  // null when the file loaded
    int closes;
    ks_compiled_module_t cm;
};

// Runs the loader under raised_by, so an exception becomes a value and the close count can still
// be read. The memory reader works on the buffer of bytes, which must last for the whole call.
loaded_t load(const std::string &bytes) {
    counting_reader_t state;
    ks_reader_new_mem(&state.inner, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0);
    state.closes = 0;
    ks_reader_t reader = {&state, counting_readbyte, counting_close};
    ks_module_context_t *context = m_new<ks_module_context_t>(1);
    // The loaded module gets the current globals, so when it runs, its names land where global()
    // looks for them.
    context->module.globals = ks_globals_get();
    loaded_t result = {KS_OBJ_NULL, 0, {context, nullptr}};
    result.exc = raised_by([&] { ks_raw_code_load(&reader, &result.cm); });
    result.closes = state.closes;
    return result;
}

// Gives the exception's text, or an empty string when the file loaded, so a case that expects ""
// expects success. The reader must be closed exactly once on both paths.
std::string load_error(const std::string &bytes) {
    loaded_t r = load(bytes);
    EXPECT_EQ(r.closes, 1) << "the reader is closed once";
    return r.exc == KS_OBJ_NULL ? "" : exception_text(r.exc);
}

// Magic, version, a feature byte and the number of small-int bits (0x1f is 31). HeaderIsChecked
// changes one of these bytes per case.
const std::string HEADER("Q\x06\x03\x1f", 4);
// A root raw code without children: 5 bytes of function data (n_state 2, one byte of code
// info naming qstr 0) whose code is `return None`.
const std::string MODULE_CODE("\x28\x08\x02\x00\x51\x63", 6);

// ---- constants ---------------------------------------------------------------------------------

// Each constant as the table holds it, made from a Python literal where one exists.
ks_obj_t make_constant(const char *literal) {
    ks_obj_t o = KS_OBJ_NULL;
    // The literal is compiled as an expression and called, so entries such as 2 ** 100 or
    // float('nan') are built by the runtime itself. If that fails, o stays null and the
    // expectation names the literal.
    ks_obj_t exc = raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_string_gt_, literal, strlen(literal), 0);
        ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_EVAL_INPUT);
        o = ks_call_function_0(ks_compile(&tree, KS_QSTR__lt_string_gt_, false));
    });
    EXPECT_EQ(exc, KS_OBJ_NULL) << literal;
    return o;
}

TEST_F(KpyTest, EveryConstantTypeRoundTripsExactly) {
    const char *literals[] = {
        "None", "False", "True", "...",
        "'key'", "'a text too long to be interned by the parser'", "'h\\xe9llo w\\xf6rld, long enough'",
        "b'\\x00\\xff\\x00'", "b''",
        "0", "-1", "1073741823", "-1073741824", "1073741824", "2 ** 100", "-(2 ** 100)",
        "0.0", "-0.0", "1.5e-3", "1 / 3", "3.4028235e38", "1e-45", "float('inf')", "-float('inf')", "float('nan')",
        "2.5j", "1 - 2j", "complex(-0.0, 0)", "complex(float('inf'), -1.25)",
        "()", "(1, (2.5, b''), ('x', None, (True, ...)), 2 ** 70)",
    };
    constexpr size_t n = sizeof(literals) / sizeof(literals[0]);
    // A module whose constant table has n entries, then filled with the constants under test.
    std::string source = "x = [";
    // The placeholders are the distinct floats 0.5, 1.5, 2.5 and so on. No two are equal, so none
    // can share an entry, and the table has a place for each constant under test. The count read
    // back from the file confirms it.
    for (size_t i = 0; i < n; i++) {
        source += std::to_string(i) + ".5, ";
    }
    source += "]\n";
    ks_compiled_module_t cm = compile_module(source.c_str());
    ks_obj_t *table = const_cast<ks_obj_t *>(cm.context->constants.obj_table);
    for (size_t i = 0; i < n; i++) {
        table[i] = make_constant(literals[i]);
    }
    std::string bytes = save(cm);
    // Two variable-length counts follow the header. Decoding moves the pointer, so the first call
    // serves only to step over the qstr count.
    const uint8_t *counts = reinterpret_cast<const uint8_t *>(bytes.data()) + HEADER.size();
    ks_bc_decode_uint(&counts);  // n_qstr
    ASSERT_EQ(ks_bc_decode_uint(&counts), n) << "one table entry per constant under test";
    loaded_t r = load(bytes);
    ASSERT_EQ(r.exc, KS_OBJ_NULL) << exception_text(r.exc);
    const ks_obj_t *loaded = r.cm.context->constants.obj_table;
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(ks_obj_get_type(loaded[i]), ks_obj_get_type(table[i])) << literals[i];
        // Equal text can hide a lost bit, since printing may round, so floats and complex numbers
        // are compared by their bits as well.
        EXPECT_EQ(text_of(loaded[i]), text_of(table[i])) << literals[i];
        if (ks_obj_is_float(table[i])) {
            // Comparing object words lets a NaN match itself and tells -0.0 from 0.0; a numeric ==
            // would do neither.
            EXPECT_EQ(loaded[i], table[i]) << "a boxed float is its bits: " << literals[i];
        } else if (ks_obj_is_exact_type(table[i], &ks_type_complex)) {
            ks_float_t parts[2], loaded_parts[2];
            ks_obj_get_complex(table[i], &parts[0], &parts[1]);
            ks_obj_get_complex(loaded[i], &loaded_parts[0], &loaded_parts[1]);
            EXPECT_EQ(memcmp(parts, loaded_parts, sizeof(parts)), 0) << literals[i];
        }
    }
    for (size_t i = 0; i < n; i++) {
        if (strcmp(literals[i], "b''") == 0) {
            // Checks identity, not contents: a fresh empty bytes object would pass the loop above
            // and fail here. The b'' inside the tuple literal is not looked at.
            EXPECT_EQ(loaded[i], ks_const_empty_bytes) << "b'' is the shared empty bytes object";
        }
    }
    EXPECT_EQ(save(r.cm), bytes) << "saving what was loaded gives the same file";
}

// ---- code ------------------------------------------------------------------------------------------

const char *const rich_module =
    "import sys\n"
    "def f(a, b=2, *args, c, d=4, **kw):\n"
    "    return a + b\n"
    "def counter(n):\n"
    "    def step():\n"
    "        nonlocal n\n"
    "        n += 1\n"
    "        return n\n"
    "    return step\n"
    "def squares(k):\n"
    "    yield from (i * i for i in range(k))\n"
    "async def job():\n"
    "    await job\n"
    "class Point:\n"
    "    def __init__(self, x):\n"
    "        self.x = [v for v in x if v]\n"
    "    def gone(self):\n"
    "        while True:\n"
    "            pass\n"
    "        return 1\n"
    "try:\n"
    "    f(1, c=3)\n"
    "except (ValueError, TypeError) as e:\n"
    "    raise RuntimeError('x') from e\n"
    "finally:\n"
    "    del sys\n"
    "result = (list(squares(4)), counter(5)(), Point([0, 1, 2]).x)\n";

// A global of the main module, or null.
ks_obj_t global(const char *name) {
    ks_map_elem_t *e = ks_map_lookup(&ks_globals_get()->map, KS_OBJ_NEW_QSTR(qstr_from_str(name)), KS_MAP_LOOKUP);
    return e ? e->value : KS_OBJ_NULL;
}

TEST_F(KpyTest, RawCodeTreeRoundTripsWithItsFlags) {
    std::string bytes = save(compile_module(rich_module));
    loaded_t r = load(bytes);
    ASSERT_EQ(r.exc, KS_OBJ_NULL) << exception_text(r.exc);
    // One comparison covers the whole tree, since the saved bytes include the children: step
    // inside counter, the generator inside squares, the methods of Point.
    EXPECT_EQ(save(r.cm), bytes);
    EXPECT_STREQ(qstr_str(r.cm.context->constants.qstr_table[0]), "m.py") << "entry 0 names the source file";

    // The loaded module runs; its functions get their types from the flags in their preludes.
    ks_obj_t exc = raised_by([&] { ks_call_function_0(ks_make_function_from_proto_fun(r.cm.rc, r.cm.context, nullptr)); });
    ASSERT_EQ(exc, KS_OBJ_NULL) << exception_text(exc);
    EXPECT_EQ(ks_obj_get_type(global("f")), &ks_type_fun_bc);
    EXPECT_EQ(ks_obj_get_type(global("squares")), &ks_type_gen_wrap);
    EXPECT_EQ(ks_obj_get_type(global("job")), &ks_type_coro_wrap);
    // squares(4) yields 0, 1, 4, 9; counter(5) raises its captured n to 6; Point drops the falsy 0
    // from [0, 1, 2]. Generators, closures and classes thus work after loading.
    EXPECT_EQ(text_of(global("result")), "([0, 1, 4, 9], 6, [1, 2])");
}

// ---- refusals --------------------------------------------------------------------------------------

const std::string INCOMPATIBLE = "ValueError: incompatible .kpy file";

TEST_F(KpyTest, HeaderIsChecked) {
    // The low two bits of the third byte are the sub-version. 0x0b is binary 00001011: sub-version
    // 3 with a native bit set. 0x0a is native too, but its sub-version 2 makes it merely
    // incompatible. Bit 7 counts as native, bit 6 does not. The last byte has an upper limit: 0x10
    // and 0x1f pass, 0x20 (32) is refused.
    struct {
        const char *name;
        std::string header;
        std::string expected;
    } const cases[] = {
        {"this format", HEADER, ""},
        {"sub-version 0 without native code", std::string("Q\x06\x00\x1f", 4), ""},
        {"fewer small-int bits", std::string("Q\x06\x03\x10", 4), ""},
        {"Kestrel file", std::string("K\x06\x03\x1f", 4), "ValueError: Kestrel .kpy file; use Quillon kpy-cross"},
        {"other magic", std::string("M\x06\x03\x1f", 4), INCOMPATIBLE},
        {"version 5", std::string("Q\x05\x03\x1f", 4), INCOMPATIBLE},
        {"native, sub-version 3", std::string("Q\x06\x0b\x1f", 4), "ValueError: native code in .kpy unsupported"},
        {"native in bit 7", std::string("Q\x06\x83\x1f", 4), "ValueError: native code in .kpy unsupported"},
        {"native, sub-version 2", std::string("Q\x06\x0a\x1f", 4), INCOMPATIBLE},
        {"feature bit 6", std::string("Q\x06\x43\x1f", 4), INCOMPATIBLE},
        {"32-bit small ints", std::string("Q\x06\x03\x20", 4), INCOMPATIBLE},
    };
    for (const auto &c : cases) {
        // The same good body follows every header: one qstr, no objects, the qstr entry, then
        // MODULE_CODE. Only the header can decide the outcome, and the text must match in full.
        EXPECT_EQ(load_error(c.header + std::string("\x01\x00\x0f", 3) + MODULE_CODE), c.expected) << c.name;
    }
}

TEST_F(KpyTest, FileCutShortAtAnyByteIsRefused) {
    std::string bytes = save(compile_module(rich_module));
    // Runs from an empty file to one byte short of the whole. load_error also checks at every
    // length that the reader was closed.
    for (size_t len = 0; len < bytes.size(); len++) {
        ASSERT_EQ(load_error(bytes.substr(0, len)), INCOMPATIBLE) << "cut after " << len << " bytes";
    }
    // The uncut file loads, so the refusals above come from the cut alone.
    EXPECT_EQ(load_error(bytes), "");
}

TEST_F(KpyTest, MalformedEntriesAreRefused) {
    // Reference for the jump cases below. The offset after opcode 0x42 is biased by 0x40 and
    // counts from the next instruction: 0x3e is -2, the jump's own opcode. Below, 0x3f is -1, its
    // operand; 0x30 is -16, before the code; 0x4a is +10, past the end. The endless loop does not
    // matter, as the code is loaded but not run.
    ASSERT_EQ(load_error(HEADER + std::string("\x01\x00\x0f\x28\x08\x02\x00\x42\x3e", 9)), "")
        << "a jump to itself is sound";
    // The qstr count, the object count, then the one qstr entry. An odd entry names a static qstr;
    // an even one is twice a text's length. The case with 0x84 0x00, at seven bits a byte, is 512
    // and so announces 256 bytes of text.
    const std::string one_qstr("\x01\x00\x0f", 3);
    const std::string one_obj("\x01\x01\x0f", 3);
    std::string deep_tuples = one_obj;
    // This makes 400000 bytes with no innermost value. Recursion must meet the 64 KiB stack limit
    // before they run out, or the error would be the incompatible-file one.
    for (int i = 0; i < 200000; i++) {
        deep_tuples += std::string("\x0a\x01", 2);  // a tuple holding the next one
    }
    // Function data starts with its size shifted left by 3, with the kind in the low bits: 0x28 is
    // 5 bytes, 0x29 the same with kind 1, 0x30 6 bytes. Change it along with the bytes that
    // follow. The huge sizes must fail in the allocator, before the missing data is noticed: 0xc0
    // 0x80 0x80 0x00 is 1 << 27, so 16 MiB of function data against a 1 MiB heap.
    struct {
        const char *name;
        std::string body;  // after the header
        std::string expected;  // a prefix of the exception's text
    } const cases[] = {
        {"object type 0", one_obj + std::string("\x00", 1) + MODULE_CODE, INCOMPATIBLE},
        {"object type 11", one_obj + "\x0b" + MODULE_CODE, INCOMPATIBLE},
        {"raw code kind 1", one_qstr + "\x29" + MODULE_CODE.substr(1), INCOMPATIBLE},
        {"var-uint of five groups", "\x81\x80\x80\x80\x00", INCOMPATIBLE},
        {"static qstr beyond the pool", std::string("\x01\x00\x83\x33", 4) + MODULE_CODE, INCOMPATIBLE},
        {"interned text over 255 bytes", std::string("\x01\x00\x84\x00", 4), INCOMPATIBLE},
        {"text without its zero byte", std::string("\x01\x00\x02" "ax", 5), INCOMPATIBLE},
        {"signature past the data", one_qstr + "\x08\x88", INCOMPATIBLE},
        {"size bytes past the data", one_qstr + "\x10\x08\x82", INCOMPATIBLE},
        {"code info past the data", one_qstr + std::string("\x28\x08\x0a\x00\x51\x63", 6), INCOMPATIBLE},
        {"no instruction", one_qstr + std::string("\x18\x08\x02\x00", 4), INCOMPATIBLE},
        {"name index past the table", one_qstr + std::string("\x28\x08\x02\x05\x51\x63", 6), INCOMPATIBLE},
        {"int text", one_obj + "\x07\x02" "1x" + MODULE_CODE, "ValueError: invalid syntax for integer with base 10"},
        {"float text", one_obj + "\x08\x01" "j" + MODULE_CODE, "ValueError: invalid syntax for number"},
        {"str not UTF-8", one_obj + std::string("\x05\x01\xff\x00", 4) + MODULE_CODE, "UnicodeError"},
        {"huge function data", one_qstr + std::string("\xc0\x80\x80\x00", 4), "MemoryError: memory allocation failed"},
        {"huge tuple", one_obj + std::string("\x0a\xa0\x80\x80\x00", 5), "MemoryError: memory allocation failed"},
        {"huge table", std::string("\xbf\xff\xff\x7f\x00", 5), "MemoryError: memory allocation failed"},
        {"tuples nested without end", deep_tuples, "RuntimeError: maximum recursion depth exceeded"},
        // The instructions (after the signature 08: two slots, the size 02 and the name 00).
        {"unknown opcode", one_qstr + std::string("\x28\x08\x02\x00\x00\x63", 6), INCOMPATIBLE},
        {"name operand past the table", one_qstr + std::string("\x30\x08\x02\x00\x10\x05\x63", 7), INCOMPATIBLE},
        {"constant operand past the table", one_qstr + std::string("\x30\x08\x02\x00\x23\x00\x63", 7), INCOMPATIBLE},
        {"child operand past the table", one_qstr + std::string("\x30\x08\x02\x00\x32\x00\x63", 7), INCOMPATIBLE},
        {"local slot past the frame", one_qstr + std::string("\x28\x08\x02\x00\xb5\x63", 6), INCOMPATIBLE},
        {"local slot operand past the frame", one_qstr + std::string("\x30\x08\x02\x00\x24\x02\x63", 7), INCOMPATIBLE},
        {"cell slot past the frame", one_qstr + std::string("\x30\x08\x03\x00\x07\x51\x63", 7), INCOMPATIBLE},
        {"jump past the end", one_qstr + std::string("\x30\x08\x02\x00\x42\x4a\x63", 7), INCOMPATIBLE},
        {"jump before the code", one_qstr + std::string("\x28\x08\x02\x00\x42\x30", 6), INCOMPATIBLE},
        {"jump into an operand", one_qstr + std::string("\x28\x08\x02\x00\x42\x3f", 6), INCOMPATIBLE},
        {"operand cut by the end", one_qstr + std::string("\x20\x08\x02\x00\x23", 5), INCOMPATIBLE},
        {"code falls off the end", one_qstr + std::string("\x20\x08\x02\x00\x51", 5), INCOMPATIBLE},
    };
    for (const auto &c : cases) {
        std::string error = load_error(HEADER + c.body);
        // Only the start is compared, so a case may give just the exception's type, as the
        // UnicodeError one does.
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.name << ": " << error;
        // An empty prefix would match any text, even the empty one of a successful load, so no
        // case may have it.
        EXPECT_FALSE(c.expected.empty());
    }
}

}  // namespace
