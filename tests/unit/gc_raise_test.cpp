// The heap's raising paths: MemoryError from the m_malloc layer (with the heap unchanged
// afterwards), exceptions inside finalisers (printed and swallowed), the Python stack's
// "pystack exhausted" and the native stack's depth check.
#include "tests/unit/gc_test_support.h"

#include <string>

#include "py/modgc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/seam.h"

namespace gc_test {
namespace {

// The native stack below the caller is scanned while `body` runs, so that a collection
// inside it keeps what the exception layer holds in locals; the test's top comes back after.
struct scan_stack_from_here {
    char *saved;
    explicit scan_stack_from_here(void *top) : saved(KS_STATE_THREAD(stack_top)) {
        if (saved == nullptr) {
            ks_stack_set_top(top);
        }
    }
    ~scan_stack_from_here() { KS_STATE_THREAD(stack_top) = saved; }
};

// Runs `body`; returns the exception it raised ("" when it returned) as
// "Type: message", the way the exception prints.
template <typename F>
__attribute__((noinline)) std::string raised_by(F body) {
    scan_stack_from_here scan(__builtin_frame_address(0));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        body();
        nlr_pop();
        return "";
    }
    char text[160];
    ks_print_fixed_t fixed;
    ks_print_fixed_init(&fixed, text, sizeof(text));
    // Printing checks the native stack's depth: not against a limit a test has set.
    char *top = KS_STATE_THREAD(stack_top);
    KS_STATE_THREAD(stack_top) = nullptr;
    ks_obj_print_helper(&fixed.print, KS_OBJ_FROM_PTR(nlr.ret_val), PRINT_EXC);
    KS_STATE_THREAD(stack_top) = top;
    return text;
}

bool is_memory_error(ks_obj_t exc) { return ks_obj_exception_match(exc, &ks_type_MemoryError); }

template <typename F>
__attribute__((noinline)) ks_obj_t exception_of(F body) {
    scan_stack_from_here scan(__builtin_frame_address(0));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        body();
        nlr_pop();
        return KS_OBJ_NULL;
    }
    return KS_OBJ_FROM_PTR(nlr.ret_val);
}

size_t used_bytes(void) {
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

TEST_F(GcTest, MallocFailureRaisesMemoryErrorWithTheSize) {
    fake_outer::budget = 0;
    void *keep = m_malloc(100);
    // A root for the collections that the failing allocations run first.
    KS_STATE_VM(ks_sys_path_obj) = KS_OBJ_FROM_PTR(keep);
    size_t before = used_bytes();
    struct {
        const char *name;
        void (*body)(void);
        const char *expect;
    } cases[] = {
        {"m_malloc", [] { m_malloc(100000); }, "MemoryError: memory allocation failed, allocating 100000 bytes"},
        {"m_malloc_unscanned", [] { m_malloc_unscanned(70000); },
         "MemoryError: memory allocation failed, allocating 70000 bytes"},
        {"m_malloc_with_finaliser", [] { m_malloc_with_finaliser(50000); },
         "MemoryError: memory allocation failed, allocating 50000 bytes"},
        {"m_realloc", [] { m_realloc(nullptr, 65536); }, "MemoryError: memory allocation failed, allocating 65536 bytes"},
        {"huge size", [] { m_malloc(SIZE_MAX); }, "MemoryError: memory allocation failed, allocating 4294967295 bytes"},
        {"m_new overflowing count", [] { m_new<uint32_t>(SIZE_MAX / 2); },
         "MemoryError: memory allocation failed, allocating 4294967295 bytes"},
        {"ks_obj_malloc_helper", [] { ks_obj_malloc_helper(40000, &plain_type); },
         "MemoryError: memory allocation failed, allocating 40000 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raised_by(c.body), c.expect);
        collect_with_roots(nullptr, 0);  // drops the exception objects
        EXPECT_EQ(used_bytes(), before);
        check_heap();
    }
    // A failed m_realloc leaves the old block as it was.
    memset(keep, 0x42, 100);
    EXPECT_EQ(raised_by([&] { m_realloc(keep, 100000); }), "MemoryError: memory allocation failed, allocating 100000 bytes");
    EXPECT_EQ(gc_nbytes(keep), 112u);
    EXPECT_EQ(static_cast<uint8_t *>(keep)[99], 0x42);
    // Zero bytes is no failure.
    EXPECT_EQ(raised_by([] { EXPECT_EQ(m_malloc(0), nullptr); }), "");
}

// While locked, every raising allocation raises MemoryError and nothing on the heap
// changes. The message is "memory allocation failed, heap is locked" when the exception
// layer can store it without the heap.
TEST_F(GcTest, LockedHeapRaisesMemoryErrorAndCorruptsNothing) {
    void *keep = m_malloc(64);
    memset(keep, 0x17, 64);
    size_t before = used_bytes();
    gc_lock();
    for (auto body : {+[] { m_malloc(16); }, +[] { m_malloc_unscanned(1); }, +[] { m_realloc(nullptr, 8); },
                      +[] { ks_obj_malloc_helper(8, &plain_type); }}) {
        ks_obj_t exc = exception_of(body);
        ASSERT_NE(exc, KS_OBJ_NULL);
        EXPECT_TRUE(is_memory_error(exc));
        EXPECT_FALSE(gc_ptr_on_heap(KS_OBJ_TO_PTR(exc)));  // nothing came from the heap
        EXPECT_EQ(used_bytes(), before);
    }
    std::string text = raised_by([&] { m_realloc(keep, 128); });
    EXPECT_EQ(text, "MemoryError: memory allocation failed, heap is locked");
    EXPECT_EQ(gc_nbytes(keep), 64u);
    gc_unlock();
    EXPECT_EQ(used_bytes(), before);
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(static_cast<uint8_t *>(keep)[i], 0x17);
    }
    check_heap();
    EXPECT_NE(m_malloc(16), nullptr);
}

// ---- finalisers that raise ----------------------------------------------------------------------

TEST_F(GcTest, ExceptionInAFinaliserIsSwallowedAndTheCollectionGoesOn) {
    finaliser_log log;
    log.on_call = [](counted_obj_t *o) {
        if (o->id == 2) {
            ks_raise_ValueError(KS_ERROR_TEXT("finaliser failed"));
        }
        if (o->id == 3) {
            m_malloc(16);  // the heap is locked during finalisers: MemoryError
        }
    };
    for (int id = 1; id <= 4; id++) {
        new_counted(id);
    }
    collect_with_roots(nullptr, 0);
    for (int id = 1; id <= 4; id++) {
        EXPECT_EQ(log.calls(id), 1) << id;
    }
    EXPECT_FALSE(gc_is_locked());
    EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
    EXPECT_EQ(used_bytes(), 0u);
    check_heap();
    // And from a full collection inside an allocation.
    gc_deinit();
    use_heap(1024);
    for (int id = 1; id <= 4; id++) {
        new_counted(id);
    }
    fill_first_area();
    log.by_id.clear();
    EXPECT_NE(m_malloc(16), nullptr);  // collects: the four finalisers run
    EXPECT_EQ(log.total(), 4);
    EXPECT_FALSE(gc_is_locked());
}

// ---- the Python stack -------------------------------------------------------------------------

TEST_F(GcTest, PythonStackAllocatesInEightsAndRaisesWhenExhausted) {
    alignas(8) static uint8_t stack[64];
    ks_pystack_init(stack, stack + sizeof(stack));
    EXPECT_EQ(ks_pystack_limit(), 64u);
    uint8_t *a = static_cast<uint8_t *>(ks_pystack_alloc(1));
    uint8_t *b = static_cast<uint8_t *>(ks_pystack_alloc(12));
    EXPECT_EQ(a, stack);
    EXPECT_EQ(b, stack + 8);
    EXPECT_EQ(ks_pystack_usage(), 24u);
    for (size_t n : {41u, 100u, size_t(SIZE_MAX), size_t(SIZE_MAX - 6)}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(raised_by([&] { ks_pystack_alloc(n); }), "RuntimeError: pystack exhausted");
        EXPECT_EQ(ks_pystack_usage(), 24u);  // unchanged by the failure
    }
    EXPECT_EQ(raised_by([] { ks_pystack_alloc(40); }), "");  // exactly to the end
    EXPECT_EQ(ks_pystack_usage(), 64u);
    EXPECT_EQ(raised_by([] { ks_pystack_alloc(1); }), "RuntimeError: pystack exhausted");
    ks_pystack_free(b);
    EXPECT_EQ(ks_pystack_usage(), 8u);
    ks_pystack_free_all();
    EXPECT_EQ(ks_pystack_usage(), 0u);
}

// A jump puts the Python stack back where it was at the handler's push.
TEST_F(GcTest, PythonStackIsRestoredByAJump) {
    alignas(8) static uint8_t stack[256];
    ks_pystack_init(stack, stack + sizeof(stack));
    ks_pystack_alloc(16);
    EXPECT_EQ(raised_by([] {
                  ks_pystack_alloc(100);
                  ks_pystack_alloc(200);
              }),
              "RuntimeError: pystack exhausted");
    EXPECT_EQ(ks_pystack_usage(), 16u);
}

// ---- the native stack -------------------------------------------------------------------------

__attribute__((noinline)) int recurse(int depth) {
    ks_cstack_check();
    volatile char pad[64];
    pad[0] = char(depth);
    return depth > 0 ? recurse(depth - 1) + pad[0] : 0;
}

TEST_F(GcTest, NativeStackDepthCheck) {
    ks_stack_set_top(__builtin_frame_address(0));
    ks_stack_set_limit(4096);
    size_t usage = ks_stack_usage();
    EXPECT_GT(usage, 0u);
    EXPECT_LT(usage, 1024u);
    EXPECT_EQ(raised_by([] { recurse(10); }), "");
    EXPECT_EQ(raised_by([] { recurse(100000); }), "RuntimeError: maximum recursion depth exceeded");
    ks_stack_set_limit(0);
    EXPECT_EQ(raised_by([] { ks_cstack_check(); }), "RuntimeError: maximum recursion depth exceeded");
    // Without a top, nothing is checked (before the interpreter's start-up sets one).
    ks_stack_set_top(nullptr);
    nlr_buf_t nlr;
    bool raised = nlr_push(&nlr) != 0;
    if (!raised) {
        ks_cstack_check();
        nlr_pop();
    }
    EXPECT_FALSE(raised);
}


// The port's main stack becomes the depth check's top and limit, less the margin.
TEST_F(GcTest, StackControlInitUsesThePortsStack) {
    ks_stack_ctrl_init();
    char *top = reinterpret_cast<char *>(port_stack_get_top());
    EXPECT_EQ(KS_STATE_THREAD(stack_top), top);
    EXPECT_EQ(KS_STATE_THREAD(stack_limit),
              size_t(top - reinterpret_cast<char *>(port_stack_get_limit())) - KS_STACK_LIMIT_MARGIN);
}

}  // namespace
}  // namespace gc_test
