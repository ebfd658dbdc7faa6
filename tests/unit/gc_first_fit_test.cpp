// The free-block search judges the allocation table a word (sixteen blocks) at a time and
// through a per-byte table of free runs. Its result must stay the plain first fit: the
// first run of free blocks, counted from the area's search hint, that is long enough. This
// checks every allocation of a long random run against a block-by-block search of the table.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "py/modgc.h"
#include "tests/unit/gc_test_support.h"

namespace gc_test {
namespace {

unsigned block_kind(const ks_state_mem_area_t *a, size_t block) {
    return (a->gc_alloc_table_start[block / 4] >> (2 * (block % 4))) & 3;
}

// Where gc_alloc must place n blocks when no collection or growth is needed: the first fit
// from each area's hint, areas taken from gc_last_free_area on; null when nothing fits.
void *expected_first_fit(size_t n) {
    for (const ks_state_mem_area_t *a = KS_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        size_t run = 0;
        for (size_t block = a->gc_last_free_atb_index * 4; block < a->gc_alloc_table_byte_len * 4; block++) {
            run = block_kind(a, block) == 0 ? run + 1 : 0;
            if (run == n) {
                return a->gc_pool_start + (block + 1 - n) * KS_BYTES_PER_GC_BLOCK;
            }
        }
    }
    return nullptr;
}

// Mostly small requests, as objects make them, with some that span several table words.
size_t random_blocks(std::mt19937 &rng) {
    unsigned pick = rng() % 100;
    if (pick < 45) {
        return 1;
    }
    if (pick < 70) {
        return 2;
    }
    if (pick < 90) {
        return 3 + rng() % 14;  // up to one word of blocks
    }
    return 17 + rng() % 60;
}

alignas(16) uint8_t heap[48 * 1024 + 16];

TEST_F(GcTest, FirstFitSearchAgreesWithABlockByBlockSearch) {
#if defined(QLN_GC_COLLECT_EVERY_ALLOC)
    GTEST_SKIP() << "checks placement over thousands of allocations: a collection before each makes it hours";
#endif
    // The table's start moves against word boundaries and its length is not always a
    // multiple of four bytes, so the unaligned bytes at both ends are searched too. With a
    // growth budget the heap gains areas, and searches run across them.
    const struct {
        unsigned seed;
        size_t table_offset, size, growth_budget;
    } runs[] = {
        {1, 0, 48 * 1024, 0},
        {2024, 1, 48 * 1024 - 130, 0},
        {77777, 2, 40 * 1024 + 7, 0},
        {5, 3, 30 * 1024, 0},
        {99, 0, 6 * 1024, 40 * 1024},
        {31337, 1, 4 * 1024 + 40, 60 * 1024},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(testing::Message() << "seed " << run.seed);
        gc_deinit();
        gc_init(heap + run.table_offset, heap + run.table_offset + run.size);
        fake_outer::budget = run.growth_budget;
        ks_gc_disable();  // no collection: only the search (and growth) decides
        std::mt19937 rng(run.seed);
        std::vector<void *> live;
        size_t checked = 0;
        for (int step = 0; step < 20000; step++) {
            // Frees at random keep the table fragmented in every pattern.
            if (!live.empty() && rng() % 100 < 48) {
                size_t k = rng() % live.size();
                gc_free(live[k]);
                live[k] = live.back();
                live.pop_back();
                continue;
            }
            size_t n = random_blocks(rng);
            void *expected = expected_first_fit(n);
            void *got = gc_alloc(n * KS_BYTES_PER_GC_BLOCK, 0);
            if (expected == nullptr) {
                // Nothing fits: the heap grows when it may, and the new area serves.
                if (got != nullptr) {
                    live.push_back(got);
                }
                continue;
            }
            ASSERT_EQ(got, expected) << "step " << step << ", " << n << " blocks";
            live.push_back(got);
            checked++;
        }
        EXPECT_GT(checked, 5000u);
        if (run.growth_budget != 0) {
            EXPECT_GT(area_count(), 2u);
        }
        check_heap();
        ks_gc_enable();
    }
}

}  // namespace
}  // namespace gc_test
