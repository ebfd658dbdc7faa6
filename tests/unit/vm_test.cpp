// The interpreter run through both of its dispatch forms (the table of label addresses and
// the plain switch) on the same module bodies: the unwinding of break, continue and
// exceptions through finally blocks, exception chaining, the iterator slots of for loops,
// unpacking, the small-integer fast paths and their overflow, the check points (background
// work runs and a pending exception is raised inside `while True: pass`), traceback lines,
// and an invalid opcode.
//
// Each case is a module body that leaves its answer in the global `result`; the module's
// own frame runs in the dispatch form under test (functions it calls run in the build's
// default form).
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/bc.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/vm.h"
#include "tests/unit/seam_standin.h"

namespace {

using namespace interp;

typedef ks_vm_return_kind_t (*execute_fun_t)(ks_code_state_t *, ks_obj_t);

struct dispatch_form_t {
    const char *name;
    execute_fun_t execute;
};

const dispatch_form_t forms[] = {
    {ks_vm_dispatch_form, ks_execute_bytecode},
    {ks_vm_switch_dispatch_form, ks_execute_bytecode_switch},
};

class VmTest : public InterpTest, public ::testing::WithParamInterface<dispatch_form_t> {
protected:
    VmTest() : InterpTest({.heap_bytes = 1024 * 1024, .pystack_bytes = 16 * 1024, .runtime = true}) {}
    void TearDown() override {
        background_callback_reset();
        InterpTest::TearDown();
    }
};

// What running a module body gave.
struct run_t {
    ks_vm_return_kind_t kind;
    ks_obj_t exc;      // the exception, for KS_VM_RETURN_EXCEPTION
    std::string result;  // repr of the global `result`, or empty
};

// Runs the module function's own frame with `execute`, as a call would set it up.
run_t run_frame(ks_obj_t fun_in, execute_fun_t execute) {
    ks_obj_fun_bc_t *fun = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun_in);
    ks_bc_signature_t sig;
    ks_bc_decode_signature(fun->bytecode, &sig);
    ks_code_state_t *cs = static_cast<ks_code_state_t *>(ks_pystack_alloc(ks_code_state_bytes(sig.n_state, sig.n_exc_stack)));
    cs->fun_bc = fun;
    cs->n_state = uint16_t(sig.n_state);
    ks_setup_code_state(cs, 0, 0, nullptr);
    run_t r;
    r.kind = execute(cs, KS_OBJ_NULL);
    r.exc = r.kind == KS_VM_RETURN_EXCEPTION ? cs->state[0] : KS_OBJ_NULL;
    ks_pystack_free(cs);
    ks_obj_t result = main_global("result");
    r.result = result != KS_OBJ_NULL ? text_of(result) : "";
    return r;
}

run_t run(const std::string &src, execute_fun_t execute) {
    run_t r{KS_VM_RETURN_EXCEPTION, KS_OBJ_NULL, ""};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        r = run_frame(compile_module(src, "<vm>"), execute);
        nlr_pop();
    } else {
        r.exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    }
    return r;
}

// ---- module bodies and their results ------------------------------------------------------------

struct vm_case_t {
    const char *name;
    const char *source;
    const char *result;
};

const vm_case_t vm_cases[] = {
    {"break runs the finally blocks innermost first",
     "r = 0\n"
     "for i in [1, 2, 3]:\n"
     "    try:\n"
     "        try:\n"
     "            if i == 2:\n"
     "                break\n"
     "            r = r * 10 + i\n"
     "        finally:\n"
     "            r = r * 10 + 7\n"
     "    finally:\n"
     "        r = r * 10 + 8\n"
     "result = r, i\n",
     "(17878, 2)"},
    {"continue runs the finally and the loop goes on",
     "r = 0\n"
     "for i in [1, 2, 3]:\n"
     "    try:\n"
     "        if i == 2:\n"
     "            continue\n"
     "        r = r * 10 + i\n"
     "    finally:\n"
     "        r = r * 10 + 9\n"
     "result = r\n",
     "19939"},
    {"break inside a finally that runs for an exception drops the exception",
     "for i in [1, 2]:\n"
     "    try:\n"
     "        raise ValueError\n"
     "    finally:\n"
     "        break\n"
     "result = i\n",
     "1"},
    {"break out of an except handler with a name unbinds it",
     "for i in [1]:\n"
     "    try:\n"
     "        raise KeyError\n"
     "    except KeyError as e:\n"
     "        break\n"
     "try:\n"
     "    e\n"
     "    result = 'bound'\n"
     "except NameError:\n"
     "    result = 'unbound'\n",
     "'unbound'"},
    {"for else runs only without break",
     "r = 0\n"
     "for x in []:\n"
     "    r = 1\n"
     "else:\n"
     "    r = r + 10\n"
     "for x in [1]:\n"
     "    break\n"
     "else:\n"
     "    r = r + 100\n"
     "result = r\n",
     "10"},
    {"the iterator slots of nested loops over a tuple, a list and a str",
     "n = 0\n"
     "for a in (1, 2):\n"
     "    for b in [3, 4]:\n"
     "        for c in 'xy':\n"
     "            n = n + a * b\n"
     "result = n\n",
     "42"},
    {"an exception raised in a handler has the handled one as its context",
     "try:\n"
     "    try:\n"
     "        raise ValueError\n"
     "    except ValueError as first:\n"
     "        f = first\n"
     "        1 // 0\n"
     "except ZeroDivisionError as e:\n"
     "    result = e.__context__ is f, e.__cause__\n",
     "(True, None)"},
    {"raise from sets the cause and suppresses the context",
     "try:\n"
     "    raise TypeError from KeyError\n"
     "except TypeError as e:\n"
     "    result = isinstance(e.__cause__, KeyError), e.__suppress_context__\n",
     "(True, True)"},
    {"a bare raise re-raises the handled exception",
     "try:\n"
     "    try:\n"
     "        raise IndexError\n"
     "    except IndexError as e:\n"
     "        first = e\n"
     "        raise\n"
     "except IndexError as again:\n"
     "    result = again is first\n",
     "True"},
    {"a bare raise without a handled exception",
     "try:\n"
     "    raise\n"
     "except RuntimeError as e:\n"
     "    result = e.args\n",
     "('no active exception to reraise',)"},
    {"an unmatched except clause passes the exception to the next handler",
     "try:\n"
     "    try:\n"
     "        raise OSError\n"
     "    except KeyError:\n"
     "        result = 'wrong'\n"
     "except OSError:\n"
     "    result = 'outer'\n",
     "'outer'"},
    {"an exception from a finally replaces the one in flight",
     "try:\n"
     "    try:\n"
     "        raise ValueError\n"
     "    finally:\n"
     "        raise KeyError\n"
     "except KeyError as e:\n"
     "    result = isinstance(e.__context__, ValueError)\n"
     "except ValueError:\n"
     "    result = 'lost'\n",
     "True"},
    {"small integers add, compare and combine without leaving the word",
     "result = 5 - 7, 6 & 3, 6 | 3, 6 ^ 3, -6 ^ 3, 3 < 5, 5 <= 5, 5 != 5, 2 + -3\n",
     "(-2, 2, 7, 5, -7, True, True, False, -1)"},
    {"sequence items by small-integer index, from either end, and out of range",
     "l = [1, 2, 3]\n"
     "t = (4, 5)\n"
     "l[-1] = 9\n"
     "l[0] += 10\n"
     "try:\n"
     "    l[3]\n"
     "    r = 'no'\n"
     "except IndexError:\n"
     "    r = 'IndexError'\n"
     "result = l, t[1], t[-2], r\n",
     "([11, 2, 9], 5, 4, 'IndexError')"},
    {"float arithmetic, also with small integers",
     "a = 1.5\n"
     "b = 2\n"
     "result = a + b, a - b, a * b, b * a, a < b, b <= a, 0.5 + 0.25, 3 / b\n",
     "(3.5, -0.5, 3.0, 3.0, True, False, 0.75, 1.5)"},
    {"unpacking into the stack, with a star",
     "a, b = 1, 2\n"
     "a, b = b, a\n"
     "c, *d, e = [1, 2, 3, 4]\n"
     "result = a, b, c, d, e\n",
     "(2, 1, 1, [2, 3], 4)"},
    {"chained comparisons and short-circuit operators",
     "x = 5\n"
     "result = 1 < x < 10, 1 < x > 10, 0 or x, 0 and x, x and 0, not x, x not in [1], x is not None\n",
     "(True, False, 5, 0, 0, False, True, True)"},
    {"a while loop over a counter",
     "i = 0\n"
     "s = 0\n"
     "while i < 100:\n"
     "    s += i\n"
     "    i += 1\n"
     "result = s\n",
     "4950"},
    {"a counting loop over range without range",
     "s = 0\n"
     "for i in range(10, 0, -3):\n"
     "    s = s * 100 + i\n"
     "result = s\n",
     "10070401"},
    {"comprehensions and a closure",
     "def make(k):\n"
     "    return lambda v: v + k\n"
     "add3 = make(3)\n"
     "result = [add3(x) for x in (1, 2)], {x: x for x in [5]}\n",
     "([4, 5], {5: 5})"},
    {"a generator delegating with yield from gets the return value",
     "def inner():\n"
     "    yield 1\n"
     "    return 5\n"
     "def outer():\n"
     "    r = yield from inner()\n"
     "    yield r\n"
     "result = [v for v in outer()]\n",
     "[1, 5]"},
    {"try finally with return inside functions",
     "def f():\n"
     "    try:\n"
     "        return 1\n"
     "    finally:\n"
     "        return 2\n"
     "def g():\n"
     "    for i in [1, 2]:\n"
     "        try:\n"
     "            return i\n"
     "        finally:\n"
     "            pass\n"
     "result = f(), g()\n",
     "(2, 1)"},
};

TEST_P(VmTest, ModuleBodiesGiveTheirResults) {
    for (const vm_case_t &c : vm_cases) {
        run_t r = run(c.source, GetParam().execute);
        if (r.exc != KS_OBJ_NULL) {
            ADD_FAILURE() << c.name << ": raised " << text_of(r.exc);
            continue;
        }
        EXPECT_EQ(r.kind, KS_VM_RETURN_NORMAL) << c.name;
        EXPECT_EQ(r.result, c.result) << c.name;
    }
}

// The same bodies on a heap so small that collections come every few allocations: what
// the frame holds (value stack, iterator slots, blocks' exceptions) must stay reachable.
TEST_P(VmTest, ModuleBodiesSurviveFrequentCollections) {
    use_heap(12 * 1024);
    for (const vm_case_t &c : vm_cases) {
        run_t r = run(c.source, GetParam().execute);
        if (r.exc != KS_OBJ_NULL) {
            ADD_FAILURE() << c.name << ": raised " << text_of(r.exc);
            continue;
        }
        EXPECT_EQ(r.result, c.result) << c.name;
        ks_map_elem_t *e = ks_map_lookup(&KS_STATE_VM(dict_main).map, KS_OBJ_NEW_QSTR(qstr_from_str("result")),
                                         KS_MAP_LOOKUP_REMOVE_IF_FOUND);
        (void)e;
    }
}

// ---- errors leaving the frame ----------------------------------------------------------------------

struct error_case_t {
    const char *name;
    const char *source;
    const ks_obj_type_t *type;
    const char *message;
    size_t line;  // of the innermost traceback entry
};

const error_case_t error_cases[] = {
    {"an uncaught exception names the failing line", "x = 1\ny = 2\nz = x // 0\n", &ks_type_ZeroDivisionError,
     "division by zero", 3},
    {"a local read before assignment", "def f():\n    v\n    v = 1\nf()\n", &ks_type_NameError,
     "local variable referenced before assignment", 2},
    {"a cell read before assignment",
     "def f():\n    def g():\n        return c\n    g()\n    c = 1\nf()\n", &ks_type_NameError,
     "local variable referenced before assignment", 3},
    {"a re-raise by a finally keeps the original line", "try:\n    [][0]\nfinally:\n    pass\n", &ks_type_IndexError,
     nullptr, 2},
    {"a bare raise outside a handler", "\n\nraise\n", &ks_type_RuntimeError, "no active exception to reraise", 3},
};

TEST_P(VmTest, ErrorsCarryTheirMessageAndLine) {
    for (const error_case_t &c : error_cases) {
        run_t r = run(c.source, GetParam().execute);
        ASSERT_NE(r.exc, KS_OBJ_NULL) << c.name;
        EXPECT_EQ(r.kind, KS_VM_RETURN_EXCEPTION) << c.name;
        EXPECT_TRUE(ks_obj_exception_match(r.exc, c.type)) << c.name << ": " << text_of(r.exc);
        if (c.message) {
            EXPECT_EQ(message_of(r.exc), c.message) << c.name;
        }
        size_t n;
        size_t *tb;
        ks_obj_exception_get_traceback(r.exc, &n, &tb);
        ASSERT_GE(n, 3u) << c.name;
        EXPECT_EQ(tb[1], c.line) << c.name;
        EXPECT_EQ(tb[0], size_t(qstr_from_str("<vm>"))) << c.name;
    }
}

// A finally that re-raises adds no second entry for its frame.
TEST_P(VmTest, ReRaiseAddsNoSecondTracebackEntry) {
    run_t r = run("try:\n    raise ValueError\nfinally:\n    pass\n", GetParam().execute);
    ASSERT_NE(r.exc, KS_OBJ_NULL);
    size_t n;
    size_t *tb;
    ks_obj_exception_get_traceback(r.exc, &n, &tb);
    EXPECT_EQ(n, 3u);
}

TEST_P(VmTest, InvalidOpcodeIsNotImplementedErrorWithoutTraceback) {
    ks_obj_t fun = KS_OBJ_NULL;
    ks_obj_t exc = KS_OBJ_NULL;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fun = compile_module("x = 1\n", "<vm>");
        nlr_pop();
    }
    ASSERT_NE(fun, KS_OBJ_NULL);
    // The first instruction becomes a byte no opcode covers.
    ks_obj_fun_bc_t *f = KS_OBJ_TO_PTR<ks_obj_fun_bc_t>(fun);
    uint8_t *code = const_cast<uint8_t *>(ks_bc_get_bytecode_start(f->bytecode));
    for (uint8_t invalid : {0x00, 0x38, 0x6A, 0xFF}) {
        *code = invalid;
        run_t r = run_frame(fun, GetParam().execute);
        exc = r.exc;
        ASSERT_EQ(r.kind, KS_VM_RETURN_EXCEPTION) << int(invalid);
        EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_NotImplementedError)) << int(invalid);
        EXPECT_EQ(text_of(exc), "NotImplementedError('opcode',)") << int(invalid);
        size_t n;
        size_t *tb;
        ks_obj_exception_get_traceback(exc, &n, &tb);
        EXPECT_EQ(n, 0u) << int(invalid);
    }
}

// `while True: pass` passes a check point every iteration: queued background work runs,
// and the keyboard interrupt it makes pending is raised at the loop's jump.
int background_runs;
background_callback_t interrupter;

void interrupt_after_three(void *) {
    if (++background_runs == 3) {
        KS_STATE_THREAD(ks_pending_exception) = KS_STATE_VM(ks_kbd_exception);
    } else {
        background_callback_add(&interrupter, interrupt_after_three, nullptr);
    }
}

TEST_P(VmTest, CheckPointsRunBackgroundWorkAndRaiseThePendingException) {
    background_runs = 0;
    background_callback_add(&interrupter, interrupt_after_three, nullptr);
    run_t r = run("n = 0\nwhile True:\n    pass\n", GetParam().execute);
    ASSERT_NE(r.exc, KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_match(r.exc, &ks_type_KeyboardInterrupt));
    EXPECT_EQ(background_runs, 3);
    EXPECT_EQ(KS_STATE_THREAD(ks_pending_exception), KS_OBJ_NULL);
    size_t n;
    size_t *tb;
    ks_obj_exception_get_traceback(r.exc, &n, &tb);
    ASSERT_GE(n, 3u);
    EXPECT_EQ(tb[1], 3u) << "raised at the loop's jump, which closes the body of line 3";
}

// Programs with no loop of their own that end only when interrupted: frame entries and
// native iteration are check points too. From the hundredth check point on, the interrupt
// is pending at every one, so a program that catches it meets it again.
bool keep_interrupting;

void interrupt_from_the_hundredth(void *) {
    if (!keep_interrupting) {
        return;
    }
    if (++background_runs >= 100) {
        KS_STATE_THREAD(ks_pending_exception) = KS_STATE_VM(ks_kbd_exception);
    }
    background_callback_add(&interrupter, interrupt_from_the_hundredth, nullptr);
}

TEST_P(VmTest, CallsAndNativeLoopsPassCheckPoints) {
    const char *const endless[] = {
        // calls that only recurse and raise: 2 ** depth of them
        "def f():\n    try:\n        f()\n    finally:\n        f()\nf()\n",
        "def f():\n    try:\n        f()\n    except BaseException:\n        f()\nf()\n",
        // a native loop over an iterator that never ends, native or with a Python __next__
        "sum(range(1 << 30))\n",
        "class Endless:\n    def __iter__(self):\n        return self\n    def __next__(self):\n        return 0\n"
        "any(Endless())\n",
    };
    for (const char *src : endless) {
        background_runs = 0;
        keep_interrupting = true;
        background_callback_add(&interrupter, interrupt_from_the_hundredth, nullptr);
        run_t r = run(src, GetParam().execute);
        keep_interrupting = false;
        background_callback_run_all();
        ASSERT_NE(r.exc, KS_OBJ_NULL) << src;
        EXPECT_TRUE(ks_obj_exception_match(r.exc, &ks_type_KeyboardInterrupt)) << src << exception_text(r.exc);
    }
}

INSTANTIATE_TEST_SUITE_P(Dispatch, VmTest, ::testing::ValuesIn(forms), case_name<dispatch_form_t>);

}  // namespace
