// What the interpreter's unit suites share: a fixture that gives each test a fresh
// interpreter on a fixed heap, a text sink that collects printed output, and helpers that
// run native code or a source under a handler and hand back what it returned or raised.
//
// The heap never grows (the outer allocator gives nothing) unless a suite gives an outer
// allocator of its own, so exhaustion happens at the same point on every run. The collector
// scans the test thread's native stack, so objects a test keeps in locals stay alive (the
// collector's own suites switch that off, to see exactly what their roots keep). A non-local jump skips destructors: the handlers here
// sit in frames that a jump lands in rather than crosses, and the code run under them must
// keep no object with a destructor in the frames it crosses. Everything is inline, so that
// any test program can include this header alone.
#pragma once

#include <ctype.h>
#include <string.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <string_view>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

namespace interp {

// ---- the interpreter's surroundings -------------------------------------------------------------

// An outer allocator that gives nothing: the heap never grows.
inline void *no_malloc(size_t) { return nullptr; }
inline void no_free(void *) {}
inline size_t no_largest() { return 0; }
inline const gc_outer_allocator_t no_outer = {no_malloc, no_free, no_largest};

// The collector scans from the stack pointer up to the top of this thread's stack, and the
// depth checks measure against it; the host layer knows only the firmware's main thread.
inline void set_stack_bounds_of_this_thread(size_t limit = 0) {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    ks_stack_set_top(static_cast<char *>(addr) + size);
    ks_stack_set_limit(limit != 0 ? limit : size - 64 * 1024);
}

// One heap area and one Python stack serve every suite, each test starting on them afresh.
alignas(16) inline uint8_t heap_area[2 * 1024 * 1024];
alignas(16) inline uint8_t pystack_area[16 * 1024];

// What a suite asks of the interpreter each of its tests gets.
struct interp_options {
    size_t heap_bytes = 64 * 1024;
    size_t pystack_bytes = 0;  // no Python stack when 0
    bool runtime = false;      // the whole runtime (ks_init) rather than only the name pools
    size_t stack_limit = 0;    // the native stack's depth limit; 0: the thread's stack less 64 KB
    // The collector's white-box tests: no native stack scan (only explicit roots and the
    // state keep blocks), a state zeroed at the start, and areas added from `outer`.
    bool fresh_state_without_stack_scan = false;
    const gc_outer_allocator_t *outer = nullptr;  // null: the heap never grows
};

class InterpTest : public ::testing::Test {
protected:
    explicit InterpTest(interp_options options = {}) : options_(options) {}

    void SetUp() override {
        saved_outer_ = gc_outer_allocator;
        gc_outer_allocator = options_.outer != nullptr ? options_.outer : &no_outer;
        if (options_.fresh_state_without_stack_scan) {
            memset(static_cast<void *>(&ks_state_ctx), 0, sizeof(ks_state_ctx));
        } else {
            set_stack_bounds_of_this_thread(options_.stack_limit);
        }
        start_on_heap(options_.heap_bytes);
    }

    void TearDown() override {
        // What a test may have changed (a pending exception, a locked collector, a lowered
        // stack limit) and the next one must not inherit.
        KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
        KS_STATE_MEM(gc_auto_collect_enabled) = 1;
        KS_STATE_THREAD(gc_lock_depth) = 0;
        if (!options_.fresh_state_without_stack_scan) {
            set_stack_bounds_of_this_thread(options_.stack_limit);
        }
        if (options_.pystack_bytes != 0) {
            EXPECT_EQ(ks_pystack_usage(), 0u) << "the Python stack was not given back";
        }
        gc_deinit();
        gc_outer_allocator = saved_outer_;
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr) << "a handler was left linked";
        EXPECT_EQ(KS_STATE_THREAD(nlr_jump_callback_top), nullptr) << "a clean-up callback was left linked";
    }

    // Starts the interpreter again on a fresh heap of another size, for tests about
    // exhaustion or large inputs.
    void use_heap(size_t bytes) {
        gc_deinit();
        start_on_heap(bytes);
    }

private:
    void start_on_heap(size_t bytes) {
        ASSERT_LE(bytes, sizeof(heap_area));
        ASSERT_LE(options_.pystack_bytes, sizeof(pystack_area));
        gc_init(heap_area, heap_area + bytes);
        if (options_.pystack_bytes != 0) {
            ks_pystack_init(pystack_area, pystack_area + options_.pystack_bytes);
        }
        if (options_.runtime) {
            ks_init();
        } else {
            qstr_init();
        }
    }

    interp_options options_;
    const gc_outer_allocator_t *saved_outer_ = nullptr;
};

// ---- text ------------------------------------------------------------------------------------------

inline void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

// A printer whose output is appended to *out.
inline ks_print_t string_printer(std::string *out) { return {out, append_to_string}; }

// The text of o in the given print kind.
inline std::string text_of(ks_obj_t o, ks_print_kind_t kind = PRINT_REPR) {
    std::string text;
    ks_print_t print = string_printer(&text);
    ks_obj_print_helper(&print, o, kind);
    return text;
}

// The message of an exception, as str() gives it.
inline std::string message_of(ks_obj_t exc) { return text_of(exc, PRINT_STR); }

// "TypeError: message", just the type's name when there is no message, "-" for null
// (nothing was raised).
inline std::string exception_text(ks_obj_t exc) {
    if (exc == KS_OBJ_NULL) {
        return "-";
    }
    std::string name = qstr_str(ks_obj_get_type_qstr(exc));
    std::string message = message_of(exc);
    return message.empty() ? name : name + ": " + message;
}

// A parameterised case's name as a test name: its `name` with every character that may
// not stand in one made '_'.
template <typename T>
std::string case_name(const ::testing::TestParamInfo<T> &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// ---- running under a handler -------------------------------------------------------------------

// Runs f; the exception it raised, or null when it returned.
template <typename F>
ks_obj_t raised_by(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return KS_OBJ_NULL;
    }
    return KS_OBJ_FROM_PTR(nlr.ret_val);
}

// What f raised, as exception_text gives it ("-" when it returned).
template <typename F>
std::string raised_text(F f) {
    return exception_text(raised_by(f));
}

// Calls f() -> object; the repr of the result, or "!" and the text of the exception.
template <typename F>
std::string outcome(F f) {
    ks_obj_t result = KS_OBJ_NULL;
    ks_obj_t exc = raised_by([&] { result = f(); });
    return exc != KS_OBJ_NULL ? "!" + exception_text(exc) : text_of(result);
}

// ---- sources ----------------------------------------------------------------------------------------

// A lexer over src, whose text must outlive it.
inline ks_lexer_t *lexer_for(std::string_view src, const char *source_name = "<string>") {
    return ks_lexer_new_from_str_len(qstr_from_str(source_name), src.data(), src.size(), 0);
}

// The module function of src; raises what the parser or the compiler raises.
inline ks_obj_t compile_module(std::string_view src, const char *source_name = "<string>",
                               ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT, bool is_repl = false) {
    ks_parse_tree_t tree = ks_parse(lexer_for(src, source_name), kind);
    return ks_compile(&tree, qstr_from_str(source_name), is_repl);
}

// A global of the main module; null when it has none of that name.
inline ks_obj_t main_global(const char *name) {
    ks_obj_t key = KS_OBJ_NEW_QSTR(qstr_from_str(name));
    ks_map_elem_t *elem = ks_map_lookup(&KS_STATE_VM(dict_main).map, key, KS_MAP_LOOKUP);
    return elem ? elem->value : KS_OBJ_NULL;
}

// Runs src in the main module's globals (a root of the collector); the repr of the global
// `result` it leaves, or the text of the exception that escaped.
inline std::string run_module(std::string_view src) {
    ks_obj_dict_t *globals = &KS_STATE_VM(dict_main);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_parse_compile_execute(lexer_for(src), KS_PARSE_FILE_INPUT, globals, globals);
        nlr_pop();
        return text_of(main_global("result"));
    }
    return exception_text(KS_OBJ_FROM_PTR(nlr.ret_val));
}

}  // namespace interp
