// Fuzz target: arbitrary bytes are lexed, parsed and compiled as a module, as a prompt entry
// and as an eval expression, and what compiles is run, each in a fresh interpreter. Built
// with QLN_FUZZ_KPY (kpy_fuzz), the bytes are a precompiled .kpy file to load instead.
//
// Compiling may only end in code or in one of the exceptions that bad source text gives.
// Running may end in any exception (it is the program's result), but the interpreter must
// be sound afterwards: no handler or clean-up left linked, the Python stack at its base, the
// heap unlocked and able to collect, the namespaces back at the main module's. A crash, a
// hang or a sanitizer report fails the run too.
//
// A run is bounded in memory by its heap (which cannot grow) and Python stack, and in time
// by a step budget: a background callback that re-queues itself counts the interpreter's
// check points (jumps, method calls, frame entries and returns, native iteration, the long
// loops of big-integer arithmetic), then makes a KeyboardInterrupt pending at every one, as
// Ctrl-C would. The firmware's own check points do the work, so the budget costs the
// product nothing. Compiling has a budget too (constant folding may do long arithmetic),
// and so have the printing of the result and the finalisers.
//
// The harness has no outside world: console output is switched off, the board has no drive
// (so imports find no file and open() fails) and cannot make one, waiting (for console
// input) is interrupted at once as by Ctrl-C, fixed delays take no time, and a restart of
// the board ends the program with SystemExit. The link puts the harness's functions in
// place of the board's for these (see the wraps in CMakeLists.txt and below).
//
// A tree is checked without recursion (the walk keeps its own stack), then printed through
// the debugging view into a sink, which recurses and must stop at the native stack's limit
// with RuntimeError rather than overflow.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "extmod/vfs.h"
#include "supervisor/shared/network.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/malloc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/parse.h"
#include "host/views.h"
#include "py/persistentcode.h"
#include "py/reader.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "shared/readline/readline.h"
#include "supervisor/port.h"
#include "supervisor/replaceable.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr size_t HEAP_BYTES = 64 * 1024;
constexpr size_t PYSTACK_BYTES = 4 * 1024;
// Check points a stage may pass before it is interrupted: enough for the test programs'
// loops, few enough that an endless loop costs milliseconds.
constexpr unsigned STEP_BUDGET = 10000;

alignas(16) uint8_t heap[HEAP_BYTES];
alignas(KS_PYSTACK_ALIGN) uint8_t pystack[PYSTACK_BYTES];

void *no_malloc(size_t) { return nullptr; }
void no_free(void *) {}
size_t no_largest() { return 0; }
const gc_outer_allocator_t no_outer = {no_malloc, no_free, no_largest};

void discard(void *, const char *, size_t) {}
const ks_print_t sink = {nullptr, discard};

void to_stderr(void *, const char *str, size_t len) { fwrite(str, 1, len, stderr); }
const ks_print_t diagnostics = {nullptr, to_stderr};

// With FUZZ_PARSE_SHOW set (when replaying an input by hand), results go to standard error.
const ks_print_t *result_print = &sink;

[[noreturn]] void fail(const char *what, const char *when = "") {
    fprintf(stderr, "fuzz_parse: %s%s\n", what, when);
    abort();
}

// ---- the step budget -----------------------------------------------------------------------------

background_callback_t budget_callback;
unsigned steps_left;
bool budget_armed;

void budget_step(void *) {
    if (!budget_armed) {
        return;  // not queued again: the queue drains
    }
    if (steps_left > 0) {
        steps_left--;
    } else {
        ks_sched_keyboard_interrupt();  // again at every check point, however often caught
    }
    background_callback_add_core(&budget_callback);  // runs again at the next check point
}

void arm_budget(unsigned steps) {
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    steps_left = steps;
    budget_armed = true;
    background_callback_add(&budget_callback, budget_step, nullptr);
}

bool budget_spent(void) { return budget_armed && steps_left == 0; }

void disarm_budget(void) {
    budget_armed = false;
    background_callback_run_all();
    if (background_callback_pending()) {
        fail("background work was left queued");
    }
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
}

// What bad source may raise while it is compiled: syntax and indentation errors, exhaustion
// of the heap or the native stack (RuntimeError, also for names too long to intern),
// integers the build cannot hold yet (OverflowError), \N escapes (NotImplementedError), and
// the interrupt that ends the budget of a long constant fold.
bool is_compile_error(ks_obj_t exc) {
    if (ks_obj_exception_match(exc, &ks_type_KeyboardInterrupt)) {
        return budget_spent();
    }
    const ks_obj_type_t *expected[] = {&ks_type_SyntaxError, &ks_type_MemoryError, &ks_type_RuntimeError,
                                       &ks_type_OverflowError, &ks_type_NotImplementedError};
    for (const ks_obj_type_t *type : expected) {
        if (ks_obj_exception_match(exc, type)) {
            return true;
        }
    }
    return false;
}

// ---- the tree ------------------------------------------------------------------------------------

bool in_chunks(const ks_parse_tree_t &tree, const void *p, size_t bytes) {
    for (const ks_parse_chunk_t *c = tree.chunk; c; c = c->union_.next) {
        auto *b = static_cast<const uint8_t *>(p);
        if (b >= c->data && b + bytes <= c->data + c->alloc) {
            return true;
        }
    }
    return false;
}

void check_leaf(ks_parse_node_t pn) {
    if (ks_parse_node_is_null(pn) || ks_parse_node_is_small_int(pn)) {
        return;
    }
    switch (ks_parse_node_leaf_kind(pn)) {
        case KS_PARSE_NODE_ID:
        case KS_PARSE_NODE_STRING:
            qstr_str(ks_parse_node_leaf_arg(pn));  // a valid interned string
            return;
        case KS_PARSE_NODE_TOKEN:
            if (ks_parse_node_leaf_arg(pn) >= KS_TOKEN_NUMBER_OF) {
                fail("token leaf of no token kind");
            }
            return;
        default:
            fail("leaf of an unknown kind");
    }
}

void check_tree(const ks_parse_tree_t &tree) {
    std::vector<ks_parse_node_t> todo{tree.root};
    while (!todo.empty()) {
        ks_parse_node_t pn = todo.back();
        todo.pop_back();
        if (!ks_parse_node_is_struct(pn)) {
            check_leaf(pn);
            continue;
        }
        const ks_parse_node_struct_t *pns = ks_parse_node_to_struct(pn);
        size_t n = ks_parse_node_struct_num_nodes(pns);
        if (!in_chunks(tree, pns, sizeof(*pns) + n * sizeof(ks_parse_node_t))) {
            fail("structure node outside the tree's chunks");
        }
        unsigned rule = ks_parse_node_struct_kind(pns);
        if (rule >= KS_RULE_NUMBER_OF) {
            fail("node of no rule");
        }
        if (rule == KS_RULE_const_object) {
            if (n != 1) {
                fail("const_object without exactly one object");
            }
            continue;
        }
        todo.insert(todo.end(), pns->nodes, pns->nodes + n);
    }
}

// ---- one interpreter -----------------------------------------------------------------------------

void start_interpreter(void) {
    ks_pystack_init(pystack, pystack + sizeof(pystack));
    gc_init(heap, heap + sizeof(heap));
    readline_init0();
    ks_init();
    // sys.path as the board starts a run
    ks_obj_t path[3] = {KS_OBJ_NEW_QSTR(KS_QSTR_), KS_OBJ_NEW_QSTR(KS_QSTR__slash_),
                        KS_OBJ_NEW_QSTR(KS_QSTR__slash_lib)};
    KS_STATE_VM(ks_sys_path_obj) = ks_obj_new_list(3, path);
    ks_vfs_chdir_root();
    arm_budget(STEP_BUDGET);
}

void check_unwound(const char *when) {
    if (KS_STATE_THREAD(nlr_top) != nullptr || KS_STATE_THREAD(nlr_jump_callback_top) != nullptr) {
        fail("a handler or clean-up callback was left linked", when);
    }
    if (ks_pystack_usage() != 0) {
        fail("the Python stack was left in use", when);
    }
    if (gc_is_locked()) {
        fail("the heap was left locked", when);
    }
    if (KS_STATE_THREAD(dict_globals) != &KS_STATE_VM(dict_main) ||
        KS_STATE_THREAD(dict_locals) != &KS_STATE_VM(dict_main)) {
        fail("the namespaces were left switched", when);
    }
}

// Everything unwound, and a collection leaves the heap consistent; then the heap goes, with
// the finalisers still to run. From here on Python code (a finaliser) is interrupted at its
// first check point.
void stop_interpreter(const char *when) {
    arm_budget(0);
    check_unwound(when);
    gc_collect();
    check_unwound(" after a collection");
    gc_info_t info;
    gc_info(&info);
    if (info.used + info.free != info.total) {
        fail("the heap's blocks do not add up", when);
    }
    ks_vfs_umount_heap_mounts();  // may run the program's own umount()
    check_unwound(" after the unmounting");
    socketpool_user_reset();  // as the run cycle ends a run: a scan or monitor left by the program
    wifi_user_reset();
    gc_deinit();
    check_unwound(" after the last finalisers");
    if (ks_vfs_has_mounts()) {
        fail("a mount outlived the heap", when);
    }
    KS_STATE_VM(ks_kbd_exception) = KS_OBJ_NULL;  // the heap they lived on is gone
    KS_STATE_VM(ks_reload_exception) = KS_OBJ_NULL;
    disarm_budget();
}

// Prints a run's result (the exception, or an expression's value) with a budget of its own;
// that may run the program's own methods and raise in turn.
void print_result(ks_obj_t obj, bool exception) {
    arm_budget(STEP_BUDGET);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (exception) {
            ks_obj_print_exception(result_print, obj);
        } else {
            ks_obj_print_helper(result_print, obj, PRINT_REPR);
            ks_print_str(result_print, "\n");
        }
        nlr_pop();
    } else if (!ks_obj_is_exception_instance(ks_obj_t(nlr.ret_val))) {
        fail("printing a result raised what is not an exception");
    }
}

// The tree is checked and printed; what parses must also compile, or fail with a clean
// error. The compiler frees the tree.
ks_obj_t compile(const uint8_t *data, size_t size, ks_parse_input_kind_t kind) {
    qstr name = qstr_from_str("<fuzz>");
    ks_lexer_t *lex = ks_lexer_new_from_str_len(name, reinterpret_cast<const char *>(data), size, 0);
    ks_parse_tree_t tree = ks_parse(lex, kind);
    check_tree(tree);
    ks_parse_node_print(&sink, tree.root, 0);
    return ks_compile(&tree, name, kind == KS_PARSE_SINGLE_INPUT);
}

void run_one(const uint8_t *data, size_t size, ks_parse_input_kind_t kind) {
    start_interpreter();
    volatile bool compiled = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t code = compile(data, size, kind);
        compiled = true;
        arm_budget(STEP_BUDGET);
        ks_obj_t result = ks_call_function_0(code);
        nlr_pop();
        if (kind == KS_PARSE_EVAL_INPUT) {
            print_result(result, false);
        }
    } else {
        ks_obj_t exc = ks_obj_t(nlr.ret_val);
        if (!ks_obj_is_exception_instance(exc)) {
            fail(compiled ? "a run ended in what is not an exception" : "compiling raised what is not an exception");
        }
        if (!compiled && !is_compile_error(exc)) {
            ks_obj_print_exception(&diagnostics, exc);
            fail("unexpected exception from the compiler");
        }
        if (compiled) {
            print_result(exc, true);
        }
    }
    stop_interpreter(compiled ? " after the run" : " after compiling");
}

// ---- precompiled files (the kpy_fuzz build of this harness) ---------------------------------------

// The bytes as a .kpy file, loaded into a fresh interpreter: a damaged file may only be
// refused (ValueError, UnicodeError), be too large (MemoryError) or nest too deep
// (RuntimeError); the interpreter is sound afterwards either way.
void load_one(const uint8_t *data, size_t size) {
    start_interpreter();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_reader_t reader;
        ks_reader_new_mem(&reader, data, size, 0);
        ks_module_context_t *context = m_new<ks_module_context_t>(1);
        context->module.globals = ks_globals_get();
        ks_compiled_module_t cm = {context, nullptr};
        ks_raw_code_load(&reader, &cm);
        nlr_pop();
    } else {
        ks_obj_t exc = ks_obj_t(nlr.ret_val);
        const ks_obj_type_t *expected[] = {&ks_type_ValueError, &ks_type_MemoryError, &ks_type_RuntimeError};
        bool clean = false;
        for (const ks_obj_type_t *type : expected) {
            clean = clean || (ks_obj_is_exception_instance(exc) && ks_obj_exception_match(exc, type));
        }
        if (!clean) {
            ks_obj_print_exception(&diagnostics, exc);
            fail("unexpected exception from the .kpy loader");
        }
    }
    stop_interpreter(" after loading");
}

}  // namespace

// ---- the board's outside world, replaced (supervisor/replaceable.h) ----------------------------

// port_idle_until_interrupt(): where the board sleeps until an interrupt (console input, a
// timer) wakes it. Nothing ever arrives here: the wait ends as if Ctrl-C came.
void port_idle_until_interrupt(void) { ks_sched_keyboard_interrupt(); }

// ks_hal_delay_ms(ms): nobody outside waits for the delay to pass.
void ks_hal_delay_ms(uint32_t) {}

// filesystem_init(create_allowed, force_create): there is no drive, and none is made, so no
// file outlives the input that wrote it.
bool filesystem_init(bool, bool) { return false; }

// sys_reboot(type): the restart ends the program, as sys.exit() would.
void sys_reboot(int) { ks_raise_o(ks_obj_new_exception(&ks_type_SystemExit)); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gc_outer_allocator = &no_outer;
    if (getenv("FUZZ_PARSE_SHOW")) {
        result_print = &diagnostics;
    }
    port_init();
    serial_console_write_disable(true);
    serial_display_write_disable(true);
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    ks_stack_set_top(static_cast<char *>(addr) + size);
    // Far below the thread's stack, so that deep trees meet the check and not the guard page.
    ks_stack_set_limit(256 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
#if defined(QLN_FUZZ_KPY)
    load_one(data, size);
#else
    run_one(data, size, KS_PARSE_FILE_INPUT);
    run_one(data, size, KS_PARSE_SINGLE_INPUT);
    run_one(data, size, KS_PARSE_EVAL_INPUT);
#endif
    return 0;
}
