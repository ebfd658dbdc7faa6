// The collected heap's test support: fixture, fake outer allocator, counted finalisers and
// the invariant checker.
#include "tests/unit/gc_test_support.h"

#include <stdlib.h>

#include <algorithm>

#include "py/qstr.h"

namespace gc_test {

// ---- fake outer allocator -------------------------------------------------------------------

size_t fake_outer::budget = 0;
bool fake_outer::fail_next = false;
int fake_outer::mallocs = 0;
int fake_outer::frees = 0;
size_t fake_outer::last_size = 0;
std::map<void *, void *> fake_outer::blocks;

// Clearing the map only forgets the blocks, it does not free them, so this must run when none is
// live. The zero budget stops the heap from growing until a test raises it.
void fake_outer::reset(void) {
    budget = 0;
    fail_next = false;
    mallocs = 0;
    frees = 0;
    last_size = 0;
    blocks.clear();
}

static void *fake_malloc(size_t size) {
    // The forced failure is tested first and used up by one request. Neither failing path touches
    // the counters or last_size.
    if (fake_outer::fail_next) {
        fake_outer::fail_next = false;
        return nullptr;
    }
    // A success does not lower the budget, which limits a single request: with 4096, two requests
    // of 4096 both succeed.
    if (size > fake_outer::budget) {
        return nullptr;
    }
    // Rounding up to 16 moves the pointer by at most 15 bytes and the step of 8 makes that 23, so
    // size bytes still fit within the 32 spare ones.
    uint8_t *raw = static_cast<uint8_t *>(malloc(size + 32));
    // 8-aligned but not 16-aligned, as the port's allocator may give.
    uint8_t *p = reinterpret_cast<uint8_t *>(KS_ALIGN_UP(uintptr_t(raw), 16)) + 8;
    fake_outer::blocks[p] = raw;
    fake_outer::mallocs++;
    fake_outer::last_size = size;
    return p;
}

static void fake_free(void *p) {
    auto it = fake_outer::blocks.find(p);
    // The assertion returns before anything is freed. A second free of the same block also ends
    // here, because the first one erased its entry.
    ASSERT_NE(it, fake_outer::blocks.end()) << "the heap freed a block the outer allocator never gave";
    free(it->second);
    fake_outer::blocks.erase(it);
    fake_outer::frees++;
}

// This ignores fail_next, so a test can promise the heap a block and then let the allocation fail.
static size_t fake_largest(void) { return fake_outer::budget; }

const gc_outer_allocator_t fake_outer::allocator = {fake_malloc, fake_free, fake_largest};

// ---- counted finalisers --------------------------------------------------------------------------

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(counted_type, 0, KS_TYPE_FLAG_NONE);
KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(plain_type, 0, KS_TYPE_FLAG_NONE);

// The hook is a plain function without a context argument, so it finds the live log here. Logs
// therefore cannot nest: a second one takes over this pointer.
static finaliser_log *current_log;

static void log_finaliser(ks_obj_t obj) {
    counted_obj_t *o = KS_OBJ_TO_PTR<counted_obj_t>(obj);
    // The type must be checked before id is read, since another type's object has no such field.
    if (o->base.type != &counted_type || current_log == nullptr) {
        return;
    }
    // A missing id starts at 0, so a finaliser that runs twice shows as 2. The count is raised
    // before on_call, which can therefore read it.
    current_log->by_id[o->id]++;
    if (current_log->on_call) {
        current_log->on_call(o);
    }
}

finaliser_log::finaliser_log() : saved(gc_finaliser_hook) {
    current_log = this;
    gc_finaliser_hook = log_finaliser;
}

finaliser_log::~finaliser_log() {
    current_log = nullptr;
    gc_finaliser_hook = saved;
}

int finaliser_log::total(void) const {
    int n = 0;
    for (const auto &e : by_id) {
        n += e.second;
    }
    return n;
}

counted_obj_t *new_counted(int id) {
    counted_obj_t *o = static_cast<counted_obj_t *>(ks_obj_malloc_with_finaliser_helper(sizeof(counted_obj_t), &counted_type));
    o->id = id;
    return o;
}

// ---- heaps and collections -------------------------------------------------------------------------


void use_heap(size_t size) {
    if (size > sizeof(interp::heap_area)) {
        size = sizeof(interp::heap_area);
    }
    // The old heap goes first, so that its added areas return to the outer allocator. Unlike
    // InterpTest::use_heap, this does not set up the name pools again.
    gc_deinit();
    gc_init(interp::heap_area, interp::heap_area + size);
}

void collect_with_roots(void **roots, size_t n) {
    gc_collect_start();
    // The extra roots must be traced before the collection is ended. A pointer held only in a
    // test's local variable keeps nothing alive here.
    gc_collect_root(roots, n);
    gc_collect_end();
}

size_t area_count(void) {
    size_t n = 0;
    for (const ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        n++;
    }
    return n;
}

static unsigned kind(const ks_state_mem_area_t *a, size_t block) {
    // Each byte holds four blocks of two bits, lowest first: block 6 is in byte 1, shifted by 4.
    // The values are 0 free, 1 head, 2 tail and 3 marked head.
    return (a->gc_alloc_table_start[block / 4] >> (2 * (block % 4))) & 3;
}

size_t free_blocks(const ks_state_mem_area_t *a) {
    size_t n = 0;
    for (size_t b = 0; b < a->gc_alloc_table_byte_len * 4; b++) {
        n += kind(a, b) == 0;
    }
    return n;
}

std::vector<void *> fill_first_area(void) {
    std::vector<void *> got;
    for (size_t n = free_blocks(&KS_STATE_MEM(area)); n > 0; n--) {
        void *p = gc_alloc(16, 0);
        EXPECT_NE(p, nullptr);
        got.push_back(p);
    }
    // The sort gives address order whatever order the allocator chose.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(free_blocks(&KS_STATE_MEM(area)), 0u);
    return got;
}

void check_heap(void) {
    bool before_search_area = true;
    for (const ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        size_t len = a->gc_alloc_table_byte_len;
        size_t blocks = 4 * len;
        // The bit tables hold one bit per block, rounded up to bytes: 12 blocks take 2.
        size_t f = (blocks + 7) / 8;
        bool is_search_area = a == KS_STATE_MEM(gc_last_free_area);
        if (is_search_area) {
            before_search_area = false;
        }
        ASSERT_LE(a->gc_collect_table_start + f, a->gc_pool_start);
        ASSERT_EQ(size_t(a->gc_pool_end - a->gc_pool_start), 16 * blocks);
        ASSERT_EQ(a->gc_alloc_table_start[len], 0) << "terminating byte";
        unsigned prev = 0;
        for (size_t b = 0; b < blocks; b++) {
            unsigned k = kind(a, b);
            ASSERT_NE(k, 3u) << "a mark outside a collection, block " << b;
            if (k == 2) {
                // Kinds 1 2 2 are one object of three blocks, while 0 2 is broken. As prev
                // restarts at 0, a tail in an area's first block fails too.
                ASSERT_TRUE(prev == 1 || prev == 2) << "a tail without head, block " << b;
            }
            if (k != 0) {
                ASSERT_LE(b, a->gc_last_used_block) << "a used block above gc_last_used_block";
            } else {
                // Allocation starts its search at gc_last_free_area, so earlier areas must be
                // full. Within that area the hint counts table bytes: a hint of 5 means that
                // blocks 0 to 19 are in use.
                ASSERT_FALSE(before_search_area) << "a free block in an area before the search area";
                if (is_search_area) {
                    ASSERT_GE(b / 4, a->gc_last_free_atb_index) << "a free block before the hint";
                }
            }
            bool fin = (a->gc_finaliser_table_start[b / 8] >> (b % 8)) & 1;
            if (fin) {
                ASSERT_EQ(k, 1u) << "a finaliser bit off a head, block " << b;
            }
            prev = k;
        }
    }
    ASSERT_FALSE(before_search_area) << "the search area is not in the list";
}

// ---- the fixture ---------------------------------------------------------------------------------------

void GcTest::SetUp() {
    saved_hook_ = gc_finaliser_hook;
    gc_finaliser_hook = nullptr;
    fake_outer::reset();
    InterpTest::SetUp();  // with the name pools: exception printing names types through them
}

void GcTest::TearDown() {
    // The base class tears the heap down first, and that is what returns added areas. Blocks still
    // live afterwards are leaks, and the loop below frees them through their underlying pointers.
    InterpTest::TearDown();
    EXPECT_EQ(fake_outer::live(), 0u) << "added areas not given back at teardown";
    for (auto &b : fake_outer::blocks) {
        free(b.second);
    }
    fake_outer::blocks.clear();
    gc_finaliser_hook = saved_hook_;
}

}  // namespace gc_test
