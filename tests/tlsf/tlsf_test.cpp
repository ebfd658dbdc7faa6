// Tests of the pool manager under the general allocator: class search, merging, realloc in place and by
// moving, fit size, exhaustion, extra pools, bad sizes and pointers, and a randomised run against a model.
//
// Most tests lay out blocks of exact sizes from the start of a fresh pool ("carving") and then take the rest
// of the pool as well, so the only free blocks are the ones the test frees; the pool walk is the witness.
#include "lib/tlsf/tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The gap between the end of one block's usable bytes and the start of the next one's. The tests
// add it to step from block to block, and a merge turns it into usable space.
constexpr size_t kOverhead = TLSF_BLOCK_OVERHEAD;
constexpr size_t kMin = TLSF_BLOCK_SIZE_MIN;
constexpr size_t kAlign = TLSF_ALIGN_SIZE;
// Larger than the fixture's 64 KiB arena (0x42000 is 270336 bytes), so the size index reaches
// beyond the memory present. FitSizeOfOddSizes relies on that.
constexpr size_t kBoardBound = 0x42000;
constexpr size_t kSeparator = 16;  // a used block kept between blocks that must not merge

// Needs kAlign to be a power of two: with 8, 100 becomes 107 & ~7 = 104. The addition wraps for
// sizes near SIZE_MAX, so the tests pass it only ordinary request sizes.
constexpr size_t round_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// One entry of a pool walk. `ptr` is the address the allocator hands out, not the start of the
// block's header, and `size` is the usable size without the overhead.
struct BlockInfo {
    char *ptr;
    size_t size;
    bool used;
};

// Takes a snapshot of the pool in walk order. The callback is a plain function pointer, so the
// lambda captures nothing and reaches the vector through `user`. A later malloc, free or realloc
// makes the snapshot stale, so tests walk again after each change they want to see.
std::vector<BlockInfo> walk(pool_t pool) {
    std::vector<BlockInfo> out;
    tlsf_walk_pool(
        pool,
        [](void *ptr, size_t size, int used, void *user) {
            static_cast<std::vector<BlockInfo> *>(user)->push_back({static_cast<char *>(ptr), size, used != 0});
        },
        &out);
    return out;
}

// Keeps the order of walk(), which the merge test needs because it compares its expected blocks
// with these index by index.
std::vector<BlockInfo> free_blocks(pool_t pool) {
    std::vector<BlockInfo> out;
    for (const BlockInfo &b : walk(pool)) {
        if (!b.used) out.push_back(b);
    }
    return out;
}

// Returns 0 when no block is free, so a full pool and a largest block of size 0 look the same to
// callers.
size_t largest_free(pool_t pool) {
    size_t best = 0;
    for (const BlockInfo &b : free_blocks(pool)) best = std::max(best, b.size);
    return best;
}

// Depends on the index as well as the seed, so bytes that were shifted or taken from another block
// show up. The arithmetic wraps modulo 2^32 and the shift binds before the xor: seed 0 at index 1
// gives x = 40503, then (4 ^ 40503) cut to a byte, 0x33.
uint8_t pattern_byte(uint32_t seed, size_t i) {
    uint32_t x = seed * 2654435761u + uint32_t(i) * 40503u;
    return uint8_t(x >> 13 ^ x);
}

void fill(void *p, size_t n, uint32_t seed) {
    auto *b = static_cast<uint8_t *>(p);
    for (size_t i = 0; i < n; i++) b[i] = pattern_byte(seed, i);
}

// Each byte depends only on seed and index, so a prefix of a filled range passes with the same
// seed. The realloc tests use this to check min(old, new) bytes. With n of 0 the answer is true.
bool holds(const void *p, size_t n, uint32_t seed) {
    auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++) {
        if (b[i] != pattern_byte(seed, i)) return false;
    }
    return true;
}

// Each test starts from one pool that is a single free block inside `arena`. Tests driven by a
// table call TearDown() and SetUp() themselves between cases: the first checks the state the last
// case left, the second builds a new control structure over the same memory, which makes earlier
// block pointers and added pools meaningless.
class Tlsf : public ::testing::Test {
protected:
    void SetUp() override {
        tlsf = tlsf_create_with_pool(arena, sizeof arena, kBoardBound);
        ASSERT_NE(tlsf, nullptr);
        pool = tlsf_get_pool(tlsf);
        ASSERT_NE(pool, nullptr);
        std::vector<BlockInfo> blocks = walk(pool);
        // A fresh pool must be one free block. Its size is kept as `capacity`, the yardstick by
        // which later tests decide that everything was given back and merged.
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_FALSE(blocks[0].used);
        capacity = blocks[0].size;
    }

    void TearDown() override { EXPECT_EQ(tlsf_check(tlsf), 0); }

    // Allocates blocks of exactly these sizes back to back from the start of the fresh pool; with `take_rest`
    // the rest of the pool is allocated too.
    std::vector<char *> carve(const std::vector<size_t> &sizes, bool take_rest = true) {
        // The function returns a value, so it can use only EXPECT checks: gtest's ASSERT macros
        // need a function returning void.
        std::vector<char *> out;
        for (size_t size : sizes) {
            auto *p = static_cast<char *>(tlsf_malloc(tlsf, size));
            EXPECT_NE(p, nullptr);
            // Sizes passed in must be multiples of kAlign and at least kMin, otherwise the
            // allocator rounds them up and this check fails.
            EXPECT_EQ(tlsf_block_size(p), size);
            if (!out.empty()) {
                // Back to back means exactly one overhead between the end of a block and the next
                // pointer. Tests depend on this to know which blocks are neighbours.
                EXPECT_EQ(p, out.back() + tlsf_block_size(out.back()) + kOverhead);
            }
            out.push_back(p);
        }
        if (take_rest) {
            // After carving, the rest is one free block, so asking for exactly its size leaves
            // nothing free. The pointer is dropped on purpose: the block stays used until the
            // fixture is rebuilt.
            EXPECT_NE(tlsf_malloc(tlsf, largest_free(pool)), nullptr);
            EXPECT_TRUE(free_blocks(pool).empty());
        }
        return out;
    }

    // Carves each size with a used separator behind it, so that freeing them never merges.
    std::vector<char *> carve_apart(const std::vector<size_t> &sizes) {
        // Sizes {40, 48} become the layout {40, 16, 48, 16}. The separators stay allocated, and
        // the even positions are picked out again below, so the result has the same indices as
        // `sizes`.
        std::vector<size_t> layout;
        for (size_t size : sizes) {
            layout.push_back(size);
            layout.push_back(kSeparator);
        }
        std::vector<char *> all = carve(layout);
        std::vector<char *> out;
        for (size_t i = 0; i < all.size(); i += 2) out.push_back(all[i]);
        return out;
    }

    alignas(16) unsigned char arena[64 * 1024];
    // Memory for a second pool. The fixture does not register it; tests that want it call
    // tlsf_add_pool() after each SetUp().
    alignas(16) unsigned char second[16 * 1024];
    tlsf_t tlsf = nullptr;
    pool_t pool = nullptr;
    size_t capacity = 0;
};

// ---- creation ------------------------------------------------------------------------------------------

TEST(TlsfCreate, AcceptsOrRejectsRegions) {
    // Shared by the cases: each successful creation writes a new control structure over the
    // previous one, so nothing from an earlier case may be used later.
    alignas(16) static unsigned char mem[32 * 1024];
    struct Case {
        const char *name;
        unsigned char *mem;
        size_t bytes;
        size_t max_bytes;
        bool ok;
    };
    // The space the control structure needs follows from the bound: 1024 bytes are too few for the
    // board's bound, while 400 are enough for a bound of 16. A bound also limits the pool, so 32
    // KiB under a bound of 4096 is refused.
    const Case cases[] = {
        {"null memory", nullptr, sizeof mem, kBoardBound, false},
        {"too small for the control structure", mem, 64, kBoardBound, false},
        {"smaller than the board's control structure", mem, 1024, kBoardBound, false},
        {"board bound", mem, sizeof mem, kBoardBound, true},
        {"misaligned start", mem + 3, sizeof mem - 3, kBoardBound, true},
        {"bound 0 sizes the index for the first pool", mem, sizeof mem, 0, true},
        {"tiny bound and a tiny pool", mem, 400, 16, true},
        {"pool larger than the bound", mem, sizeof mem, 4096, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tlsf_t t = tlsf_create_with_pool(c.mem, c.bytes, c.max_bytes);
        ASSERT_EQ(t != nullptr, c.ok);
        // A rejected region has no handle to examine, so the remaining checks apply to accepted
        // ones only.
        if (!t) continue;
        // For the start at mem + 3 this shows that the allocator moved up to an aligned address by
        // itself. The check of the block's end below then shows that the move did not push the
        // pool past the region.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % kAlign, 0u);
        EXPECT_EQ(tlsf_check(t), 0);
        std::vector<BlockInfo> blocks = walk(tlsf_get_pool(t));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FALSE(blocks[0].used);
        EXPECT_LE(blocks[0].ptr + blocks[0].size, reinterpret_cast<char *>(c.mem) + c.bytes);
        EXPECT_TRUE(tlsf_contains(t, blocks[0].ptr));
        void *p = tlsf_malloc(t, blocks[0].size);  // the whole pool in one block
        EXPECT_EQ(p, blocks[0].ptr);
        tlsf_free(t, p);
        EXPECT_EQ(tlsf_check(t), 0);
    }
}

// The smallest region that works holds the control structure and exactly one smallest block.
TEST(TlsfCreate, SmallestRegionHoldsOneSmallestBlock) {
    alignas(16) static unsigned char mem[4096];
    // Grows the region one alignment step at a time until creation first succeeds. The size test
    // comes first in the condition, so creation is never tried with more bytes than `mem` has.
    size_t bytes = 0;
    while (bytes < sizeof mem && !tlsf_create_with_pool(mem, bytes, kBoardBound)) bytes += kAlign;
    ASSERT_LT(bytes, sizeof mem);
    // The loop dropped the handle it got, so the structure is created again at the size found,
    // over the same memory.
    tlsf_t t = tlsf_create_with_pool(mem, bytes, kBoardBound);
    std::vector<BlockInfo> blocks = walk(tlsf_get_pool(t));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, kMin);
    EXPECT_NE(tlsf_malloc(t, kMin), nullptr);
    // The only block has just been taken, so even a single byte must be refused.
    EXPECT_EQ(tlsf_malloc(t, 1), nullptr);
    EXPECT_EQ(tlsf_check(t), 0);
}

// ---- allocation ----------------------------------------------------------------------------------------

TEST_F(Tlsf, BlocksAreAlignedAndLargeEnough) {
    const size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 100, 255, 256, 257, 1000, 4097, 12345};
    std::vector<void *> live;
    uint32_t seed = 1;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        void *p = tlsf_malloc(tlsf, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kAlign, 0u);
        size_t got = tlsf_block_size(p);
        EXPECT_GE(got, std::max(size, kMin));
        // The excess has a limit because a remainder is split off as soon as it can hold an
        // overhead and a smallest block. For a request of 100 with 8-byte alignment the size stays
        // below 104 + kOverhead + kMin.
        EXPECT_LT(got, std::max(round_up(size), kMin) + kOverhead + kMin);  // split off whatever is left
        EXPECT_TRUE(tlsf_pool_contains(pool, p));
        // Writes the whole usable size, not just the requested bytes. If the reported size were
        // too large, this would damage a header or a neighbour, which the checks after the loop
        // would notice.
        fill(p, got, seed++);
        live.push_back(p);
    }
    EXPECT_EQ(tlsf_check(tlsf), 0);
    // The seeds restart at 1 and `live` is in allocation order, so each block meets the seed it
    // was filled with.
    seed = 1;
    for (void *p : live) EXPECT_TRUE(holds(p, tlsf_block_size(p), seed++));
    EXPECT_NE(tlsf_malloc(tlsf, 0), tlsf_malloc(tlsf, 0));  // zero-byte blocks are distinct blocks
}

// Classes: 8 bytes wide below 256, 1/32 of the power of two above (32 wide between 1024 and 2047).
TEST_F(Tlsf, SearchTakesTheSmallestClassThatFitsThenScansItsOwnClass) {
    struct Case {
        const char *name;
        std::vector<size_t> blocks;  // laid out apart from each other, then freed in `free_order`
        std::vector<int> free_order;
        size_t request;
        int expect;  // index of the block served, -1 for none
    };
    // A request inside a class starts its search at the next class up, where any block fits. 1060
    // rounds to 1064, inside 1056..1087, so the 1200 block is served although the 1064 one would
    // do. Only when no larger class has a block is the own class scanned: for 1072, the list holds
    // 1064 (freed last, so first) and then 1080, and the scan passes over the first.
    const Case cases[] = {
        {"small sizes have exact classes", {40, 48, 56}, {0, 1, 2}, 41, 1},
        {"a request at a class start takes that class", {1024, 2048}, {1, 0}, 1024, 0},
        {"a request inside a class prefers a larger class", {1064, 1200}, {0, 1}, 1060, 1},
        {"the smallest suitable class wins", {4096, 1536, 2048}, {0, 1, 2}, 1500, 1},
        {"own class is scanned when nothing larger is free", {1080}, {0}, 1064, 0},
        {"the scan skips blocks of the class that are too small", {1080, 1064}, {0, 1}, 1072, 0},
        {"the most recently freed block of a class comes first", {1024, 1024}, {0, 1}, 1000, 1},
        {"no block large enough", {1064, 512}, {0, 1}, 1072, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the previous case's pool before it is discarded, then starts again from a single
        // free block.
        TearDown();
        SetUp();
        std::vector<char *> blocks = carve_apart(c.blocks);
        // The order matters: the last block freed into a class is the first one found there, which
        // two of the cases test.
        for (int i : c.free_order) tlsf_free(tlsf, blocks[size_t(i)]);
        void *p = tlsf_malloc(tlsf, c.request);
        EXPECT_EQ(p, c.expect < 0 ? nullptr : blocks[size_t(c.expect)]);
        if (p) {
            EXPECT_GE(tlsf_block_size(p), c.request);
        }
        EXPECT_EQ(tlsf_check(tlsf), 0);
    }
}

// ---- freeing and merging -------------------------------------------------------------------------------

TEST_F(Tlsf, FreeMergesWithBothNeighbours) {
    // The sizes all differ, so a merge with the wrong neighbour gives a wrong total and not just a
    // wrong address.
    const std::vector<size_t> sizes = {64, 96, 128, 160, 192};
    struct Case {
        const char *name;
        std::vector<int> free_order;
        bool rest_free;  // the rest of the pool behind the last block stays free
        size_t free_count;
    };
    const Case cases[] = {
        {"no free neighbour", {2}, false, 1},
        {"joins the block before it", {1, 2}, false, 1},
        {"joins the block after it", {3, 2}, false, 1},
        {"the middle block joins both into one", {1, 3, 2}, false, 1},
        {"the pool's first block joins the block after it", {1, 0}, false, 1},
        {"the block after the pool's first joins it", {0, 1}, false, 1},
        {"the last block joins the free rest of the pool", {4}, true, 1},
        {"blocks apart stay apart", {0, 2, 4}, false, 3},
        {"freeing everything gives back the whole pool", {4, 0, 2, 1, 3}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // With the rest taken, the last block has a used neighbour behind it. Where rest_free is
        // set, the rest stays free and can join that block.
        std::vector<char *> blocks = carve(sizes, !c.rest_free);
        std::vector<bool> freed(sizes.size(), false);
        for (int i : c.free_order) {
            tlsf_free(tlsf, blocks[size_t(i)]);
            freed[size_t(i)] = true;
            // Checked after every single free, so a failure points to the step that broke the
            // structure and not to the end of the sequence.
            ASSERT_EQ(tlsf_check(tlsf), 0);
        }

        // Model: runs of adjacent freed blocks (and the free rest) become one block each.
        std::vector<BlockInfo> expect;
        bool in_run = false;
        for (size_t i = 0; i < sizes.size(); i++) {
            if (!freed[i]) {
                in_run = false;
            } else if (in_run) {
                // The overhead between two merged blocks becomes usable. Freeing 96, 128 and 160
                // gives one block of 384 + 2 * kOverhead.
                expect.back().size += kOverhead + sizes[i];
            } else {
                expect.push_back({blocks[i], sizes[i], false});
                in_run = true;
            }
        }
        if (c.rest_free) {
            char *rest = blocks.back() + sizes.back() + kOverhead;
            // The first carved block starts where the fresh pool's only block did, so the pool's
            // usable end is blocks.front() + capacity. Subtracting the distance to the rest leaves
            // the rest's size.
            size_t rest_size = capacity - size_t(rest - blocks.front());
            // Here `in_run` tells whether the last carved block was freed, in which case the rest
            // extends that run instead of forming a block of its own.
            if (in_run) {
                expect.back().size += kOverhead + rest_size;
            } else {
                expect.push_back({rest, rest_size, false});
            }
        }

        std::vector<BlockInfo> got = free_blocks(pool);
        // Both counts must match before the loop, which indexes the two vectors together.
        ASSERT_EQ(got.size(), c.free_count);
        ASSERT_EQ(expect.size(), c.free_count);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].ptr, expect[i].ptr);
            EXPECT_EQ(got[i].size, expect[i].size);
        }
        // A merged block serves a request of its whole size from where it starts.
        EXPECT_EQ(tlsf_malloc(tlsf, got[0].size), got[0].ptr);
    }
}

TEST_F(Tlsf, BadPointersAreIgnored) {
    std::vector<char *> blocks = carve({64, 64, 64}, false);
    fill(blocks[0], 64, 9);  // what an interior pointer finds in front of it
    // Its neighbours on both sides are still used, so the block does not merge and keeps its own
    // place in the pool.
    tlsf_free(tlsf, blocks[1]);  // freed once already: a double free below
    int outside = 0;
    struct Case {
        const char *name;
        void *ptr;
    };
    const Case cases[] = {
        {"null", nullptr},
        {"outside every pool", &outside},
        {"misaligned", blocks[0] + 1},
        {"inside a block", blocks[0] + 16},
        {"already freed", blocks[1]},
        {"the control structure", tlsf},
        {"past the last block", reinterpret_cast<char *>(arena) + sizeof arena - kAlign},
    };
    // Taken after the deliberate free above, so each bad call is compared with a pool that already
    // contains one free block between used ones.
    const std::vector<BlockInfo> before = walk(pool);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tlsf_free(tlsf, c.ptr);
        // Null is left out for realloc because there it is a valid request to allocate, which
        // would change the pool.
        if (c.ptr) {
            EXPECT_EQ(tlsf_realloc(tlsf, c.ptr, 32), nullptr);
        }
        std::vector<BlockInfo> after = walk(pool);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++) {
            EXPECT_EQ(after[i].ptr, before[i].ptr);
            EXPECT_EQ(after[i].size, before[i].size);
            EXPECT_EQ(after[i].used, before[i].used);
        }
        EXPECT_EQ(tlsf_check(tlsf), 0);
    }
    tlsf_free(nullptr, blocks[0]);  // no control structure: nothing happens
    EXPECT_EQ(tlsf_block_size(blocks[0]), 64u);
    EXPECT_TRUE(walk(pool)[0].used);
}

// ---- realloc -------------------------------------------------------------------------------------------

TEST_F(Tlsf, ReallocGrowsAndShrinksInPlaceOrMoves) {
    struct Case {
        const char *name;
        size_t size;       // the block being resized
        size_t next;       // the block right behind it
        bool next_free;
        size_t new_size;
        bool in_place;
        size_t expect_size;   // block size afterwards (in place only)
        size_t expect_after;  // size of the free block right behind it afterwards, 0 for a used one
    };
    // Growing 64 into a free 256 to reach 200 leaves 64 + 256 - 200 = 120 free, as the one
    // overhead between them is only moved. Asking for 96 out of 64 + 32 + kOverhead would leave a
    // remainder with no room for a block, so the whole is kept. Shrinking 512 to 104 costs a new
    // overhead for the tail, unless the tail merges with a free neighbour and gains that one back:
    // 512 - 104 + 64 = 472.
    const Case cases[] = {
        {"grows into a free neighbour, splitting off the rest", 64, 256, true, 200, true, 200, 64 + 256 - 200},
        {"grows over the whole neighbour when the rest is too small", 64, 32, true, 96, true,
         64 + 32 + kOverhead, 0},
        {"grows to exactly itself and its neighbour", 64, 32, true, 64 + 32 + kOverhead, true,
         64 + 32 + kOverhead, 0},
        {"moves when the neighbour is used", 64, 256, false, 200, false, 0, 0},
        {"moves when the free neighbour is too small", 64, 32, true, 64 + 32 + kOverhead + 1, false, 0, 0},
        {"shrinks in place, the tail becoming free", 512, 64, false, 100, true, 104, 512 - 104 - kOverhead},
        {"the shrunk tail merges with a free neighbour", 512, 64, true, 100, true, 104, 512 - 104 + 64},
        {"shrinking by less than a block keeps the block", 512, 64, false, 500, true, 512, 0},
        {"the same size keeps the block", 512, 64, false, 512, true, 512, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The rest of the pool stays free but apart, so a moving realloc has somewhere to go.
        std::vector<char *> blocks = carve({c.size, c.next, kSeparator}, false);
        char *p = blocks[0];
        if (c.next_free) tlsf_free(tlsf, blocks[1]);
        // Fills only the block's own bytes, which must survive up to the smaller of the two sizes
        // whether the block moves or not.
        fill(p, c.size, 7);

        auto *q = static_cast<char *>(tlsf_realloc(tlsf, p, c.new_size));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.in_place);
        EXPECT_GE(tlsf_block_size(q), c.new_size);
        EXPECT_TRUE(holds(q, std::min(c.size, c.new_size), 7));
        ASSERT_EQ(tlsf_check(tlsf), 0);

        std::vector<BlockInfo> blocks_now = walk(pool);
        // Looks a block up by its pointer in the snapshot taken after the realloc. No match gives
        // end(), hence the assertions before each use.
        auto at = [&](char *ptr) {
            return std::find_if(blocks_now.begin(), blocks_now.end(),
                                [&](const BlockInfo &b) { return b.ptr == ptr; });
        };
        if (c.in_place) {
            EXPECT_EQ(tlsf_block_size(q), c.expect_size);
            auto behind = at(q + c.expect_size + kOverhead);
            ASSERT_NE(behind, blocks_now.end());
            // A used block counts as 0, the table's way of saying that nothing free follows. When
            // the neighbour was swallowed whole, the block found here is the separator.
            EXPECT_EQ(behind->used ? 0 : behind->size, c.expect_after);
        } else {
            // It can still be found at `p` because it is the pool's first block: with no block in
            // front of it, a merge can only extend it backwards from its end, never change its
            // start.
            auto old = at(p);  // the old block is free again, merged with a free neighbour
            ASSERT_NE(old, blocks_now.end());
            EXPECT_FALSE(old->used);
        }
    }
}

TEST_F(Tlsf, ReallocEdgeCases) {
    // Null allocates.
    auto *p = static_cast<char *>(tlsf_realloc(tlsf, nullptr, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(tlsf_block_size(p), 100u);
    fill(p, 100, 3);

    // Too large: null, and the block is left as it was.
    const size_t huge[] = {SIZE_MAX, SIZE_MAX - kAlign + 1, tlsf_block_size_max(tlsf) + 1, capacity + 1};
    for (size_t size : huge) {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf_realloc(tlsf, p, size), nullptr);
        EXPECT_TRUE(holds(p, 100, 3));
        EXPECT_EQ(walk(pool)[0].ptr, p);
        EXPECT_TRUE(walk(pool)[0].used);
    }

    // Size 0 frees.
    EXPECT_EQ(tlsf_realloc(tlsf, p, 0), nullptr);
    // The freed block must merge with the rest behind it, which brings back the single block of
    // the fresh pool.
    EXPECT_EQ(walk(pool).size(), 1u);
    EXPECT_EQ(walk(pool)[0].size, capacity);
}

// ---- largest free block and fit size -------------------------------------------------------------------

TEST_F(Tlsf, FitSizeIsServedByABlockOfThatSize) {
    struct Case {
        size_t block;
        size_t fit;  // the start of the block's class
    };
    // Above 256 a class is 1/32 of the power of two below it. For 1000 the classes are 16 wide
    // from 512, so the start is 992; for 20000 they are 512 wide from 16384, giving 16384 + 7 *
    // 512 = 19968.
    const Case cases[] = {
        {kMin, kMin}, {40, 40}, {248, 248}, {256, 256}, {264, 264},      {1000, 992},
        {1024, 1024}, {1056, 1056}, {1080, 1056}, {4000, 3968}, {20000, 19968},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        TearDown();
        SetUp();
        // With the separator behind it and the rest taken, this is the only block that can serve
        // the requests below.
        char *block = carve_apart({c.block})[0];
        tlsf_free(tlsf, block);
        ASSERT_EQ(largest_free(pool), c.block);

        size_t fit = tlsf_fit_size(tlsf, c.block);
        EXPECT_EQ(fit, c.fit);
        // The start of a class must map to itself, otherwise a caller applying the function twice
        // would lose memory.
        EXPECT_EQ(tlsf_fit_size(tlsf, fit), fit);
        void *p = tlsf_malloc(tlsf, fit);
        EXPECT_EQ(p, block);
        // Freeing also takes back any tail split off by the smaller request, so the block has its
        // full size again for the next one.
        tlsf_free(tlsf, p);
        // Beyond the fit size the search falls back to scanning the class, up to the block itself.
        p = tlsf_malloc(tlsf, c.block);
        EXPECT_EQ(p, block);
        tlsf_free(tlsf, p);
        EXPECT_EQ(tlsf_malloc(tlsf, c.block + 1), nullptr);
    }
}

TEST_F(Tlsf, FitSizeOfOddSizes) {
    // The result for the largest indexable block; sizes beyond the index are expected to be
    // clamped to it.
    const size_t max_fit = tlsf_fit_size(tlsf, tlsf_block_size_max(tlsf));
    struct Case {
        const char *name;
        size_t size;
        size_t fit;
    };
    const Case cases[] = {
        {"zero", 0, 0},
        {"below the smallest block", kMin - 1, 0},
        {"unaligned rounds down", kMin + kAlign - 1, kMin},
        {"above the largest block", tlsf_block_size_max(tlsf) + 1, max_fit},
        {"SIZE_MAX does not wrap", SIZE_MAX, max_fit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tlsf_fit_size(tlsf, c.size), c.fit);
    }
    // The answer comes from the range of the size index and not from free memory: the bound is
    // 0x42000 although the arena has only 64 KiB.
    EXPECT_GE(max_fit, kBoardBound);
    EXPECT_LE(max_fit, tlsf_block_size_max(tlsf));
    EXPECT_EQ(tlsf_fit_size(nullptr, 1000), 0u);
}

// What the general allocator reports as the largest allocation possible must be allocatable.
TEST_F(Tlsf, LargestFreeBlockFromTheWalkCanBeAllocated) {
    // A fixed seed makes the sequence of sizes and frees the same in every run, so a failing round
    // can be repeated.
    std::mt19937 rng(11);
    std::vector<void *> live;
    for (int round = 0; round < 40; round++) {
        size_t largest = largest_free(pool);
        // The raw size may lie inside a class; the fit size is the start of that class, so the
        // class search finds the block without scanning.
        void *p = tlsf_malloc(tlsf, tlsf_fit_size(tlsf, largest));
        ASSERT_NE(p, nullptr) << "round " << round;
        tlsf_free(tlsf, p);
        EXPECT_EQ(largest_free(pool), largest);  // freeing it restored the same picture
        for (int i = 0; i < 8; i++) {
            // Requests are 16 to 1515 bytes. A null is simply skipped, since the pool is meant to
            // fill up: a round adds up to eight blocks and frees at most five.
            void *q = tlsf_malloc(tlsf, 16 + rng() % 1500);
            if (q) live.push_back(q);
        }
        for (int i = 0; i < 5 && !live.empty(); i++) {
            size_t at = rng() % live.size();
            tlsf_free(tlsf, live[at]);
            live.erase(live.begin() + std::ptrdiff_t(at));
        }
    }
}

// ---- exhaustion and bad sizes ---------------------------------------------------------------------------

TEST_F(Tlsf, ExhaustionReturnsNullAndCorruptsNothing) {
    std::vector<void *> live;
    // The 4000 comes after the pass for 24 has failed, so it finds nothing and adds no block; the
    // pass for 8 then uses up what is left.
    const size_t sizes[] = {1500, 200, 24, 4000, 8};
    // Fill with ever smaller requests until not even the smallest block is left.
    for (size_t step = 0; step < 5; step++) {
        size_t size = sizes[step];
        for (void *p; (p = tlsf_malloc(tlsf, size)) != nullptr;) {
            // The seed is the block's index in `live`, which is how the loop further down knows
            // what to expect. That check has to run before the shuffle, which breaks the link
            // between index and seed.
            fill(p, tlsf_block_size(p), uint32_t(live.size()));
            live.push_back(p);
        }
    }
    for (size_t size = 1; size <= 4096; size *= 2) EXPECT_EQ(tlsf_malloc(tlsf, size), nullptr) << size;
    EXPECT_EQ(tlsf_malloc(tlsf, SIZE_MAX), nullptr);
    // Nothing is free, so the block can neither grow in place nor move. Its contents are verified
    // with the others below.
    EXPECT_EQ(tlsf_realloc(tlsf, live[0], tlsf_block_size(live[0]) + 64), nullptr);
    EXPECT_EQ(largest_free(pool), 0u);
    EXPECT_EQ(tlsf_check(tlsf), 0);
    for (size_t i = 0; i < live.size(); i++) {
        ASSERT_TRUE(holds(live[i], tlsf_block_size(live[i]), uint32_t(i))) << "block " << i;
    }

    // Giving everything back in a scrambled order leaves the pool as it started.
    std::shuffle(live.begin(), live.end(), std::mt19937(5));
    for (void *p : live) tlsf_free(tlsf, p);
    std::vector<BlockInfo> blocks = walk(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, capacity);
}

TEST_F(Tlsf, ImpossibleSizesReturnNull) {
    const size_t sizes[] = {
        SIZE_MAX,         SIZE_MAX - 1, SIZE_MAX - kAlign + 1, SIZE_MAX / 2 + 1, tlsf_block_size_max(tlsf) + 1,
        capacity + 1,
    };
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf_malloc(tlsf, size), nullptr);
        // A refused request must not split or mark anything, so the pool is still one free block
        // of full capacity after each size.
        std::vector<BlockInfo> blocks = walk(pool);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].size, capacity);
    }
    EXPECT_EQ(tlsf_malloc(nullptr, 16), nullptr);
    void *p = tlsf_malloc(tlsf, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tlsf_block_size(p), kMin);
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
}

// ---- more pools ----------------------------------------------------------------------------------------

TEST_F(Tlsf, AddedPoolServesWhenTheFirstIsFull) {
    // Unaligned, as the general allocator passes it.
    pool_t extra = tlsf_add_pool(tlsf, second + 4, sizeof second - 4);
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(extra, pool);
    EXPECT_EQ(tlsf_get_pool(tlsf), pool);
    std::vector<BlockInfo> blocks = walk(extra);
    ASSERT_EQ(blocks.size(), 1u);
    // `second` is 16-byte aligned, so starting 4 bytes in costs those 4 and another 4 to reach the
    // next 8-byte boundary: kAlign in total, besides the pool's own overhead.
    EXPECT_EQ(blocks[0].size, sizeof second - kAlign - TLSF_POOL_OVERHEAD);
    EXPECT_EQ(tlsf_check(tlsf), 0);

    // Uses up the first pool in one block, so the requests that follow can come only from the
    // added one.
    void *whole_first = tlsf_malloc(tlsf, capacity);
    ASSERT_NE(whole_first, nullptr);
    EXPECT_TRUE(tlsf_pool_contains(pool, whole_first));
    std::vector<void *> live;
    for (void *p; (p = tlsf_malloc(tlsf, 1000)) != nullptr;) {
        EXPECT_TRUE(tlsf_pool_contains(extra, p));
        EXPECT_FALSE(tlsf_pool_contains(pool, p));
        EXPECT_TRUE(tlsf_contains(tlsf, p));
        live.push_back(p);
    }
    // n blocks need n * 1000 bytes and n - 1 overheads between them, so n is (size + kOverhead) /
    // (1000 + kOverhead), rounded down.
    EXPECT_EQ(live.size(), (sizeof second - kAlign - TLSF_POOL_OVERHEAD + kOverhead) / (1000 + kOverhead));
    int outside = 0;
    EXPECT_FALSE(tlsf_contains(tlsf, &outside));
    EXPECT_FALSE(tlsf_pool_contains(nullptr, live[0]));

    // Blocks of both pools go back; each pool is whole again.
    tlsf_free(tlsf, whole_first);
    // Each pool is walked on its own and must be one block: merging works within a pool and never
    // joins the two.
    for (void *p : live) tlsf_free(tlsf, p);
    EXPECT_EQ(walk(pool).size(), 1u);
    EXPECT_EQ(walk(extra).size(), 1u);
}

TEST_F(Tlsf, AddPoolRejectsBadRegions) {
    // Registers the lower half of `second`. The upper half stays unregistered, so cases using it
    // fail for their own reason and not because of an overlap.
    ASSERT_NE(tlsf_add_pool(tlsf, second, sizeof second / 2), nullptr);
    struct Case {
        const char *name;
        tlsf_t tlsf;
        void *mem;
        size_t bytes;
    };
    // The size for "too small" is one byte less than what the last check of this test accepts,
    // which pins the limit from both sides. In the last case the start is 64 bytes below the top
    // of the address space, so adding 4096 would wrap to 4032.
    const Case cases[] = {
        {"no control structure", nullptr, second + sizeof second / 2, 1024},
        {"null region", tlsf, nullptr, 1024},
        {"too small for a block", tlsf, second + sizeof second / 2, TLSF_POOL_OVERHEAD + kMin - 1},
        {"overlaps the first pool", tlsf, arena + sizeof arena / 2, 1024},
        {"overlaps the control structure", tlsf, arena, 1024},
        {"overlaps a pool added before", tlsf, second + 64, sizeof second - 64},
        {"wraps the address space", tlsf, reinterpret_cast<void *>(UINTPTR_MAX - 63), 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tlsf_add_pool(c.tlsf, c.mem, c.bytes), nullptr);
        // Uses the fixture's handle and not c.tlsf, which is null in the first case.
        EXPECT_EQ(tlsf_check(tlsf), 0);
    }
    // The overlapping attempts named memory that is in use, so the first pool must still be one
    // untouched free block.
    std::vector<BlockInfo> blocks = walk(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, capacity);
    // The smallest region that holds a block is accepted.
    EXPECT_NE(tlsf_add_pool(tlsf, second + sizeof second / 2, TLSF_POOL_OVERHEAD + kMin), nullptr);
}

// A small bound: the largest indexed block files under the last first level, one more byte is refused.
TEST(TlsfBound, PoolsUpToTheBoundAreIndexed) {
    alignas(16) static unsigned char control_region[2048];
    // Room for a pool with the largest indexed block plus one alignment step, so the refused size
    // below still lies within real memory.
    alignas(16) static unsigned char big_region[8192 + 64];
    tlsf_t small = tlsf_create_with_pool(control_region, sizeof control_region, 4096);
    ASSERT_NE(small, nullptr);
    const size_t max_block = tlsf_block_size_max(small);
    // A bound of 4096 falls in the level that covers 4096..8191, and the whole level is indexed.
    // With 8-byte alignment its largest block is 8184.
    EXPECT_EQ(max_block, 8192 - kAlign);
    // One alignment step more would make a block of 8192, which belongs to a level the index does
    // not have.
    EXPECT_EQ(tlsf_add_pool(small, big_region, max_block + TLSF_POOL_OVERHEAD + kAlign), nullptr);
    pool_t big = tlsf_add_pool(small, big_region, max_block + TLSF_POOL_OVERHEAD);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(tlsf_check(small), 0);
    EXPECT_EQ(tlsf_malloc(small, max_block + 1), nullptr);
    // Classes are 128 wide here, so the fit size is 4096 + 31 * 128 = 8064. The full size
    // requested afterwards has no larger class to turn to and depends on the scan of the last one.
    void *p = tlsf_malloc(small, tlsf_fit_size(small, max_block));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tlsf_pool_contains(big, p));
    tlsf_free(small, p);
    p = tlsf_malloc(small, max_block);
    EXPECT_TRUE(tlsf_pool_contains(big, p));
    tlsf_free(small, p);
    EXPECT_EQ(tlsf_check(small), 0);
}

// ---- randomised run against a model ---------------------------------------------------------------------

TEST_F(Tlsf, RandomOperationsMatchAModel) {
    struct Case {
        const char *name;
        uint32_t seed;
        size_t max_size;  // request sizes are 0..max_size, weighted to small
        bool two_pools;
    };
    const Case cases[] = {
        {"small blocks", 1, 64, false},
        {"mixed sizes", 2, 3000, false},
        {"large blocks fragmenting", 3, 16000, false},
        {"two pools", 4, 3000, true},
    };
    constexpr int kOps = 20000;
    // Few slots for many operations, so slots are reused often and blocks are freed and resized
    // between live neighbours.
    constexpr size_t kSlots = 96;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<pool_t> pools = {pool};
        // Repeated for each case, because SetUp() builds a new control structure that knows only
        // the first pool.
        if (c.two_pools) pools.push_back(tlsf_add_pool(tlsf, second + 4, sizeof second - 4));
        ASSERT_NE(pools.back(), nullptr);

        // The model's view of one allocation. A null `ptr` marks an empty slot; `size` is the size
        // requested, and only that many bytes carry the pattern of `seed`.
        struct Slot {
            char *ptr;
            size_t size;
            uint32_t seed;
        };
        std::vector<Slot> slots(kSlots, Slot{nullptr, 0, 0});
        std::mt19937 rng(c.seed);
        auto random_size = [&] {
            size_t r = rng() % (c.max_size + 1);
            // One request in four uses the full range, the others an eighth of it: with a maximum
            // of 3000, three out of four are at most 375 bytes.
            return rng() % 4 == 0 ? r : r / 8;
        };
        auto largest_anywhere = [&] {
            size_t best = 0;
            for (pool_t p : pools) best = std::max(best, largest_free(p));
            return best;
        };
        // Compares the allocator with the model: contents intact, live blocks disjoint in address
        // order, and as many used blocks in the pools as live slots, so none is lost or counted
        // twice. An ASSERT inside a lambda leaves only the lambda, so callers test
        // HasFatalFailure() afterwards.
        auto verify = [&] {
            ASSERT_EQ(tlsf_check(tlsf), 0);
            std::vector<const Slot *> live;
            for (const Slot &s : slots) {
                if (!s.ptr) continue;
                ASSERT_TRUE(holds(s.ptr, s.size, s.seed));
                live.push_back(&s);
            }
            std::sort(live.begin(), live.end(), [](const Slot *a, const Slot *b) { return a->ptr < b->ptr; });
            for (size_t i = 1; i < live.size(); i++) {
                ASSERT_LE(live[i - 1]->ptr + tlsf_block_size(live[i - 1]->ptr), live[i]->ptr);
            }
            size_t used = 0;
            for (pool_t p : pools) {
                for (const BlockInfo &b : walk(p)) used += b.used;
            }
            ASSERT_EQ(used, live.size());
        };

        for (int op = 0; op < kOps; op++) {
            Slot &s = slots[rng() % kSlots];
            uint32_t seed = rng();
            if (!s.ptr) {
                size_t size = random_size();
                s.ptr = static_cast<char *>(tlsf_malloc(tlsf, size));
                if (!s.ptr) {
                    // Only when no free block anywhere is large enough.
                    ASSERT_LT(largest_anywhere(), std::max(round_up(size), kMin)) << "op " << op;
                    // The slot stays empty. A null is accepted only because the assertion before
                    // it showed that no free block could hold the rounded request.
                    continue;
                }
                ASSERT_EQ(reinterpret_cast<uintptr_t>(s.ptr) % kAlign, 0u);
                ASSERT_GE(tlsf_block_size(s.ptr), size);
                // Stores the requested size, not the block's. A request of 0 still occupies a slot
                // and a block, with no bytes to compare.
                s.size = size;
                s.seed = seed;
                fill(s.ptr, size, seed);
            } else if (rng() % 2) {
                ASSERT_TRUE(holds(s.ptr, s.size, s.seed)) << "op " << op;
                tlsf_free(tlsf, s.ptr);
                s.ptr = nullptr;
            } else {
                // The + 1 keeps the size above 0, since a realloc to 0 would free the block and
                // return null, which the code below takes for a failure.
                size_t size = random_size() + 1;
                auto *q = static_cast<char *>(tlsf_realloc(tlsf, s.ptr, size));
                if (!q) {
                    ASSERT_LT(largest_anywhere(), std::max(round_up(size), kMin)) << "op " << op;
                    // A failed realloc must leave the old block allocated and unchanged, so the
                    // slot keeps its pointer, size and seed.
                    ASSERT_TRUE(holds(s.ptr, s.size, s.seed));
                    continue;
                }
                ASSERT_TRUE(holds(q, std::min(s.size, size), s.seed)) << "op " << op;
                ASSERT_GE(tlsf_block_size(q), size);
                s.ptr = q;
                s.size = size;
                s.seed = seed;
                // Refilled in full with the new seed, because the part gained by growing has no
                // pattern yet.
                fill(q, size, seed);
            }
            // The full check walks every pool and compares every live block, so it runs once in
            // 256 operations. A refused request skips it through `continue`.
            if (op % 256 == 0) {
                verify();
                if (HasFatalFailure()) return;
            }
        }
        verify();
        if (HasFatalFailure()) return;
        // Empty slots pass null, which tlsf_free() ignores. Afterwards each pool must have merged
        // back into one block.
        for (Slot &s : slots) tlsf_free(tlsf, s.ptr);
        for (pool_t p : pools) EXPECT_EQ(walk(p).size(), 1u);
    }
}

}  // namespace
