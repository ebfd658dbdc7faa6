// Two-level segregated-fit allocator.
//
// Size classes: the first level splits block sizes by power of two, the second splits each power-of-two
// range into kSlCount equal classes. Sizes below kSmallBlock all share first level 0, where the classes are
// kAlign bytes wide, so small sizes have exact classes. Each class holds a doubly linked list of free blocks;
// one bitmap per level says which lists are non-empty, so the smallest non-empty class at or above a size
// is found with two bit scans.
//
// Blocks: every block starts with a header of two words, the link to its physical predecessor (null for
// the first block of a pool) and its usable size with the free flag in bit 0. The usable memory follows,
// and the next block's header follows that, so both neighbours are reached in constant time and free
// blocks are merged as soon as they touch: no two free blocks are ever adjacent. A free block keeps its
// class-list links at the start of its usable memory. Headers of blocks that were merged away stay behind
// with the free flag set, which lets tlsf_free ignore most double frees.
//
// Pools: a pool region holds a small pool record (next pool, end of region), the blocks, and a sentinel
// header of size 0 marked used that ends the pool, so merging never looks past it.
//
// Control structure: the record below, then the class-list heads (fl_count * kSlCount pointers), then one
// second-level bitmap per first level. fl_count comes from the largest pool size to index, which keeps the
// structure at 1.6 KB for the board's 0x42000-byte bound.
#include "lib/tlsf/tlsf.h"

#include <cstring>

namespace {

constexpr unsigned kAlignLog2 = 3;
constexpr size_t kAlign = size_t(1) << kAlignLog2;
static_assert(kAlign == TLSF_ALIGN_SIZE, "the header promises this alignment");

constexpr unsigned kSlLog2 = 5;
constexpr unsigned kSlCount = 1u << kSlLog2;  // fits one 32-bit second-level bitmap
constexpr unsigned kFlShift = kSlLog2 + kAlignLog2;
constexpr size_t kSmallBlock = size_t(1) << kFlShift;  // below this, classes are kAlign wide
constexpr unsigned kSizeBits = sizeof(size_t) * 8;
// A block of size s files under first level fls(s) - kFlShift + 1 (0 below kSmallBlock). Block sizes stay
// below 2^(kTopBitLimit + 1), so that bound and the class rounding never overflow size_t and the first
// levels fit the 32-bit first-level bitmap.
constexpr unsigned kTopBitLimit = kSizeBits - 2 < kFlShift + 30 ? kSizeBits - 2 : kFlShift + 30;

struct Block {
    Block *prev_phys;       // physical predecessor, null for a pool's first block
    size_t size_and_flags;  // usable bytes (a multiple of kAlign) | kFreeBit
    Block *next_free;       // class list, free blocks only (first usable bytes)
    Block *prev_free;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kOverhead = offsetof(Block, next_free);
constexpr size_t kMinBlock = TLSF_BLOCK_SIZE_MIN;
static_assert(kOverhead == TLSF_BLOCK_OVERHEAD, "header layout drifted from the published overhead");
static_assert(kOverhead % kAlign == 0, "usable memory must stay aligned behind the header");
static_assert(sizeof(Block) - kOverhead <= kMinBlock, "a free block must hold its list links");

constexpr size_t align_up(size_t x, size_t a) { return (x + a - 1) & ~(a - 1); }
constexpr uintptr_t align_up_ptr(uintptr_t x) { return (x + kAlign - 1) & ~uintptr_t(kAlign - 1); }
constexpr uintptr_t align_down_ptr(uintptr_t x) { return x & ~uintptr_t(kAlign - 1); }

// Index of the highest set bit; x must not be 0.
inline unsigned fls_size(size_t x) {
    if constexpr (sizeof(size_t) <= sizeof(unsigned)) {
        return unsigned(sizeof(unsigned) * 8 - 1) - unsigned(__builtin_clz(unsigned(x)));
    } else {
        return unsigned(sizeof(unsigned long long) * 8 - 1) -
               unsigned(__builtin_clzll((unsigned long long)x));
    }
}

// Index of the lowest set bit; x must not be 0.
inline unsigned ffs32(uint32_t x) { return unsigned(__builtin_ctz(unsigned(x))); }

inline size_t block_size(const Block *b) { return b->size_and_flags & ~(kAlign - 1); }
inline bool block_is_free(const Block *b) { return (b->size_and_flags & kFreeBit) != 0; }
inline void set_header(Block *b, size_t size, bool free) { b->size_and_flags = size | (free ? kFreeBit : 0); }
inline void set_free(Block *b, bool free) { set_header(b, block_size(b), free); }
inline char *usable(Block *b) { return reinterpret_cast<char *>(b) + kOverhead; }
inline Block *block_of(const void *ptr) {
    return reinterpret_cast<Block *>(reinterpret_cast<uintptr_t>(ptr) - kOverhead);
}
inline Block *next_phys(Block *b) { return reinterpret_cast<Block *>(usable(b) + block_size(b)); }

struct SizeClass {
    unsigned fl;
    unsigned sl;
};

// The class a block of `size` usable bytes is filed under.
inline SizeClass class_of(size_t size) {
    if (size < kSmallBlock) return {0, unsigned(size >> kAlignLog2)};
    unsigned f = fls_size(size);
    return {f - kFlShift + 1, unsigned(size >> (f - kSlLog2)) ^ kSlCount};
}

// The smallest size filed under the class of `size` (size a multiple of kAlign).
inline size_t class_start(size_t size) {
    if (size < kSmallBlock) return size;
    return size & ~((size_t(1) << (fls_size(size) - kSlLog2)) - 1);
}

// The first class whose every block holds `size` bytes.
inline SizeClass class_above(size_t size) {
    if (size >= kSmallBlock) size += (size_t(1) << (fls_size(size) - kSlLog2)) - 1;
    return class_of(size);
}

}  // namespace

struct tlsf_pool {
    tlsf_pool *next;  // pools of one control, the first pool heading the list
    char *end;        // one past the sentinel header
};

struct tlsf_control {
    uint32_t fl_bitmap;  // bit f: some class of first level f is non-empty
    uint32_t fl_count;   // first levels indexed
    size_t max_block;    // largest usable size a block may have
    tlsf_pool *pools;
    // followed by Block *heads[fl_count][kSlCount] and uint32_t sl_bitmap[fl_count]
};

namespace {

constexpr size_t kPoolHeader = align_up(sizeof(tlsf_pool), kAlign);
// Region bytes a pool spends on itself: the record, the first block's header and the sentinel.
constexpr size_t kPoolOverhead = kPoolHeader + 2 * kOverhead;
static_assert(kPoolOverhead == TLSF_POOL_OVERHEAD, "pool layout drifted from the published overhead");

inline Block *first_block(tlsf_pool *pool) {
    return reinterpret_cast<Block *>(reinterpret_cast<char *>(pool) + kPoolHeader);
}
inline Block *sentinel_of(tlsf_pool *pool) { return reinterpret_cast<Block *>(pool->end - kOverhead); }

inline Block **heads(tlsf_control *c) { return reinterpret_cast<Block **>(c + 1); }
inline uint32_t *sl_bitmaps(tlsf_control *c) {
    return reinterpret_cast<uint32_t *>(heads(c) + c->fl_count * kSlCount);
}
constexpr size_t control_size(unsigned fl_count) {
    return align_up(sizeof(tlsf_control) + fl_count * kSlCount * sizeof(Block *) + fl_count * sizeof(uint32_t),
                    kAlign);
}
static_assert(sizeof(tlsf_control) % alignof(Block *) == 0, "class-list heads must be aligned");

inline Block **head_of(tlsf_control *c, SizeClass k) { return &heads(c)[k.fl * kSlCount + k.sl]; }

void insert_free(tlsf_control *c, Block *b) {
    SizeClass k = class_of(block_size(b));
    Block **head = head_of(c, k);
    b->prev_free = nullptr;
    b->next_free = *head;
    if (*head) (*head)->prev_free = b;
    *head = b;
    c->fl_bitmap |= uint32_t(1) << k.fl;
    sl_bitmaps(c)[k.fl] |= uint32_t(1) << k.sl;
}

void remove_free(tlsf_control *c, Block *b) {
    SizeClass k = class_of(block_size(b));
    Block **head = head_of(c, k);
    if (b->prev_free) {
        b->prev_free->next_free = b->next_free;
    } else {
        *head = b->next_free;
    }
    if (b->next_free) b->next_free->prev_free = b->prev_free;
    if (!*head) {
        uint32_t &sl_map = sl_bitmaps(c)[k.fl];
        sl_map &= ~(uint32_t(1) << k.sl);
        if (!sl_map) c->fl_bitmap &= ~(uint32_t(1) << k.fl);
    }
}

// Joins `next`, already off its class list, onto `b`; b keeps its own free flag.
void absorb_next(Block *b, Block *next) {
    set_header(b, block_size(b) + kOverhead + block_size(next), block_is_free(b));
    next_phys(b)->prev_phys = b;
}

// Request size to block size, or false when no block could ever be that large (this also keeps the
// rounding below clear of overflow).
bool adjust_request(const tlsf_control *c, size_t size, size_t *out) {
    if (size > c->max_block) return false;
    size = align_up(size, kAlign);
    *out = size < kMinBlock ? kMinBlock : size;
    return true;
}

// A free block of at least `size` usable bytes, still on its list, or null.
Block *find_free(tlsf_control *c, size_t size) {
    SizeClass k = class_above(size);
    if (k.fl < c->fl_count) {
        unsigned fl = k.fl;
        uint32_t sl_map = sl_bitmaps(c)[fl] & (~uint32_t(0) << k.sl);
        if (!sl_map && fl + 1 < 32) {
            uint32_t fl_map = c->fl_bitmap & (~uint32_t(0) << (fl + 1));
            if (fl_map) {
                fl = ffs32(fl_map);
                sl_map = sl_bitmaps(c)[fl];
            }
        }
        if (sl_map) return *head_of(c, {fl, ffs32(sl_map)});
    }
    // Nothing in the classes that surely fit; the request's own class may still hold a block large enough.
    // Scanning it costs time only when the alternative is to fail.
    SizeClass own = class_of(size);
    if (own.fl >= c->fl_count) return nullptr;
    for (Block *b = *head_of(c, own); b; b = b->next_free) {
        if (block_size(b) >= size) return b;
    }
    return nullptr;
}

// Cuts used block `b` down to `size` when the rest makes a block of its own; the rest becomes free and
// merges with a free successor.
void trim(tlsf_control *c, Block *b, size_t size) {
    size_t have = block_size(b);
    if (have - size < kOverhead + kMinBlock) return;
    set_header(b, size, false);
    Block *rest = next_phys(b);
    rest->prev_phys = b;
    set_header(rest, have - size - kOverhead, true);
    Block *after = next_phys(rest);
    after->prev_phys = rest;
    if (block_is_free(after)) {
        remove_free(c, after);
        absorb_next(rest, after);
    }
    insert_free(c, rest);
}

tlsf_pool *pool_of(tlsf_control *c, const void *ptr) {
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    for (tlsf_pool *pool = c->pools; pool; pool = pool->next) {
        if (p >= reinterpret_cast<uintptr_t>(pool) && p < reinterpret_cast<uintptr_t>(pool->end)) return pool;
    }
    return nullptr;
}

// The block whose usable memory starts at `ptr`, when it is one handed out; null for anything else. The
// neighbour links must agree with the size word, which rejects interior and stale pointers cheaply.
Block *used_block(tlsf_control *c, const void *ptr) {
    if (!c || !ptr) return nullptr;
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    if (p & (kAlign - 1)) return nullptr;
    tlsf_pool *pool = pool_of(c, ptr);
    if (!pool) return nullptr;
    uintptr_t lo = reinterpret_cast<uintptr_t>(usable(first_block(pool)));
    uintptr_t hi = reinterpret_cast<uintptr_t>(sentinel_of(pool));
    if (p < lo || p >= hi) return nullptr;
    Block *b = block_of(ptr);
    if (b->size_and_flags & (kAlign - 1)) return nullptr;  // free, or not a header at all
    size_t size = b->size_and_flags;
    if (size < kMinBlock || size > hi - p) return nullptr;
    if (next_phys(b)->prev_phys != b) return nullptr;
    Block *prev = b->prev_phys;
    if (!prev) return b == first_block(pool) ? b : nullptr;
    uintptr_t q = reinterpret_cast<uintptr_t>(prev);
    if (q & (kAlign - 1) || q < reinterpret_cast<uintptr_t>(first_block(pool)) || q >= p - kOverhead) {
        return nullptr;
    }
    return next_phys(prev) == b ? b : nullptr;
}

bool overlaps(uintptr_t a_lo, uintptr_t a_hi, uintptr_t b_lo, uintptr_t b_hi) { return a_lo < b_hi && b_lo < a_hi; }

}  // namespace

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes) {
    if (!mem) return nullptr;
    uintptr_t start = align_up_ptr(reinterpret_cast<uintptr_t>(mem));
    size_t skipped = start - reinterpret_cast<uintptr_t>(mem);
    if (bytes < skipped) return nullptr;
    bytes -= skipped;

    // Blocks get sizes below 2^(top + 1): the bound's power of two, whole.
    size_t bound = max_bytes ? max_bytes : bytes;
    unsigned top = bound < kSmallBlock ? kFlShift - 1 : fls_size(bound);
    if (top > kTopBitLimit) top = kTopBitLimit;
    unsigned fl_count = top - kFlShift + 2;
    size_t csize = control_size(fl_count);
    if (bytes < csize) return nullptr;

    tlsf_control *c = reinterpret_cast<tlsf_control *>(start);
    c->fl_bitmap = 0;
    c->fl_count = fl_count;
    c->max_block = (size_t(1) << (top + 1)) - kAlign;
    c->pools = nullptr;
    std::memset(heads(c), 0, fl_count * kSlCount * sizeof(Block *));
    std::memset(sl_bitmaps(c), 0, fl_count * sizeof(uint32_t));

    if (!tlsf_add_pool(c, reinterpret_cast<char *>(start) + csize, bytes - csize)) return nullptr;
    return c;
}

pool_t tlsf_add_pool(tlsf_t c, void *mem, size_t bytes) {
    if (!c || !mem) return nullptr;
    uintptr_t raw = reinterpret_cast<uintptr_t>(mem);
    if (bytes > UINTPTR_MAX - raw) return nullptr;  // region wraps the address space
    uintptr_t start = align_up_ptr(raw);
    uintptr_t end = align_down_ptr(raw + bytes);
    if (end < start || end - start < kPoolOverhead + kMinBlock) return nullptr;
    size_t first_size = end - start - kPoolOverhead;
    if (first_size > c->max_block) return nullptr;

    uintptr_t ctl = reinterpret_cast<uintptr_t>(c);
    if (overlaps(start, end, ctl, ctl + control_size(c->fl_count))) return nullptr;
    for (tlsf_pool *p = c->pools; p; p = p->next) {
        if (overlaps(start, end, reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p->end))) {
            return nullptr;
        }
    }

    tlsf_pool *pool = reinterpret_cast<tlsf_pool *>(start);
    pool->end = reinterpret_cast<char *>(end);
    Block *b = first_block(pool);
    b->prev_phys = nullptr;
    set_header(b, first_size, true);
    Block *sentinel = next_phys(b);
    sentinel->prev_phys = b;
    set_header(sentinel, 0, false);

    if (c->pools) {
        pool->next = c->pools->next;
        c->pools->next = pool;
    } else {
        pool->next = nullptr;
        c->pools = pool;
    }
    insert_free(c, b);
    return pool;
}

pool_t tlsf_get_pool(tlsf_t c) { return c ? c->pools : nullptr; }

size_t tlsf_block_size_max(tlsf_t c) { return c ? c->max_block : 0; }

void *tlsf_malloc(tlsf_t c, size_t size) {
    size_t want;
    if (!c || !adjust_request(c, size, &want)) return nullptr;
    Block *b = find_free(c, want);
    if (!b) return nullptr;
    remove_free(c, b);
    set_free(b, false);
    trim(c, b, want);
    return usable(b);
}

void tlsf_free(tlsf_t c, void *ptr) {
    Block *b = used_block(c, ptr);
    if (!b) return;
    set_free(b, true);
    Block *next = next_phys(b);
    if (block_is_free(next)) {
        remove_free(c, next);
        absorb_next(b, next);
    }
    Block *prev = b->prev_phys;
    if (prev && block_is_free(prev)) {
        remove_free(c, prev);
        absorb_next(prev, b);
        b = prev;
    }
    insert_free(c, b);
}

void *tlsf_realloc(tlsf_t c, void *ptr, size_t size) {
    if (!ptr) return tlsf_malloc(c, size);
    Block *b = used_block(c, ptr);
    if (!b) return nullptr;
    if (size == 0) {
        tlsf_free(c, ptr);
        return nullptr;
    }
    size_t want;
    if (!adjust_request(c, size, &want)) return nullptr;
    size_t have = block_size(b);
    if (want > have) {
        Block *next = next_phys(b);
        if (!block_is_free(next) || have + kOverhead + block_size(next) < want) {
            void *moved = tlsf_malloc(c, size);
            if (!moved) return nullptr;
            std::memcpy(moved, ptr, have);
            tlsf_free(c, ptr);
            return moved;
        }
        remove_free(c, next);
        absorb_next(b, next);
    }
    trim(c, b, want);
    return ptr;
}

size_t tlsf_block_size(const void *ptr) { return ptr ? block_size(block_of(ptr)) : 0; }

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user) {
    if (!pool || !walker) return;
    Block *end = sentinel_of(pool);
    for (Block *b = first_block(pool); b < end; b = next_phys(b)) {
        walker(usable(b), block_size(b), block_is_free(b) ? 0 : 1, user);
    }
}

size_t tlsf_fit_size(tlsf_t c, size_t size) {
    if (!c) return 0;
    if (size > c->max_block) size = c->max_block;
    size &= ~(kAlign - 1);
    return size < kMinBlock ? 0 : class_start(size);
}

bool tlsf_pool_contains(pool_t pool, const void *ptr) {
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    return pool && p >= reinterpret_cast<uintptr_t>(pool) && p < reinterpret_cast<uintptr_t>(pool->end);
}

bool tlsf_contains(tlsf_t c, const void *ptr) { return c && pool_of(c, ptr); }

int tlsf_check(tlsf_t c) {
    if (!c) return 1;
    int errors = 0;
    auto expect = [&errors](bool ok) {
        if (!ok) ++errors;
        return ok;
    };

    // Physical order: links agree, sizes are sane, free blocks never touch, the sentinel ends each pool.
    size_t free_in_pools = 0;
    size_t max_blocks = 0;  // bounds the list walks below, so a cycle cannot hang the check
    for (tlsf_pool *pool = c->pools; pool; pool = pool->next) {
        Block *end = sentinel_of(pool);
        max_blocks += size_t(pool->end - reinterpret_cast<char *>(pool)) / (kOverhead + kMinBlock);
        Block *prev = nullptr;
        Block *b = first_block(pool);
        while (b < end) {
            expect(b->prev_phys == prev);
            size_t size = block_size(b);
            bool sane = size >= kMinBlock && size <= c->max_block && (b->size_and_flags & (kAlign - 1) & ~kFreeBit) == 0 &&
                        size <= size_t(reinterpret_cast<char *>(end) - usable(b));
            if (!expect(sane)) break;
            if (block_is_free(b)) {
                ++free_in_pools;
                expect(!prev || !block_is_free(prev));
            }
            prev = b;
            b = next_phys(b);
        }
        expect(b == end && end->size_and_flags == 0 && end->prev_phys == prev);
    }

    // Class lists: bitmaps match the lists, every listed block is free, in its own class and in a pool.
    size_t free_in_lists = 0;
    expect(c->fl_count >= 32 || (c->fl_bitmap >> c->fl_count) == 0);
    for (unsigned fl = 0; fl < c->fl_count; fl++) {
        uint32_t sl_map = sl_bitmaps(c)[fl];
        expect(((c->fl_bitmap >> fl) & 1) == (sl_map != 0));
        for (unsigned sl = 0; sl < kSlCount; sl++) {
            Block *head = *head_of(c, {fl, sl});
            expect(((sl_map >> sl) & 1) == (head != nullptr));
            Block *prev = nullptr;
            for (Block *b = head; b; prev = b, b = b->next_free) {
                uintptr_t p = reinterpret_cast<uintptr_t>(b);
                if (!expect((p & (kAlign - 1)) == 0 && pool_of(c, b) && free_in_lists < max_blocks)) break;
                ++free_in_lists;
                SizeClass k = class_of(block_size(b));
                expect(block_is_free(b) && b->prev_free == prev && k.fl == fl && k.sl == sl);
            }
        }
    }
    expect(free_in_lists == free_in_pools);
    return errors;
}
