// The collected heap: allocation, resizing, marking, finalisers, sweeping and growth.
//
// Blocks are 16 bytes. The allocation table keeps two bits a block (free, head, tail,
// mark); a head and its following tails are one allocation. Marking is conservative: a
// word keeps an allocation alive only when it points exactly at its head block. The mark
// stack holds 64 entries; when it overflows, the block stays marked unscanned and the
// finish rescans every marked block until no overflow happened, so marking never recurses.
//
// Limits the code keeps even where the simple sizing formulas would not: an area's tables always
// end before its blocks (the table length is the largest that fits), an area too small for
// one block has none, sizes above GC_MAX_ALLOC_BYTES are refused before they are rounded,
// and every walk over blocks stops at the area's real block count.
#include "py/gc.h"

#include <string.h>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/seam.h"

// ---- the outer allocator ---------------------------------------------------------------

static void *port_malloc_plain(size_t size) { return port_malloc(size, false); }

const gc_outer_allocator_t gc_port_outer_allocator = {port_malloc_plain, port_free, port_heap_get_largest_free_size};
const gc_outer_allocator_t *gc_outer_allocator = &gc_port_outer_allocator;

gc_finaliser_fun_t gc_finaliser_hook = nullptr;

// ---- poisoned free blocks -----------------------------------------------------------------
// Under AddressSanitizer every free block is poisoned, so a read or write of a block the
// collector has freed (a pointer it could not see) is reported where it happens. Memory
// goes back to the outer allocator unpoisoned.
#if defined(__SANITIZE_ADDRESS__)  // GCC's sign of AddressSanitizer
#define KS_GC_POISON_FREE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's
#define KS_GC_POISON_FREE_BLOCKS 1
#endif
#endif
#if KS_GC_POISON_FREE_BLOCKS
#include <sanitizer/asan_interface.h>
static void poison_blocks(void *start, size_t bytes) { ASAN_POISON_MEMORY_REGION(start, bytes); }
static void unpoison_blocks(void *start, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(start, bytes); }
#else
static void poison_blocks(void *, size_t) {}
static void unpoison_blocks(void *, size_t) {}
#endif

// ---- the tables ------------------------------------------------------------------------

namespace {

constexpr size_t BLOCKS_PER_ATB = 4;
constexpr size_t WORDS_PER_BLOCK = KS_BYTES_PER_GC_BLOCK / sizeof(void *);
// Bytes of area per allocation-table byte: the table byte, half a byte of each bit table
// and four blocks.
constexpr size_t AREA_BYTES_PER_ATB = 66;

enum : unsigned { AT_FREE = 0, AT_HEAD = 1, AT_TAIL = 2, AT_MARK = 3 };

// Bit 0 of gc_lock_depth: a collection runs. The bits above count explicit locks.
constexpr uint16_t LOCK_COLLECTING = 1;
constexpr uint16_t LOCK_ONE_REQUEST = 2;

using area_t = ks_state_mem_area_t;

inline size_t area_blocks(const area_t *a) { return a->gc_alloc_table_byte_len * BLOCKS_PER_ATB; }

inline unsigned atb_get(const area_t *a, size_t block) {
    return (a->gc_alloc_table_start[block / BLOCKS_PER_ATB] >> (2 * (block % BLOCKS_PER_ATB))) & 3;
}

inline void atb_set(area_t *a, size_t block, unsigned kind) {
    uint8_t &b = a->gc_alloc_table_start[block / BLOCKS_PER_ATB];
    unsigned shift = 2 * (block % BLOCKS_PER_ATB);
    b = uint8_t((b & ~(3u << shift)) | (kind << shift));
}

// Sets blocks first … end - 1 to `kind`, whole table bytes at once where it can: large
// allocations and frees would otherwise rewrite one table byte four times.
void atb_fill(area_t *a, size_t first, size_t end, unsigned kind) {
    for (; first < end && first % BLOCKS_PER_ATB != 0; first++) {
        atb_set(a, first, kind);
    }
    for (; end - first >= BLOCKS_PER_ATB; first += BLOCKS_PER_ATB) {
        a->gc_alloc_table_start[first / BLOCKS_PER_ATB] = uint8_t(kind * 0x55);
    }
    for (; first < end; first++) {
        atb_set(a, first, kind);
    }
}

inline bool bit_get(const uint8_t *table, size_t block) { return (table[block / 8] >> (block % 8)) & 1; }
inline void bit_set(uint8_t *table, size_t block) { table[block / 8] |= uint8_t(1u << (block % 8)); }
inline void bit_clear(uint8_t *table, size_t block) { table[block / 8] &= uint8_t(~(1u << (block % 8))); }

inline uint8_t *block_ptr(const area_t *a, size_t block) { return a->gc_pool_start + block * KS_BYTES_PER_GC_BLOCK; }
inline size_t block_of(const area_t *a, const void *ptr) {
    return size_t(static_cast<const uint8_t *>(ptr) - a->gc_pool_start) / KS_BYTES_PER_GC_BLOCK;
}

inline bool heap_exists(void) { return KS_STATE_MEM(gc_last_free_area) != nullptr; }

inline bool collecting(void) { return (KS_STATE_THREAD(gc_lock_depth) & LOCK_COLLECTING) != 0; }

// The area whose blocks hold `ptr`, or null.
area_t *area_of(const void *ptr) {
    if (!heap_exists()) {
        return nullptr;
    }
    const uint8_t *p = static_cast<const uint8_t *>(ptr);
    for (area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        if (p >= a->gc_pool_start && p < a->gc_pool_end) {
            return a;
        }
    }
    return nullptr;
}

// The number of blocks of the allocation whose head is `block`, never past the area's end.
// Table bytes of four tails are passed at once.
size_t allocation_blocks(const area_t *a, size_t block) {
    constexpr uint8_t FOUR_TAILS = AT_TAIL * 0x55;
    size_t total = area_blocks(a);
    size_t b = block + 1;
    for (; b < total && b % BLOCKS_PER_ATB != 0; b++) {
        if (atb_get(a, b) != AT_TAIL) {
            return b - block;
        }
    }
    while (total - b >= BLOCKS_PER_ATB && a->gc_alloc_table_start[b / BLOCKS_PER_ATB] == FOUR_TAILS) {
        b += BLOCKS_PER_ATB;
    }
    for (; b < total && atb_get(a, b) == AT_TAIL; b++) {
    }
    return b - block;
}

// Lays an area's tables out from `table_start` and its blocks flush with `end`. The table
// length L is the largest whose tables (L bytes, a terminating byte, two bit tables of
// ceil(4L / 8) bytes) end at or before the blocks (64 L bytes); too little room gives no
// blocks.
void area_layout(area_t *a, uint8_t *table_start, uint8_t *end) {
    end = reinterpret_cast<uint8_t *>(uintptr_t(end) & ~uintptr_t(KS_BYTES_PER_GC_BLOCK - 1));
    size_t avail = end > table_start ? size_t(end - table_start) : 0;
    size_t len = avail > 0 ? (avail - 1) / AREA_BYTES_PER_ATB : 0;
    auto bit_table_bytes = [](size_t l) { return (l * BLOCKS_PER_ATB + 7) / 8; };
    auto needed = [&](size_t l) { return l + 1 + 2 * bit_table_bytes(l) + l * BLOCKS_PER_ATB * KS_BYTES_PER_GC_BLOCK; };
    while (len > 0 && needed(len) > avail) {
        len--;
    }
    unpoison_blocks(table_start, avail);  // laid out afresh over what may have been blocks
    memset(a, 0, sizeof(*a));
    a->gc_alloc_table_byte_len = len;
    a->gc_alloc_table_start = table_start;
    a->gc_finaliser_table_start = table_start + len + 1;
    a->gc_collect_table_start = a->gc_finaliser_table_start + bit_table_bytes(len);
    a->gc_pool_end = end;
    a->gc_pool_start = end - len * BLOCKS_PER_ATB * KS_BYTES_PER_GC_BLOCK;
    if (len > 0) {
        memset(table_start, 0, len + 1 + 2 * bit_table_bytes(len));
        poison_blocks(a->gc_pool_start, size_t(end - a->gc_pool_start));
    } else {
        // No blocks: no table is ever read, and nothing lies inside the area.
        a->gc_pool_start = end;
    }
}

// Makes an added area at `start` (its record first) and appends it; null when the memory
// cannot hold the record and one block.
area_t *area_add(void *start, void *end) {
    KS_ASSERT(uintptr_t(start) % alignof(area_t) == 0);
    uint8_t *s = static_cast<uint8_t *>(start);
    uint8_t *e = static_cast<uint8_t *>(end);
    if (e < s || size_t(e - s) < sizeof(area_t)) {
        return nullptr;
    }
    area_t *a = reinterpret_cast<area_t *>(s);
    area_layout(a, s + sizeof(area_t), e);
    if (a->gc_alloc_table_byte_len == 0) {
        return nullptr;
    }
    area_t *last = &KS_STATE_MEM(area);
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = a;
    return a;
}

// ---- the free-block search ------------------------------------------------------------------

// Four table bytes (16 blocks) as one little-endian word: bit 2k is set when block k is
// free. Word loads need the table byte to be word-aligned.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
constexpr size_t BLOCKS_PER_WORD = 4 * BLOCKS_PER_ATB;
constexpr uint32_t ALL_FREE = 0x55555555u;

inline uint32_t free_blocks_of_word(const uint8_t *table) {
    uint32_t w;
    memcpy(&w, __builtin_assume_aligned(table, 4), sizeof(w));
    return ~(w | w >> 1) & ALL_FREE;
}

// The bits of blocks 0 … n - 1 (n at most 16).
inline uint32_t first_blocks(size_t n) { return n >= BLOCKS_PER_WORD ? ALL_FREE : ALL_FREE & ((1u << (2 * n)) - 1); }

// Whether the word holds n consecutive free blocks (n at most 16): runs of at least `run`
// blocks are found by doubling, then extended to n.
inline bool has_free_run(uint32_t free_blocks, size_t n) {
    uint32_t starts = free_blocks;  // the blocks that start a run of `run` free blocks
    size_t run = 1;
    for (; 2 * run <= n; run *= 2) {
        starts &= starts >> (2 * run);
    }
    if (run < n) {
        starts &= starts >> (2 * (n - run));
    }
    return starts != 0;
}

// The free blocks at the word's end (fewer than 16: it is not all free).
inline size_t trailing_free(uint32_t free_blocks) {
    size_t n = 0;
    while ((free_blocks >> (2 * (BLOCKS_PER_WORD - 1 - n))) & 1) {
        n++;
    }
    return n;
}

// What the sixteen blocks of one word, not all in use, mean to the search for n_blocks
// free blocks, when n_free free blocks end just before them.
enum word_verdict_t : uint8_t {
    WORD_PASSED,    // no run ends in the word; n_free now counts the free blocks at its end
    WORD_ENDS_RUN,  // the run ends at block *end of the word
    WORD_HOLDS_RUN  // a run lies inside the word: read it byte by byte
};

word_verdict_t judge_word(uint32_t free_blocks, size_t n_blocks, size_t &n_free, size_t *end) {
    if (n_blocks > 1 && (free_blocks & (free_blocks >> 2)) == 0) {
        // Single free blocks only, the state of a fragmented heap: just the first and the
        // last block can join a run.
        if ((free_blocks & 1) && n_free + 1 >= n_blocks) {
            *end = 0;
            return WORD_ENDS_RUN;
        }
        n_free = free_blocks >> 30;
        return WORD_PASSED;
    }
    size_t need = n_blocks - n_free;
    if (need <= BLOCKS_PER_WORD && (free_blocks & first_blocks(need)) == first_blocks(need)) {
        *end = need - 1;
        return WORD_ENDS_RUN;
    }
    if (free_blocks == ALL_FREE) {
        n_free += BLOCKS_PER_WORD;
        return WORD_PASSED;
    }
    if (n_blocks <= BLOCKS_PER_WORD && has_free_run(free_blocks, n_blocks)) {
        return WORD_HOLDS_RUN;
    }
    n_free = trailing_free(free_blocks);
    return WORD_PASSED;
}

// The last block of the first run of n_blocks free blocks from table byte `i` of `a` on,
// where n_free free blocks end just before byte i; SIZE_MAX when the area has none. Aligned
// words of the table (sixteen blocks) are judged at once; only a word that holds a run
// inside it, and the unaligned bytes at the ends, are read block by block.
size_t first_fit(const area_t *a, size_t i, size_t n_free, size_t n_blocks) {
    const uint8_t *table = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t bytewise_until = 0;  // bytes before this one are read byte by byte
    while (i < len) {
        if ((uintptr_t(table + i) & 3) == 0 && i >= bytewise_until) {
            for (; len - i >= 4; i += 4) {
                uint32_t free_blocks = free_blocks_of_word(table + i);
                if (free_blocks == 0) {
                    n_free = 0;  // sixteen blocks in use
                    continue;
                }
                size_t end;
                word_verdict_t verdict = judge_word(free_blocks, n_blocks, n_free, &end);
                if (verdict == WORD_ENDS_RUN) {
                    return i * BLOCKS_PER_ATB + end;
                }
                if (verdict == WORD_HOLDS_RUN) {
                    break;
                }
            }
            bytewise_until = i + 4;  // the word that holds a run, or the last bytes of the table
            if (i >= len) {
                break;
            }
        }
        unsigned byte = table[i];
        for (size_t j = 0; j < BLOCKS_PER_ATB; j++, byte >>= 2) {
            n_free = (byte & 3) == AT_FREE ? n_free + 1 : 0;
            if (n_free == n_blocks) {
                return i * BLOCKS_PER_ATB + j;
            }
        }
        i++;
    }
    return SIZE_MAX;
}

// Where a multi-block request can first find two adjacent free blocks. A fragmented heap
// is full of single free blocks, and a search that finds no two together in an area would
// otherwise scan that area again on every request of two or more blocks. The hint holds:
// every area from gc_last_free_area up to (not including) `area` has no two adjacent free
// blocks from its search hint on, and `area` none that end before table byte `atb_index`.
// It only saves work, so it lives outside the heap state: an empty hint (no area) is always
// right, and set-up, sweeps and any free outside its area empty it.
struct pair_hint_t {
    area_t *area;
    size_t atb_index;
};
pair_hint_t pair_hint = {nullptr, 0};

// The area where a search for two or more blocks may begin: the hint's, when it lies on the
// way from `first`.
area_t *multi_block_search_start(area_t *first) {
    for (area_t *a = first; a != nullptr; a = a->next) {
        if (a == pair_hint.area) {
            return a;
        }
    }
    return first;
}

// One first-fit pass over the areas: the last block of the run found (its area in *found)
// or SIZE_MAX.
size_t search_areas(size_t n_blocks, area_t **found) {
    area_t *a = KS_STATE_MEM(gc_last_free_area);
    if (n_blocks > 1) {
        a = multi_block_search_start(a);
    }
    for (; a != nullptr; a = a->next) {
        size_t from = a->gc_last_free_atb_index, n_free = 0;
        if (n_blocks > 1 && a == pair_hint.area && pair_hint.atb_index > from) {
            from = pair_hint.atb_index;
            n_free = atb_get(a, from * BLOCKS_PER_ATB - 1) == AT_FREE;  // a lone free block may end there
        }
        size_t end_block = first_fit(a, from, n_free, n_blocks);
        if (n_blocks == 2) {
            // The first two adjacent free blocks are the ones about to be taken, or there
            // are none in this area.
            pair_hint = {a, end_block != SIZE_MAX ? (end_block + 1) / BLOCKS_PER_ATB : a->gc_alloc_table_byte_len};
        }
        if (end_block != SIZE_MAX) {
            *found = a;
            return end_block;
        }
        if (n_blocks == 1) {
            a->gc_last_free_atb_index = a->gc_alloc_table_byte_len;  // nothing free here until a free or a sweep
        }
    }
    return SIZE_MAX;
}

// After a free or shrink that leaves `block` of `a` free: the searches must be able to find
// it again.
void note_freed(area_t *a, size_t block) {
    if (pair_hint.area != a) {
        pair_hint.area = nullptr;
    } else if (block / BLOCKS_PER_ATB < pair_hint.atb_index) {
        pair_hint.atb_index = block / BLOCKS_PER_ATB;
    }
    if (KS_STATE_MEM(gc_last_free_area) != a) {
        // Which of two areas comes first is not known cheaply: search from the start;
        // full areas are skipped fast since their hint is at their end.
        KS_STATE_MEM(gc_last_free_area) = &KS_STATE_MEM(area);
    }
    if (block / BLOCKS_PER_ATB < a->gc_last_free_atb_index) {
        a->gc_last_free_atb_index = block / BLOCKS_PER_ATB;
    }
}

// ---- marking -----------------------------------------------------------------------------

// Marks the allocation `ptr` points at, if it points exactly at an unmarked head; returns
// its area (and block) so that the caller can scan it.
inline area_t *mark_if_head(void *ptr, size_t *block) {
    if ((uintptr_t(ptr) & (KS_BYTES_PER_GC_BLOCK - 1)) != 0) {
        return nullptr;
    }
    area_t *a = area_of(ptr);
    if (a == nullptr) {
        return nullptr;
    }
    size_t b = block_of(a, ptr);
    if (atb_get(a, b) != AT_HEAD) {
        return nullptr;
    }
    atb_set(a, b, AT_MARK);
    *block = b;
    return a;
}

// Pushes an allocation to scan on the mark stack; when the stack is full it stays marked
// unscanned and the overflow flag makes the finish rescan.
inline void push_to_scan(size_t &sp, area_t *a, size_t block) {
    if (sp < KS_GC_MARK_STACK_SIZE) {
        KS_STATE_MEM(gc_block_stack)[sp] = block;
        KS_STATE_MEM(gc_area_stack)[sp] = a;
        sp++;
    } else {
        KS_STATE_MEM(gc_stack_overflow) = 1;
    }
}

// Examines each word of the marked allocation at `block` (which has the collect bit) as a
// root word. A newly marked child without the collect bit (text, byte buffers) has nothing
// to scan and is only marked. A child of one block (a str object, a small instance) is
// scanned at once when `inline_small` is set, its own children going on the stack: a list
// of many strings then takes no stack entries instead of overflowing the stack and making
// the finish rescan the heap. The marked set is the same either way.
void scan_allocation(area_t *a, size_t block, size_t &sp, bool inline_small) {
    size_t n_blocks = allocation_blocks(a, block);
    void **words = reinterpret_cast<void **>(block_ptr(a, block));
    for (size_t i = 0; i < n_blocks * WORDS_PER_BLOCK; i++) {
        size_t child;
        area_t *child_area = mark_if_head(words[i], &child);
        if (child_area == nullptr || !bit_get(child_area->gc_collect_table_start, child)) {
            continue;
        }
        bool one_block = child + 1 >= area_blocks(child_area) || atb_get(child_area, child + 1) != AT_TAIL;
        if (inline_small && one_block) {
            scan_allocation(child_area, child, sp, false);
        } else {
            push_to_scan(sp, child_area, child);
        }
    }
}

// Scans the marked allocation at `block` and, depth first through the mark stack, all it
// reaches.
void mark_subtree(area_t *a, size_t block) {
    size_t sp = 0;
    for (;;) {
        if (bit_get(a->gc_collect_table_start, block)) {
            scan_allocation(a, block, sp, true);
        }
        if (sp == 0) {
            return;
        }
        sp--;
        block = KS_STATE_MEM(gc_block_stack)[sp];
        a = KS_STATE_MEM(gc_area_stack)[sp];
    }
}

// Rescans every marked block until a pass ends without overflow: that reaches every child
// that an overflow left unscanned.
void deal_with_stack_overflow(void) {
    while (KS_STATE_MEM(gc_stack_overflow)) {
        KS_STATE_MEM(gc_stack_overflow) = 0;
        for (area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
            size_t end = a->gc_last_used_block;
            for (size_t block = 0; block < area_blocks(a) && block <= end; block++) {
                if (atb_get(a, block) == AT_MARK) {
                    mark_subtree(a, block);
                }
            }
        }
    }
}

// ---- finishing ---------------------------------------------------------------------------

void run_finaliser(ks_obj_base_t *obj) {
    gc_finaliser_fun_t fun = gc_finaliser_hook;
    if (obj->type == nullptr || fun == nullptr) {
        return;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fun(KS_OBJ_FROM_PTR(obj));
        nlr_pop();
    } else {
        ks_obj_print_exception(&ks_plat_print, KS_OBJ_FROM_PTR(nlr.ret_val));
    }
}

// Runs the finaliser of every unmarked head that has one (and that `matches`, when given),
// once: its bit is cleared first. Few objects have finalisers, so a table byte without any
// (eight blocks) is passed at once.
void run_finalisers(bool (*matches)(const ks_obj_base_t *obj) = nullptr) {
    for (area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        size_t end = a->gc_last_used_block;
        for (size_t block = 0; block < area_blocks(a) && block <= end; block++) {
            if (block % 8 == 0 && a->gc_finaliser_table_start[block / 8] == 0) {
                block += 7;
                continue;
            }
            if (bit_get(a->gc_finaliser_table_start, block) && atb_get(a, block) == AT_HEAD) {
                auto *obj = reinterpret_cast<ks_obj_base_t *>(block_ptr(a, block));
                if (matches && !matches(obj)) {
                    continue;
                }
                bit_clear(a->gc_finaliser_table_start, block);
                run_finaliser(obj);
            }
        }
    }
}


// Frees every unmarked allocation of `a` and turns marks back into heads; returns whether
// any block is still in use. The table is read and written a byte (four blocks) at a time,
// and all-free bytes are passed at once. Freed heads have no finaliser bit left to clear:
// run_finalisers cleared it on every unmarked head.
bool sweep_area(area_t *a) {
    size_t n_blocks = area_blocks(a);
    size_t end = a->gc_last_used_block < n_blocks ? a->gc_last_used_block + 1 : n_blocks;  // blocks to sweep
    size_t last_kept = 0;
    bool in_use = false;
    bool free_tail = false;  // the tails that follow belong to a freed head
    for (size_t first = 0; first < end; first += BLOCKS_PER_ATB) {
        uint8_t &byte = a->gc_alloc_table_start[first / BLOCKS_PER_ATB];
        if (byte == 0) {
            free_tail = false;
            continue;
        }
        unsigned kinds = byte;
        size_t n = end - first < BLOCKS_PER_ATB ? end - first : BLOCKS_PER_ATB;
        for (size_t j = 0; j < n; j++) {
            unsigned shift = 2 * unsigned(j);
            switch ((kinds >> shift) & 3) {
                case AT_HEAD:
                    kinds &= ~(3u << shift);
                    free_tail = true;
                    poison_blocks(block_ptr(a, first + j), KS_BYTES_PER_GC_BLOCK);
                    break;
                case AT_TAIL:
                    if (free_tail) {
                        kinds &= ~(3u << shift);
                        poison_blocks(block_ptr(a, first + j), KS_BYTES_PER_GC_BLOCK);
                    } else {
                        last_kept = first + j;
                    }
                    break;
                case AT_MARK:
                    kinds &= ~(2u << shift);  // back to a head
                    free_tail = false;
                    last_kept = first + j;
                    in_use = true;
                    break;
                default:
                    free_tail = false;
                    break;
            }
        }
        byte = uint8_t(kinds);
    }
    a->gc_last_used_block = last_kept;
    return in_use;
}

void sweep_and_release(void) {
    area_t *prev = &KS_STATE_MEM(area);
    sweep_area(prev);
    for (area_t *a = prev->next; a != nullptr;) {
        area_t *next = a->next;
        if (sweep_area(a)) {
            prev = a;
        } else {
            prev->next = next;
            unpoison_blocks(a->gc_pool_start, size_t(a->gc_pool_end - a->gc_pool_start));
            gc_outer_allocator->free(a);
        }
        a = next;
    }
    KS_STATE_MEM(gc_last_free_area) = &KS_STATE_MEM(area);
    for (area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        a->gc_last_free_atb_index = 0;
    }
    pair_hint.area = nullptr;
}

// ---- growth ------------------------------------------------------------------------------

// Adds an area that holds at least `n_blocks` blocks, as large as the heap so far when the
// outer allocator has room, so that the heap roughly doubles.
bool grow(size_t n_blocks) {
    size_t need = gc_compute_heap_size(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (need > avail) {
        return false;
    }
    size_t total = 0;
    for (const area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        total += area_blocks(a);
    }
    size_t size = gc_compute_heap_size(total);
    if (size < need) {
        size = need;
    }
    if (size > avail) {
        size = avail;
    }
    void *mem = gc_outer_allocator->malloc(size);
    if (mem == nullptr && size > need) {
        // No room to double: an area just large enough for this allocation still serves it.
        size = need;
        mem = gc_outer_allocator->malloc(size);
    }
    if (mem == nullptr) {
        return false;
    }
    if (area_add(mem, static_cast<uint8_t *>(mem) + size) == nullptr) {
        gc_outer_allocator->free(mem);
        return false;
    }
    return true;
}

}  // namespace

// ---- set-up and teardown -----------------------------------------------------------------------

size_t gc_compute_heap_size(size_t blocks) {
    size_t k4 = (blocks + 3) & ~size_t(3);
    size_t bytes = KS_BYTES_PER_GC_BLOCK * k4 + k4 / 4 + 2 * ((k4 + 7) / 8) + 68;
    return bytes & ~(KS_BYTES_PER_GC_BLOCK - 1);
}

// The heap belongs to the main thread: an allocation elsewhere would race the main thread's,
// and a collection would scan the wrong stack.
static void assert_heap_thread() { KS_ASSERT(port_on_heap_thread()); }

void gc_init(void *start, void *end) {
    pair_hint.area = nullptr;
    area_layout(&KS_STATE_MEM(area), static_cast<uint8_t *>(start), static_cast<uint8_t *>(end));
    KS_STATE_MEM(gc_stack_overflow) = 0;
    KS_STATE_MEM(gc_auto_collect_enabled) = 1;
    KS_STATE_MEM(gc_last_free_area) = &KS_STATE_MEM(area);
    KS_STATE_THREAD(gc_lock_depth) = 0;
}

void gc_add(void *start, void *end) {
    if (heap_exists()) {
        area_add(start, end);
    }
}

void gc_sweep_all(void) {
    if (!heap_exists()) {
        return;
    }
    KS_ASSERT(!collecting());
    KS_STATE_THREAD(gc_lock_depth) |= LOCK_COLLECTING;
    KS_STATE_MEM(gc_stack_overflow) = 0;
    gc_collect_end();
}

void gc_deinit(void) {
    gc_sweep_all();
    area_t *first = &KS_STATE_MEM(area);
    unpoison_blocks(first->gc_pool_start, size_t(first->gc_pool_end - first->gc_pool_start));
    pair_hint.area = nullptr;
    memset(&KS_STATE_MEM(area), 0, sizeof(KS_STATE_MEM(area)));
    KS_STATE_MEM(gc_last_free_area) = nullptr;
}

void gc_lock(void) { KS_STATE_THREAD(gc_lock_depth) += LOCK_ONE_REQUEST; }

void gc_unlock(void) {
    KS_ASSERT(KS_STATE_THREAD(gc_lock_depth) >= LOCK_ONE_REQUEST);
    KS_STATE_THREAD(gc_lock_depth) -= LOCK_ONE_REQUEST;
}

bool gc_is_locked(void) { return KS_STATE_THREAD(gc_lock_depth) != 0; }

bool gc_alloc_possible(void) { return heap_exists() && KS_STATE_MEM(area).gc_alloc_table_byte_len > 0; }

bool gc_ptr_on_heap(const void *ptr) { return area_of(ptr) != nullptr; }

size_t gc_get_max_new_split(void) { return gc_outer_allocator->largest_free_size(); }

// ---- allocation --------------------------------------------------------------------------------

#if defined(QLN_HOST)
size_t gc_alloc_count;
size_t gc_fail_at;
#endif

void *gc_alloc(size_t n_bytes, unsigned alloc_flags) {
    assert_heap_thread();
    if (n_bytes == 0 || n_bytes > GC_MAX_ALLOC_BYTES) {
        return nullptr;
    }
#if defined(QLN_HOST)
    if (++gc_alloc_count == gc_fail_at) {
        return nullptr;
    }
#endif
    size_t n_blocks = (n_bytes + KS_BYTES_PER_GC_BLOCK - 1) / KS_BYTES_PER_GC_BLOCK;
    if (KS_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    if (!heap_exists()) {
        ks_fatal_reset(KS_FATAL_GC_ALLOC_OUTSIDE_VM);
    }

    bool collected = !KS_STATE_MEM(gc_auto_collect_enabled);
    bool grown = false;
#if defined(QLN_GC_COLLECT_EVERY_ALLOC)
    // Test builds: a collection before every allocation shows pointers kept where the
    // collector does not look. Only once the native stack is known, as it always is on the
    // board: before that (and in tests that never set it) no local is seen at all.
    if (!collected && KS_STATE_THREAD(stack_top) != nullptr) {
        gc_collect();
    }
#endif
    area_t *a = nullptr;
    size_t end_block = 0;
    for (;;) {
        end_block = search_areas(n_blocks, &a);
        if (end_block != SIZE_MAX) {
            break;
        }
        if (!collected) {
            gc_collect();
            collected = true;
            continue;
        }
        if (!grown) {
            grown = true;
            if (grow(n_blocks)) {
                continue;
            }
        }
        return nullptr;
    }

    size_t start_block = end_block + 1 - n_blocks;
    if (n_blocks == 1) {
        // The first free block from the hint was taken: none lies before the next byte.
        KS_STATE_MEM(gc_last_free_area) = a;
        a->gc_last_free_atb_index = (end_block + 1) / BLOCKS_PER_ATB;
    }
    if (end_block > a->gc_last_used_block) {
        a->gc_last_used_block = end_block;
    }
    atb_set(a, start_block, AT_HEAD);
    uint8_t *ret = block_ptr(a, start_block);
    unpoison_blocks(ret, n_blocks * KS_BYTES_PER_GC_BLOCK);
    if (n_blocks == 1) {
        memset(ret, 0, KS_BYTES_PER_GC_BLOCK);  // most objects: a few stores, no call
    } else {
        atb_fill(a, start_block + 1, end_block + 1, AT_TAIL);
        memset(ret, 0, n_blocks * KS_BYTES_PER_GC_BLOCK);
    }
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        reinterpret_cast<ks_obj_base_t *>(ret)->type = nullptr;
        bit_set(a->gc_finaliser_table_start, start_block);
    } else {
        bit_clear(a->gc_finaliser_table_start, start_block);
    }
    if (alloc_flags & GC_ALLOC_FLAG_NO_SCAN) {
        bit_clear(a->gc_collect_table_start, start_block);
    } else {
        bit_set(a->gc_collect_table_start, start_block);
    }
    return ret;
}

void gc_free(void *ptr) {
    assert_heap_thread();
    if (ptr == nullptr || (KS_STATE_THREAD(gc_lock_depth) & ~LOCK_COLLECTING) != 0) {
        return;
    }
    area_t *a = area_of(ptr);
    KS_ASSERT(a != nullptr && (uintptr_t(ptr) & (KS_BYTES_PER_GC_BLOCK - 1)) == 0);
    size_t block = block_of(a, ptr);
    unsigned kind = atb_get(a, block);
    KS_ASSERT(kind == AT_HEAD || (kind == AT_MARK && collecting()));
    size_t n = allocation_blocks(a, block);
    bit_clear(a->gc_finaliser_table_start, block);
    note_freed(a, block);
    atb_fill(a, block, block + n, AT_FREE);
    poison_blocks(ptr, n * KS_BYTES_PER_GC_BLOCK);
}

size_t gc_nbytes(const void *ptr) {
    if ((uintptr_t(ptr) & (KS_BYTES_PER_GC_BLOCK - 1)) != 0) {
        return 0;
    }
    area_t *a = area_of(ptr);
    if (a == nullptr) {
        return 0;
    }
    size_t block = block_of(a, ptr);
    unsigned kind = atb_get(a, block);
    if (kind != AT_HEAD && kind != AT_MARK) {
        return 0;
    }
    return allocation_blocks(a, block) * KS_BYTES_PER_GC_BLOCK;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (n_bytes > GC_MAX_ALLOC_BYTES || KS_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    area_t *a = area_of(ptr);
    KS_ASSERT(a != nullptr && (uintptr_t(ptr) & (KS_BYTES_PER_GC_BLOCK - 1)) == 0);
    size_t block = block_of(a, ptr);
    KS_ASSERT(atb_get(a, block) == AT_HEAD);

    size_t new_blocks = (n_bytes + KS_BYTES_PER_GC_BLOCK - 1) / KS_BYTES_PER_GC_BLOCK;
    size_t n_blocks = allocation_blocks(a, block);
    if (new_blocks == n_blocks) {
        return ptr;
    }
    if (new_blocks < n_blocks) {
        atb_fill(a, block + new_blocks, block + n_blocks, AT_FREE);
        note_freed(a, block + new_blocks);
        poison_blocks(block_ptr(a, block + new_blocks), (n_blocks - new_blocks) * KS_BYTES_PER_GC_BLOCK);
        return ptr;
    }

    // The free blocks right after, counted only up to what is needed and the area's end.
    size_t total = area_blocks(a);
    size_t n_free = 0;
    for (size_t b = block + n_blocks; b < total && n_blocks + n_free < new_blocks; b++) {
        if (atb_get(a, b) != AT_FREE) {
            break;
        }
        n_free++;
    }
    if (n_blocks + n_free >= new_blocks) {
        atb_fill(a, block + n_blocks, block + new_blocks, AT_TAIL);
        if (block + new_blocks - 1 > a->gc_last_used_block) {
            a->gc_last_used_block = block + new_blocks - 1;
        }
        unpoison_blocks(block_ptr(a, block + n_blocks), (new_blocks - n_blocks) * KS_BYTES_PER_GC_BLOCK);
        memset(block_ptr(a, block + n_blocks), 0, (new_blocks - n_blocks) * KS_BYTES_PER_GC_BLOCK);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = 0;
    if (bit_get(a->gc_finaliser_table_start, block)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!bit_get(a->gc_collect_table_start, block)) {
        flags |= GC_ALLOC_FLAG_NO_SCAN;
    }
    // `ptr` stays live across the allocation (it is used below), so a collection inside
    // it keeps the old block.
    void *moved = gc_alloc(n_bytes, flags);
    if (moved == nullptr) {
        return nullptr;
    }
    memcpy(moved, ptr, n_blocks * KS_BYTES_PER_GC_BLOCK);
    gc_free(ptr);
    return moved;
}

// ---- collection --------------------------------------------------------------------------------

void gc_collect_start(void) {
    KS_ASSERT(!collecting());  // a nested collection would sweep what the outer one marked
    KS_STATE_THREAD(gc_lock_depth) |= LOCK_COLLECTING;
    KS_STATE_MEM(gc_stack_overflow) = 0;
    if (!heap_exists()) {
        return;
    }
    // The interpreter state: the thread's roots run from dict_locals to gc_lock_depth, the
    // VM's from last_pool to qstr_last_alloc (state.h keeps the root fields together).
    constexpr size_t thread_words =
        (offsetof(ks_state_thread_t, gc_lock_depth) - offsetof(ks_state_thread_t, dict_locals)) / sizeof(void *);
    constexpr size_t vm_words =
        (offsetof(ks_state_vm_t, qstr_last_alloc) - offsetof(ks_state_vm_t, last_pool)) / sizeof(void *);
    gc_collect_root(reinterpret_cast<void **>(&ks_state_ctx.thread.dict_locals), thread_words);
    gc_collect_root(reinterpret_cast<void **>(&ks_state_ctx.vm.last_pool), vm_words);
    // The used part of the Python stack.
    uint8_t *ps = KS_STATE_THREAD(pystack_start);
    uint8_t *pc = KS_STATE_THREAD(pystack_cur);
    if (ps != nullptr && pc > ps) {
        gc_collect_root(reinterpret_cast<void **>(ps), size_t(pc - ps) / sizeof(void *));
    }
}

// Reads stack words conservatively: some are sanitizer redzones or uninitialised.
__attribute__((no_sanitize_address)) void gc_collect_root(void **ptrs, size_t len) {
    for (size_t i = 0; i < len; i++) {
        size_t block;
        area_t *a = mark_if_head(ptrs[i], &block);
        if (a != nullptr) {
            mark_subtree(a, block);
        }
    }
}

void gc_collect_ptr(void *ptr) { gc_collect_root(&ptr, 1); }

void gc_collect_end(void) {
    KS_ASSERT(collecting());
    if (heap_exists()) {
        deal_with_stack_overflow();
        run_finalisers();
        sweep_and_release();
    }
    KS_STATE_THREAD(gc_lock_depth) &= uint16_t(~LOCK_COLLECTING);
}

void gc_collect(void) {
    assert_heap_thread();
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    gc_collect_port_roots();
    gc_collect_end();
}

// ---- statistics --------------------------------------------------------------------------------

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    if (heap_exists()) {
        for (const area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
            size_t total = area_blocks(a);
            info->total += total * KS_BYTES_PER_GC_BLOCK;
            size_t run_free = 0;
            size_t run_alloc = 0;
            auto end_alloc = [&] {
                if (run_alloc == 1) {
                    info->num_1block++;
                } else if (run_alloc == 2) {
                    info->num_2block++;
                }
                if (run_alloc > info->max_block) {
                    info->max_block = run_alloc;
                }
                run_alloc = 0;
            };
            auto end_free = [&] {
                if (run_free > info->max_free) {
                    info->max_free = run_free;
                }
                run_free = 0;
            };
            // Every block past gc_last_used_block is free.
            size_t scanned = total == 0 ? 0 : (a->gc_last_used_block + 1 < total ? a->gc_last_used_block + 1 : total);
            for (size_t block = 0; block < scanned; block++) {
                switch (atb_get(a, block)) {
                    case AT_FREE:
                        end_alloc();
                        run_free++;
                        info->free++;
                        break;
                    case AT_TAIL:
                        run_alloc++;
                        info->used++;
                        break;
                    default:  // head or mark
                        end_alloc();
                        end_free();
                        run_alloc = 1;
                        info->used++;
                        break;
                }
            }
            end_alloc();
            run_free += total - scanned;
            info->free += total - scanned;
            end_free();
        }
    }
    info->used *= KS_BYTES_PER_GC_BLOCK;
    info->free *= KS_BYTES_PER_GC_BLOCK;
    info->max_new_split = gc_get_max_new_split();
}

void gc_finalise_matching(bool (*matches)(const ks_obj_base_t *obj)) {
    if (heap_exists() && !collecting()) {
        run_finalisers(matches);
    }
}
