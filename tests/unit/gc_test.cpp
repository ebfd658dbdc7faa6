// The collected heap: area layout, allocation and resizing rules, the free-search
// hints, reachability with the mark stack's overflow rescan, finalisers, growth from and
// return to the outer allocator, statistics, tracked allocations and the gc module.
//
// Each test runs on its own heap in a static buffer with a fake outer allocator, and puts
// the interpreter state back as it found it. Reachability is tested with explicit roots
// (gc_collect_start / gc_collect_root / gc_collect_end) so that stray stack words cannot
// keep anything alive; the native stack and registers have their own tests.
#include "tests/unit/gc_test_support.h"

#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "py/modgc.h"
#include "shared/runtime/gchelper.h"

namespace {

using gc_test::GcTest;
using gc_test::fake_outer;

// ---- area layout -------------------------------------------------------------------------

// The layout of an area of S bytes must keep its tables before its blocks and inside the
// area, and the table length must be the largest that does. The end is rounded down to a
// block boundary; the start may lie anywhere.
TEST_F(GcTest, LayoutTablesNeverOverlapBlocksForAnySize) {
    alignas(16) static uint8_t buf[2400 + 64];
    for (size_t off = 0; off < 16; off++) {
        for (size_t s = 0; s <= 2400; s++) {
            uint8_t *start = buf + 16 + off;
            uint8_t *end = start + s;
            gc_deinit();  // the last size's blocks go back (unpoisoned, under AddressSanitizer)
            buf[15 + off] = 0xA5;
            *end = 0xA5;
            gc_init(start, end);
            const ks_state_mem_area_t &a = KS_STATE_MEM(area);
            size_t len = a.gc_alloc_table_byte_len;
            size_t f = (4 * len + 7) / 8;
            SCOPED_TRACE(testing::Message() << "area size " << s << " start offset " << off);
            ASSERT_LE(a.gc_pool_end, end);
            ASSERT_GT(a.gc_pool_end + 16, end);
            EXPECT_EQ(buf[15 + off], 0xA5);  // nothing before the area is touched
            EXPECT_EQ(*end, 0xA5);           // nor past its end
            if (len == 0) {
                EXPECT_EQ(a.gc_pool_start, a.gc_pool_end);
                EXPECT_FALSE(gc_alloc_possible());
                EXPECT_EQ(gc_alloc(1, 0), nullptr);
                EXPECT_LT(a.gc_pool_end - start, ptrdiff_t(68)) << "room for a block was refused";  // one block needs 68 bytes
                continue;
            }
            EXPECT_TRUE(gc_alloc_possible());
            ASSERT_EQ(a.gc_alloc_table_start, start);
            ASSERT_EQ(a.gc_finaliser_table_start, a.gc_alloc_table_start + len + 1);
            ASSERT_EQ(a.gc_collect_table_start, a.gc_finaliser_table_start + f);
            ASSERT_LE(a.gc_collect_table_start + f, a.gc_pool_start);
            ASSERT_EQ(size_t(a.gc_pool_end - a.gc_pool_start), 64 * len);
            ASSERT_EQ(uintptr_t(a.gc_pool_start) % 16, 0u);
            // Largest: one more table byte would not fit.
            size_t avail = size_t(a.gc_pool_end - a.gc_alloc_table_start);
            size_t f1 = (4 * (len + 1) + 7) / 8;
            ASSERT_GT((len + 1) + 1 + 2 * f1 + 64 * (len + 1), avail);
            ASSERT_EQ(a.gc_alloc_table_start[len], 0);  // the terminating byte
        }
    }
}

// The simple formula L = ((S - 1) * 8) / 528 overlaps the last collect-table byte with the
// first block when S = 67 (mod 132); the sound layout takes one table byte less there.
TEST_F(GcTest, LayoutAtTheSizesWhereTheFormulaOverlaps) {
    alignas(16) static uint8_t buf[1024];
    uint8_t *end = buf + sizeof(buf);
    for (size_t s : {67u, 199u, 331u, 463u, 595u, 991u}) {
        SCOPED_TRACE(testing::Message() << "area size " << s);
        gc_init(end - s, end);
        ks_gc_disable();  // fill without collecting
        size_t formula = ((s - 1) * 8) / 528;
        const ks_state_mem_area_t &a = KS_STATE_MEM(area);
        EXPECT_EQ(a.gc_alloc_table_byte_len, formula - 1);
        // The formula's collect table would end one byte into the blocks.
        EXPECT_EQ(end - s + formula + 1 + 2 * ((4 * formula + 7) / 8), end - 64 * formula + 1);
        // Fill every block and scribble over it: the tables must survive.
        size_t n = 0;
        while (uint8_t *p = static_cast<uint8_t *>(gc_alloc(16, GC_ALLOC_FLAG_NO_SCAN))) {
            memset(p, 0xFF, 16);
            n++;
        }
        EXPECT_EQ(n, 4 * a.gc_alloc_table_byte_len);
        if (n > 0) {
            gc_test::check_heap();
        }
    }
}

TEST_F(GcTest, AreaOfComputeHeapSizeHoldsThatManyBlocks) {
    for (size_t k = 1; k <= 600; k++) {
        size_t bytes = gc_compute_heap_size(k);
        EXPECT_EQ(bytes % 16, 0u);
        for (size_t misalign : {0u, 4u, 8u, 12u}) {
            gc_test::use_heap(1024);
            std::vector<uint8_t> mem(bytes + 32);
            uint8_t *start = reinterpret_cast<uint8_t *>(KS_ALIGN_UP(uintptr_t(mem.data()), 16)) + misalign;
            gc_add(start, start + bytes);
            const ks_state_mem_area_t *added = KS_STATE_MEM(area).next;
            ASSERT_NE(added, nullptr) << k;
            EXPECT_EQ(static_cast<const void *>(added), start);
            EXPECT_GE(added->gc_alloc_table_byte_len * 4, k) << "blocks " << k << " misalign " << misalign;
            EXPECT_LE(added->gc_pool_end, start + bytes);
            // Unlink before the vector goes: the area is not the outer allocator's.
            KS_STATE_MEM(area).next = nullptr;
        }
    }
}

// gc_add of memory too small for an area record and one block links nothing and writes
// nothing; a reversed range is ignored.
TEST_F(GcTest, AddingTooLittleMemoryMakesNoArea) {
    alignas(16) static uint8_t mem[256];
    for (size_t size : {0u, 8u, 35u, 36u, 100u, 103u}) {
        memset(mem, 0xA5, sizeof(mem));
        gc_add(mem, mem + size);
        EXPECT_EQ(KS_STATE_MEM(area).next, nullptr) << size;
        for (size_t i = size; i < sizeof(mem); i++) {
            ASSERT_EQ(mem[i], 0xA5) << size;
        }
    }
    gc_add(mem + 128, mem);
    EXPECT_EQ(KS_STATE_MEM(area).next, nullptr);
    gc_add(mem, mem + sizeof(mem));  // room for a record and blocks
    ASSERT_NE(KS_STATE_MEM(area).next, nullptr);
    EXPECT_LE(KS_STATE_MEM(area).next->gc_pool_end, mem + sizeof(mem));
    KS_STATE_MEM(area).next = nullptr;  // not the outer allocator's to take back
}

// ---- allocation ---------------------------------------------------------------------------

TEST_F(GcTest, AllocationSizes) {
    struct {
        const char *name;
        size_t bytes;
        size_t expect;  // bytes of the allocation, 0 for none
    } cases[] = {
        {"zero bytes", 0, 0},        {"one byte", 1, 16},          {"one block", 16, 16},
        {"17 bytes", 17, 32},        {"three blocks", 48, 48},     {"49 bytes", 49, 64},
        {"SIZE_MAX", SIZE_MAX, 0},   {"SIZE_MAX - 14", SIZE_MAX - 14, 0},
        {"just above the limit", GC_MAX_ALLOC_BYTES + 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gc_info_t before, after;
        gc_info(&before);
        void *p = gc_alloc(c.bytes, 0);
        if (c.expect == 0) {
            EXPECT_EQ(p, nullptr);
            gc_info(&after);
            EXPECT_EQ(after.used, before.used);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % 16, 0u);
        EXPECT_EQ(gc_nbytes(p), c.expect);
        gc_free(p);
    }
    EXPECT_EQ(fake_outer::mallocs, 0);  // a hopeless size never asks the outer allocator
}

TEST_F(GcTest, AllocationIsZeroedEvenAfterReuse) {
    uint8_t *p = static_cast<uint8_t *>(gc_alloc(40, 0));
    ASSERT_NE(p, nullptr);
    memset(p, 0xEE, 48);
    gc_free(p);
    uint8_t *q = static_cast<uint8_t *>(gc_alloc(40, 0));
    EXPECT_EQ(q, p);  // first fit takes the same blocks again
    for (int i = 0; i < 48; i++) {
        ASSERT_EQ(q[i], 0) << i;
    }
}

TEST_F(GcTest, FirstFitAndTheSingleBlockHint) {
    void *a = gc_alloc(16, 0);
    void *b = gc_alloc(16, 0);
    void *c = gc_alloc(16, 0);
    void *d = gc_alloc(16, 0);
    void *e = gc_alloc(16, 0);
    EXPECT_EQ(static_cast<uint8_t *>(b), static_cast<uint8_t *>(a) + 16);
    EXPECT_EQ(static_cast<uint8_t *>(e), static_cast<uint8_t *>(a) + 64);
    // Five single blocks taken: the hint has moved to table byte 1 (blocks 4..7).
    EXPECT_EQ(KS_STATE_MEM(area).gc_last_free_atb_index, 1u);
    // Freeing block 1 lowers the hint, and the next single block is taken there.
    gc_free(b);
    EXPECT_EQ(KS_STATE_MEM(area).gc_last_free_atb_index, 0u);
    EXPECT_EQ(gc_alloc(16, 0), b);
    // A two-block request skips the one-block hole that freeing c leaves between b and d.
    gc_free(c);
    void *two = gc_alloc(32, 0);
    EXPECT_EQ(static_cast<uint8_t *>(two), static_cast<uint8_t *>(e) + 16);
    EXPECT_EQ(gc_alloc(16, 0), c);
    (void)d;
    gc_test::check_heap();
}

TEST_F(GcTest, FreeRules) {
    gc_free(nullptr);  // ignored
    void *p = gc_alloc(100, 0);
    gc_lock();
    gc_free(p);  // refused while locked
    EXPECT_EQ(gc_nbytes(p), 112u);
    gc_unlock();
    gc_free(p);
    EXPECT_EQ(gc_nbytes(p), 0u);
    gc_test::check_heap();
}

TEST_F(GcTest, LockedHeapRefusesAllocationAndKeepsItsState) {
    void *p = gc_alloc(32, 0);
    gc_info_t before, after;
    gc_info(&before);
    gc_lock();
    EXPECT_TRUE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_realloc(p, 64, true), nullptr);
    EXPECT_EQ(gc_realloc(nullptr, 16, true), nullptr);
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    gc_unlock();
    EXPECT_FALSE(gc_is_locked());
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(gc_nbytes(p), 32u);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
}

// ---- resizing ---------------------------------------------------------------------------------

TEST_F(GcTest, ReallocRules) {
    // A null pointer allocates; zero bytes frees.
    uint8_t *p = static_cast<uint8_t *>(gc_realloc(nullptr, 20, false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gc_nbytes(p), 32u);
    EXPECT_EQ(gc_realloc(p, 0, true), nullptr);
    EXPECT_EQ(gc_nbytes(p), 0u);

    // Same size and shrinking stay in place; the freed tail is reused.
    p = static_cast<uint8_t *>(gc_alloc(64, 0));
    uint8_t *after = static_cast<uint8_t *>(gc_alloc(16, 0));
    memset(p, 0x5A, 64);
    EXPECT_EQ(gc_realloc(p, 60, false), p);
    EXPECT_EQ(gc_realloc(p, 20, false), p);
    EXPECT_EQ(gc_nbytes(p), 32u);
    EXPECT_EQ(p[31], 0x5A);
    EXPECT_EQ(gc_alloc(16, 0), p + 32);
    EXPECT_EQ(gc_alloc(16, 0), p + 48);

    // Growing in place when the following blocks are free: the new part is zeroed.
    uint8_t *q = static_cast<uint8_t *>(gc_alloc(16, 0));
    gc_free(q);  // q's block is free again, and so is everything after it
    (void)after;
    uint8_t *r = static_cast<uint8_t *>(gc_alloc(16, 0));
    ASSERT_EQ(r, q);
    memset(r, 0x77, 16);
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(r + 16, 32);  // the test writes where the heap keeps free blocks
#endif
    memset(r + 16, 0x33, 32);  // stale bytes in the free blocks after it
    EXPECT_EQ(gc_realloc(r, 48, false), r);
    EXPECT_EQ(gc_nbytes(r), 48u);
    EXPECT_EQ(r[15], 0x77);
    for (int i = 16; i < 48; i++) {
        ASSERT_EQ(r[i], 0) << i;
    }

    // Growing when the next block is taken: refused without moving, moved with.
    uint8_t *blocker = static_cast<uint8_t *>(gc_alloc(16, 0));
    ASSERT_EQ(blocker, r + 48);
    EXPECT_EQ(gc_realloc(r, 64, false), nullptr);
    EXPECT_EQ(gc_nbytes(r), 48u);
    uint8_t *moved = static_cast<uint8_t *>(gc_realloc(r, 64, true));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, r);
    EXPECT_EQ(gc_nbytes(moved), 64u);
    EXPECT_EQ(moved[0], 0x77);
    EXPECT_EQ(moved[47], 0);
    EXPECT_EQ(gc_nbytes(r), 0u);  // the old allocation is freed
    gc_test::check_heap();
}

// Regression: a size near SIZE_MAX rounded to a tiny block count, took the shrinking path
// and freed the block it was asked to grow.
TEST_F(GcTest, ReallocRefusesSizesThatWouldWrap) {
    void *p = gc_alloc(48, 0);
    for (size_t n : {SIZE_MAX, SIZE_MAX - 14, SIZE_MAX - 15, GC_MAX_ALLOC_BYTES + 1}) {
        EXPECT_EQ(gc_realloc(p, n, true), nullptr) << n;
        EXPECT_EQ(gc_realloc(p, n, false), nullptr) << n;
        EXPECT_EQ(gc_nbytes(p), 48u) << n;
    }
    gc_test::check_heap();
}

// Regression: counting the free blocks after the last allocation of an area read the
// terminating table byte as free blocks past the area's end.
TEST_F(GcTest, ReallocNeverGrowsPastTheAreasEnd) {
    gc_test::use_heap(1024);
    fake_outer::budget = 0;  // no growth: only the first area
    ks_gc_disable();
    std::vector<void *> blocks;
    while (void *p = gc_alloc(16, 0)) {
        blocks.push_back(p);
    }
    size_t total = 4 * KS_STATE_MEM(area).gc_alloc_table_byte_len;
    ASSERT_EQ(blocks.size(), total);
    gc_free(blocks.back());
    void *last_but_one = blocks[total - 2];
    EXPECT_EQ(gc_realloc(last_but_one, 32, false), last_but_one);  // the last block is free
    EXPECT_EQ(gc_realloc(last_but_one, 48, false), nullptr);       // nothing lies past it
    EXPECT_EQ(gc_realloc(last_but_one, 48, true), nullptr);
    EXPECT_EQ(gc_nbytes(last_but_one), 32u);
    gc_test::check_heap();
}

TEST_F(GcTest, ReallocKeepsTheFinaliserAndScanFlagsWhenMoving) {
    gc_test::finaliser_log log;
    void *keep = gc_alloc(16, 0);
    gc_test::counted_obj_t *o =
        static_cast<gc_test::counted_obj_t *>(ks_obj_malloc_with_finaliser_helper(sizeof(gc_test::counted_obj_t), &gc_test::counted_type));
    o->id = 7;
    void *blocker = gc_alloc(16, 0);
    ASSERT_EQ(static_cast<uint8_t *>(blocker), reinterpret_cast<uint8_t *>(o) + 16);
    void *moved = gc_realloc(o, 64, true);
    ASSERT_NE(moved, o);
    // The unscanned buffer keeps its flag too: what it holds keeps nothing alive.
    uint8_t *data = static_cast<uint8_t *>(gc_alloc(16, GC_ALLOC_FLAG_NO_SCAN));
    void *child = gc_alloc(16, 0);
    memcpy(data, &child, sizeof(child));
    gc_alloc(16, 0);  // blocker
    uint8_t *data_moved = static_cast<uint8_t *>(gc_realloc(data, 80, true));
    ASSERT_NE(data_moved, data);
    void *roots[] = {keep, data_moved};
    gc_test::collect_with_roots(roots, 2);
    EXPECT_EQ(log.calls(7), 1);  // the moved object was unreachable: finalised once
    EXPECT_EQ(gc_nbytes(child), 0u);
    EXPECT_EQ(gc_nbytes(data_moved), 80u);
    gc_test::collect_with_roots(roots, 2);
    EXPECT_EQ(log.calls(7), 1);
}

// ---- reachability --------------------------------------------------------------------------

TEST_F(GcTest, OnlyAPointerToTheStartKeepsABlock) {
    struct {
        const char *name;
        size_t offset;  // where the root points, from the allocation's start
        bool kept;
    } cases[] = {
        {"start", 0, true},
        {"second word", 4, false},
        {"odd byte", 1, false},
        {"tail block", 16, false},
        {"last byte", 47, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t *p = static_cast<uint8_t *>(gc_alloc(48, 0));
        void *root = p + c.offset;
        gc_test::collect_with_roots(&root, 1);
        EXPECT_EQ(gc_nbytes(p) != 0, c.kept);
        gc_free(gc_nbytes(p) ? p : nullptr);
    }
}

TEST_F(GcTest, ScannedBlocksKeepTheirChildrenUnscannedOnesDoNot) {
    void **parent = static_cast<void **>(gc_alloc(32, 0));
    void **data = static_cast<void **>(gc_alloc(32, GC_ALLOC_FLAG_NO_SCAN));
    void *child_of_parent = gc_alloc(16, 0);
    void *child_of_data = gc_alloc(16, 0);
    parent[5] = child_of_parent;  // in the second block of the parent
    parent[6] = data;
    data[0] = child_of_data;
    void *root = parent;
    gc_test::collect_with_roots(&root, 1);
    EXPECT_NE(gc_nbytes(parent), 0u);
    EXPECT_NE(gc_nbytes(child_of_parent), 0u);
    EXPECT_NE(gc_nbytes(data), 0u);
    EXPECT_EQ(gc_nbytes(child_of_data), 0u);
}

TEST_F(GcTest, CyclesAreCollected) {
    void **a = static_cast<void **>(gc_alloc(16, 0));
    void **b = static_cast<void **>(gc_alloc(16, 0));
    a[0] = b;
    b[0] = a;
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_EQ(gc_nbytes(a), 0u);
    EXPECT_EQ(gc_nbytes(b), 0u);
}

// A comb: every node holds the next node and a leaf, so depth-first marking leaves one
// leaf per level on the mark stack and overflows it past 64 levels.
TEST_F(GcTest, DeepStructureSurvivesThroughTheOverflowRescan) {
    gc_test::use_heap(64 * 1024);
    constexpr int depth = 300;
    std::vector<void **> nodes, leaves;
    void **head = nullptr;
    for (int i = 0; i < depth; i++) {
        void **node = static_cast<void **>(gc_alloc(16, 0));
        void **leaf = static_cast<void **>(gc_alloc(16, 0));
        ASSERT_TRUE(node && leaf);
        node[0] = leaf;
        node[1] = head;
        leaf[0] = reinterpret_cast<void *>(uintptr_t(i) * 2 + 1);
        head = node;
        nodes.push_back(node);
        leaves.push_back(leaf);
    }
    void *garbage = gc_alloc(16, 0);
    gc_collect_start();
    gc_collect_ptr(head);
    EXPECT_EQ(KS_STATE_MEM(gc_stack_overflow), 1);  // the rescan is really needed
    gc_collect_end();
    for (int i = 0; i < depth; i++) {
        ASSERT_EQ(gc_nbytes(nodes[i]), 16u) << i;
        ASSERT_EQ(gc_nbytes(leaves[i]), 16u) << i;
    }
    EXPECT_EQ(gc_nbytes(garbage), 0u);
    gc_test::check_heap();
}

// A block of 200 pointers, each to a chain of three: the first 64 children go on the stack,
// the rest stay marked unscanned until the rescan reaches their chains.
TEST_F(GcTest, WideStructureSurvivesThroughTheOverflowRescan) {
    gc_test::use_heap(64 * 1024);
    constexpr int width = 200;
    void **fan = static_cast<void **>(gc_alloc(width * sizeof(void *), 0));
    std::vector<void **> ends;
    for (int i = 0; i < width; i++) {
        void **a = static_cast<void **>(gc_alloc(16, 0));
        void **b = static_cast<void **>(gc_alloc(16, 0));
        void **c = static_cast<void **>(gc_alloc(16, 0));
        a[0] = b;
        b[0] = c;
        fan[i] = a;
        ends.push_back(c);
    }
    void *root = fan;
    gc_test::collect_with_roots(&root, 1);
    for (int i = 0; i < width; i++) {
        ASSERT_EQ(gc_nbytes(ends[i]), 16u) << i;
    }
}

TEST_F(GcTest, InterpreterStateAndPythonStackAreRoots) {
    void *first_block = gc_alloc(16, 0);
    ASSERT_EQ(first_block, KS_STATE_MEM(area).gc_pool_start);
    void *in_thread = gc_alloc(16, 0);
    void *in_vm = gc_alloc(16, 0);
    void *in_tracked_head = gc_alloc(16, 0);
    void *on_pystack = gc_alloc(16, 0);
    void *above_pystack = gc_alloc(16, 0);
    alignas(8) static uint8_t pystack[256];
    ks_pystack_init(pystack, pystack + sizeof(pystack));
    void **frame = static_cast<void **>(ks_pystack_alloc(16));
    frame[1] = on_pystack;
    memcpy(pystack + 64, &above_pystack, sizeof(void *));  // beyond the used part
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_FROM_PTR(in_thread);
    KS_STATE_VM(ks_reload_exception) = KS_OBJ_FROM_PTR(in_vm);
    KS_STATE_VM(m_tracked_head) = in_tracked_head;
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_NE(gc_nbytes(in_thread), 0u);
    EXPECT_NE(gc_nbytes(in_vm), 0u);
    EXPECT_NE(gc_nbytes(in_tracked_head), 0u);
    EXPECT_NE(gc_nbytes(on_pystack), 0u);
    EXPECT_EQ(gc_nbytes(above_pystack), 0u);
    // The first area's record in the heap state is no root: its pool pointer would keep
    // block 0 alive for ever.
    EXPECT_EQ(gc_nbytes(first_block), 0u);
}

// ---- registers and the native stack ----------------------------------------------------------

#if defined(__i386__)
TEST_F(GcTest, RegisterSpillStoresTheCalleeSavedRegisters) {
    gc_helper_regs_t regs = {};
    uintptr_t *volatile array = regs;
    // The array's address travels in memory: with six registers clobbered, a build may have
    // no register left to give it.
    __asm__ volatile(
        "pushl %0\n"
        "movl $0x11111110, %%ebx\n"
        "movl $0x22222220, %%esi\n"
        "movl $0x33333330, %%edi\n"
        "call gc_helper_get_regs\n"
        "addl $4, %%esp\n"
        :
        : "m"(array)
        : "ebx", "esi", "edi", "eax", "ecx", "edx", "memory", "cc");
    EXPECT_EQ(regs[0], 0x11111110u);
    EXPECT_EQ(regs[1], 0x22222220u);
    EXPECT_EQ(regs[2], 0x33333330u);
    // The stack pointer inside the call: just below this function's frame.
    uintptr_t frame = uintptr_t(__builtin_frame_address(0));
    EXPECT_LT(regs[9], frame);
    EXPECT_LT(frame - regs[9], 4096u);
}
#endif

#if defined(__i386__)
// Leaves the new block's address only in a disguised form.
__attribute__((noinline)) void allocate_hidden(uintptr_t *hidden) {
    void *p = gc_alloc(16, 0);
    *hidden = uintptr_t(p) ^ 0x5A5A5A50u;
}

// A pointer held only in esi across a full collection: the spill must see it.
extern "C" __attribute__((noinline, used)) void gc_test_collect_trampoline(void) { gc_collect(); }

TEST_F(GcTest, PointerOnlyInACalleeSavedRegisterSurvives) {
    ks_stack_set_top(__builtin_frame_address(0));
    uintptr_t hidden;
    allocate_hidden(&hidden);
    uintptr_t out;
    __asm__ volatile(
        "movl %1, %%esi\n"
        "xorl $0x5A5A5A50, %%esi\n"  // only esi holds the real pointer now
        "movl %%esp, %%edi\n"
        "andl $-16, %%esp\n"
        "call gc_test_collect_trampoline\n"
        "movl %%edi, %%esp\n"
        "movl %%esi, %0\n"
        : "=m"(out)
        : "g"(hidden)
        : "esi", "edi", "eax", "ecx", "edx", "memory", "cc");
    EXPECT_EQ(gc_nbytes(reinterpret_cast<void *>(out)), 16u);
}
#endif

__attribute__((noinline)) bool allocate_collect_and_check(void) {
    void *volatile on_stack = gc_alloc(16, 0);
    gc_collect();
    return gc_nbytes(on_stack) == 16;
}

TEST_F(GcTest, PointerOnTheNativeStackSurvivesAFullCollection) {
    // Every frame below this one is scanned.
    ks_stack_set_top(__builtin_frame_address(0));
    EXPECT_TRUE(allocate_collect_and_check());
}

// ---- finalisers -----------------------------------------------------------------------------------

TEST_F(GcTest, FinaliserRunsExactlyOnceWhenUnreachable) {
    gc_test::finaliser_log log;
    auto *kept = gc_test::new_counted(1);
    auto *dropped = gc_test::new_counted(2);
    auto *freed = gc_test::new_counted(3);
    gc_free(freed);  // explicitly freed objects get no finaliser call
    void *root = kept;
    gc_test::collect_with_roots(&root, 1);
    EXPECT_EQ(log.calls(1), 0);
    EXPECT_EQ(log.calls(2), 1);
    EXPECT_EQ(log.calls(3), 0);
    gc_test::collect_with_roots(&root, 1);
    EXPECT_EQ(log.calls(2), 1);
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_EQ(log.calls(1), 1);
    (void)dropped;
}

TEST_F(GcTest, FinaliserSkipsAnObjectWhoseTypeWordIsNull) {
    gc_test::finaliser_log log;
    gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER);  // never given a type
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_EQ(log.total(), 0);
}

TEST_F(GcTest, FinalisersRunWhileTheHeapIsLocked) {
    gc_test::finaliser_log log;
    log.on_call = [](gc_test::counted_obj_t *) {
        EXPECT_TRUE(gc_is_locked());
        EXPECT_EQ(gc_alloc(16, 0), nullptr);
        EXPECT_EQ(m_malloc_maybe(16), nullptr);
        ks_gc_collect();  // no nested collection: it does nothing
    };
    gc_test::new_counted(1);
    gc_test::new_counted(2);
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_EQ(log.total(), 2);
    EXPECT_FALSE(gc_is_locked());
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    gc_test::check_heap();
}

TEST_F(GcTest, SweepAllRunsEveryFinaliserAndReturnsAddedAreas) {
    gc_test::use_heap(1024);
    fake_outer::budget = 1 << 20;
    ks_gc_disable();  // grow rather than collect the objects too early
    gc_test::finaliser_log log;
    std::vector<gc_test::counted_obj_t *> objs;
    for (int i = 0; i < 100; i++) {
        objs.push_back(gc_test::new_counted(i));
    }
    EXPECT_GT(gc_test::area_count(), 1u);
    EXPECT_EQ(log.total(), 0);
    gc_deinit();
    EXPECT_EQ(log.total(), 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(log.calls(i), 1) << i;
    }
    EXPECT_EQ(fake_outer::live(), 0u);
    EXPECT_FALSE(gc_alloc_possible());
    EXPECT_FALSE(gc_ptr_on_heap(objs[0]));
}

// ---- growth and return of areas ---------------------------------------------------------------

TEST_F(GcTest, HeapGrowsByRoughlyDoubling) {
    gc_test::use_heap(2048);
    fake_outer::budget = 1 << 20;
    ks_gc_disable();
    size_t first_blocks = 4 * KS_STATE_MEM(area).gc_alloc_table_byte_len;
    gc_test::fill_first_area();
    void *p = gc_alloc(16, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(gc_test::area_count(), 2u);
    const ks_state_mem_area_t *added = KS_STATE_MEM(area).next;
    EXPECT_EQ(fake_outer::last_size, gc_compute_heap_size(first_blocks));
    EXPECT_GE(added->gc_alloc_table_byte_len * 4, first_blocks);
    EXPECT_EQ(p, added->gc_pool_start);
    // The next area is as large as both so far.
    while (gc_test::area_count() == 2) {
        ASSERT_NE(gc_alloc(16, 0), nullptr);
    }
    EXPECT_EQ(fake_outer::last_size, gc_compute_heap_size(first_blocks + added->gc_alloc_table_byte_len * 4));
}

TEST_F(GcTest, GrowthIsCappedByTheLargestOuterBlock) {
    gc_test::use_heap(8192);
    ks_gc_disable();
    gc_test::fill_first_area();
    // Not even the request fits: no area, nothing asked.
    fake_outer::budget = gc_compute_heap_size(20);
    EXPECT_EQ(gc_alloc(16 * 30, 0), nullptr);
    EXPECT_EQ(fake_outer::mallocs, 0);
    // The request fits but a doubling area would not: the area takes what there is.
    fake_outer::budget = gc_compute_heap_size(40);
    void *p = gc_alloc(16 * 30, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(fake_outer::last_size, fake_outer::budget);
    EXPECT_EQ(gc_test::area_count(), 2u);
}

// Regression: when the outer allocator could not give a doubling area (its free memory in
// pieces smaller than it reported), the allocation failed although a smaller area would do.
TEST_F(GcTest, GrowthFallsBackToAnAreaJustLargeEnough) {
    gc_test::use_heap(8192);
    ks_gc_disable();
    gc_test::fill_first_area();
    fake_outer::budget = 1 << 20;
    fake_outer::fail_next = true;  // the doubling area cannot be had
    void *p = gc_alloc(16 * 30, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(fake_outer::last_size, gc_compute_heap_size(30));
    EXPECT_EQ(gc_test::area_count(), 2u);
}

TEST_F(GcTest, GrowthFailsCleanlyWhenTheOuterAllocatorIsShort) {
    gc_test::use_heap(1024);
    fake_outer::budget = 512;
    gc_info_t before, after;
    gc_info(&before);
    EXPECT_EQ(gc_alloc(4096, 0), nullptr);  // needs more than the outer allocator has
    EXPECT_EQ(fake_outer::mallocs, 0);
    fake_outer::budget = 1 << 20;
    fake_outer::fail_next = true;  // the outer allocator reports room but fails
    EXPECT_EQ(gc_alloc(4096, 0), nullptr);
    EXPECT_EQ(gc_test::area_count(), 1u);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
    EXPECT_NE(gc_alloc(4096, 0), nullptr);
    EXPECT_EQ(gc_test::area_count(), 2u);
}

TEST_F(GcTest, AutomaticCollectionComesBeforeGrowthUnlessDisabled) {
    gc_test::use_heap(1024);
    fake_outer::budget = 1 << 20;
    // The first area full of garbage: with collection on, the next allocation collects
    // instead of growing.
    gc_test::fill_first_area();
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_test::area_count(), 1u);
    EXPECT_EQ(fake_outer::mallocs, 0);
    EXPECT_GT(gc_test::free_blocks(&KS_STATE_MEM(area)), 0u);

    // With collection off, the same situation grows the heap without collecting.
    gc_test::fill_first_area();
    ks_gc_disable();
    EXPECT_EQ(ks_gc_isenabled(), ks_const_false);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_test::area_count(), 2u);
    EXPECT_EQ(gc_test::free_blocks(&KS_STATE_MEM(area)), 0u);  // nothing was collected
    // An explicit collection still runs and frees the garbage.
    ks_gc_collect();
    EXPECT_GT(gc_test::free_blocks(&KS_STATE_MEM(area)), 0u);
    ks_gc_enable();
    EXPECT_EQ(ks_gc_isenabled(), ks_const_true);
}

TEST_F(GcTest, AddedAreaReturnedOnlyWhenEmpty) {
    gc_test::use_heap(1024);
    fake_outer::budget = 1 << 20;
    ks_gc_disable();
    gc_test::fill_first_area();
    std::vector<void *> in_added;
    for (int i = 0; i < 8; i++) {
        in_added.push_back(gc_alloc(32, 0));
    }
    ASSERT_EQ(gc_test::area_count(), 2u);
    const ks_state_mem_area_t *added = KS_STATE_MEM(area).next;
    for (void *p : in_added) {
        ASSERT_TRUE(p >= static_cast<void *>(added->gc_pool_start) && p < static_cast<void *>(added->gc_pool_end));
    }
    // Live blocks keep the area: first two, then only the last one.
    void *both[] = {in_added.front(), in_added.back()};
    gc_test::collect_with_roots(both, 2);
    EXPECT_EQ(gc_test::area_count(), 2u);
    gc_test::collect_with_roots(&both[1], 1);
    EXPECT_EQ(gc_test::area_count(), 2u);
    EXPECT_EQ(fake_outer::frees, 0);
    EXPECT_EQ(gc_nbytes(in_added.back()), 32u);
    EXPECT_EQ(gc_nbytes(in_added.front()), 0u);
    // With nothing left in it, the next collection gives it back.
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_EQ(gc_test::area_count(), 1u);
    EXPECT_EQ(fake_outer::frees, 1);
    EXPECT_EQ(fake_outer::live(), 0u);
    // The first area is never given back, even when empty.
    EXPECT_TRUE(gc_alloc_possible());
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    gc_test::check_heap();
}

TEST_F(GcTest, MiddleAreaIsUnlinkedWhenItEmpties) {
    gc_test::use_heap(1024);
    fake_outer::budget = 1 << 20;
    ks_gc_disable();  // grow instead of collecting: one area after another
    gc_test::fill_first_area();
    std::vector<void *> per_area[4];
    while (gc_test::area_count() < 4) {
        void *p = gc_alloc(64, 0);
        ASSERT_NE(p, nullptr);
        per_area[gc_test::area_count() - 1].push_back(p);
    }
    ASSERT_FALSE(per_area[1].empty());
    ASSERT_FALSE(per_area[2].empty());
    ASSERT_FALSE(per_area[3].empty());
    // Keep one block of the second area and one of the fourth; the third empties.
    void *roots[] = {per_area[1][0], per_area[3][0]};
    gc_test::collect_with_roots(roots, 2);
    EXPECT_EQ(gc_test::area_count(), 3u);
    EXPECT_EQ(fake_outer::frees, 1);
    EXPECT_EQ(gc_nbytes(roots[0]), 64u);
    EXPECT_EQ(gc_nbytes(roots[1]), 64u);
    EXPECT_TRUE(gc_ptr_on_heap(roots[1]));
    EXPECT_FALSE(gc_ptr_on_heap(per_area[2][0]));
    gc_test::check_heap();
}

// The single-block hint of a later area must not hide a block freed in an earlier one.
TEST_F(GcTest, FreeInAnEarlierAreaResetsTheSearchArea) {
    gc_test::use_heap(1024);
    fake_outer::budget = 1 << 20;
    ks_gc_disable();
    std::vector<void *> first = gc_test::fill_first_area();
    void *in_second = gc_alloc(16, 0);
    ASSERT_EQ(gc_test::area_count(), 2u);
    EXPECT_EQ(KS_STATE_MEM(gc_last_free_area), KS_STATE_MEM(area).next);
    gc_test::check_heap();
    gc_free(first[3]);
    gc_test::check_heap();
    EXPECT_EQ(gc_alloc(16, 0), first[3]);
    (void)in_second;
    gc_test::check_heap();
}

// ---- statistics and the gc module -------------------------------------------------------------

TEST_F(GcTest, InfoCountsBlocksAndRuns) {
    gc_test::use_heap(4096);
    fake_outer::budget = 12345;
    gc_info_t info;
    gc_info(&info);
    size_t total = 64 * KS_STATE_MEM(area).gc_alloc_table_byte_len;
    EXPECT_EQ(info.total, total);
    EXPECT_EQ(info.used, 0u);
    EXPECT_EQ(info.free, total);
    EXPECT_EQ(info.max_free, total / 16);
    EXPECT_EQ(info.max_new_split, 12345u);
    void *one = gc_alloc(16, 0);
    gc_alloc(32, 0);
    gc_alloc(80, 0);
    gc_alloc(16, 0);
    gc_free(one);
    gc_info(&info);
    EXPECT_EQ(info.used, (2 + 5 + 1) * 16u);
    EXPECT_EQ(info.free, total - info.used);
    EXPECT_EQ(info.num_1block, 1u);
    EXPECT_EQ(info.num_2block, 1u);
    EXPECT_EQ(info.max_block, 5u);
    EXPECT_EQ(info.max_free, total / 16 - 9);
    EXPECT_EQ(ks_gc_mem_alloc(), KS_OBJ_NEW_SMALL_INT(ks_int_t(info.used)));
    EXPECT_EQ(ks_gc_mem_free(), KS_OBJ_NEW_SMALL_INT(ks_int_t(info.free + 12345)));
    EXPECT_EQ(ks_gc_isenabled(), ks_const_true);
    EXPECT_EQ(ks_gc_collect(), ks_const_none);
}

TEST_F(GcTest, PtrOnHeap) {
    uint8_t *p = static_cast<uint8_t *>(gc_alloc(32, 0));
    EXPECT_TRUE(gc_ptr_on_heap(p));
    EXPECT_TRUE(gc_ptr_on_heap(p + 31));
    EXPECT_FALSE(gc_ptr_on_heap(KS_STATE_MEM(area).gc_alloc_table_start));
    EXPECT_FALSE(gc_ptr_on_heap(KS_STATE_MEM(area).gc_pool_end));
    int local;
    EXPECT_FALSE(gc_ptr_on_heap(&local));
}

// ---- tracked allocations ------------------------------------------------------------------------

TEST_F(GcTest, TrackedAllocationsLiveUntilFreed) {
    uint8_t *a = static_cast<uint8_t *>(m_tracked_calloc(3, 10));
    uint8_t *b = static_cast<uint8_t *>(m_tracked_calloc(1, 100));
    uint8_t *c = static_cast<uint8_t *>(m_tracked_calloc(4, 4));
    ASSERT_TRUE(a && b && c);
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(a[i], 0);
    }
    EXPECT_TRUE(gc_ptr_on_heap(a));
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_NE(gc_nbytes(a - 8), 0u);
    EXPECT_NE(gc_nbytes(b - 8), 0u);
    EXPECT_NE(gc_nbytes(c - 8), 0u);
    m_tracked_free(b);  // from the middle of the list
    m_tracked_free(nullptr);
    gc_test::collect_with_roots(nullptr, 0);
    EXPECT_NE(gc_nbytes(a - 8), 0u);
    EXPECT_EQ(gc_nbytes(b - 8), 0u);
    EXPECT_NE(gc_nbytes(c - 8), 0u);
    m_tracked_free(c);  // the head
    m_tracked_free(a);
    EXPECT_EQ(KS_STATE_VM(m_tracked_head), nullptr);
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 0u);
}

TEST_F(GcTest, TrackedCallocRefusesOverflowingSizes) {
    gc_info_t before, after;
    gc_info(&before);
    EXPECT_EQ(m_tracked_calloc(SIZE_MAX / 2 + 1, 2), nullptr);
    EXPECT_EQ(m_tracked_calloc(2, SIZE_MAX / 2 + 1), nullptr);
    EXPECT_EQ(m_tracked_calloc(1, SIZE_MAX - 4), nullptr);  // the header addition wraps
    EXPECT_EQ(m_tracked_calloc(1, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(KS_STATE_VM(m_tracked_head), nullptr);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
}

// ---- the m_malloc layer ----------------------------------------------------------------------------

TEST_F(GcTest, MallocFamilyFlags) {
    void *scanned = m_malloc_maybe(16);
    void *unscanned = m_malloc_maybe_unscanned(16);
    void *child1 = gc_alloc(16, 0);
    void *child2 = gc_alloc(16, 0);
    memcpy(scanned, &child1, sizeof(void *));
    memcpy(unscanned, &child2, sizeof(void *));
    void *roots[] = {scanned, unscanned};
    gc_test::collect_with_roots(roots, 2);
    EXPECT_NE(gc_nbytes(child1), 0u);
    EXPECT_EQ(gc_nbytes(child2), 0u);
    EXPECT_EQ(m_malloc(0), nullptr);  // zero bytes: null, and no MemoryError
    EXPECT_EQ(m_malloc_maybe(SIZE_MAX), nullptr);
    EXPECT_EQ(m_new_maybe<uint32_t>(SIZE_MAX / 2), nullptr);  // count × size overflows
    void *p = m_malloc(40);
    EXPECT_EQ(m_realloc_maybe(p, 2000, false), p);  // the blocks after it are free
    void *q = m_realloc(p, 4000);
    EXPECT_EQ(gc_nbytes(q), 4000u);
    EXPECT_EQ(m_realloc(q, 0), nullptr);
    ks_obj_base_t *o = static_cast<ks_obj_base_t *>(ks_obj_malloc_helper(12, &gc_test::counted_type));
    EXPECT_EQ(o->type, &gc_test::counted_type);
    EXPECT_EQ(gc_nbytes(o), 16u);
}

}  // namespace
