// The pool manager under the general allocator: a two-level segregated-fit (TLSF) allocator over one or
// more caller-supplied memory regions ("pools").
//
// Allocation and freeing take constant time, apart from the rare fall-back scan described at tlsf_malloc and
// a look through the list of pools (a handful) to check a pointer; the pool walk and the integrity check
// visit every block. Returned blocks are aligned to TLSF_ALIGN_SIZE. The allocator never calls a system
// allocator and keeps all of its state inside the memory it is given. It is not thread-safe: the firmware
// allocates from one thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct tlsf_control;
struct tlsf_pool;
using tlsf_t = tlsf_control *;
using pool_t = tlsf_pool *;

// Called once per block of a pool, in address order: `ptr` is the block's usable memory, `size` its usable
// bytes, `used` non-zero when the block is handed out. The walker must not allocate or free.
using tlsf_walker = void (*)(void *ptr, size_t size, int used, void *user);

// Alignment of every returned block and granularity of every block size.
inline constexpr size_t TLSF_ALIGN_SIZE = 8;
// Bytes of bookkeeping in front of every block (physical predecessor link and size word).
inline constexpr size_t TLSF_BLOCK_OVERHEAD = sizeof(void *) + sizeof(size_t);
// Smallest usable size of a block: a free block keeps its two class-list links in its usable memory.
inline constexpr size_t TLSF_BLOCK_SIZE_MIN =
    (2 * sizeof(void *) + TLSF_ALIGN_SIZE - 1) & ~(TLSF_ALIGN_SIZE - 1);
// Bytes of a region that a pool spends on itself (its record, the first block's header and the header that
// ends the pool), after aligning the region's ends to TLSF_ALIGN_SIZE.
inline constexpr size_t TLSF_POOL_OVERHEAD =
    ((2 * sizeof(void *) + TLSF_ALIGN_SIZE - 1) & ~(TLSF_ALIGN_SIZE - 1)) + 2 * TLSF_BLOCK_OVERHEAD;

// Places the control structure at the start of `mem` and makes the rest the first pool. `max_bytes` is the
// largest pool the control structure must index (it is rounded up to the next power of two, and 0 means
// "as large as this first pool"); a smaller bound gives a smaller control structure. Returns null when
// `mem` is null, too small for the control structure and one block, or the pool exceeds the bound.
[[nodiscard]] tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes);

// Adds another region. `mem` need not be aligned. Returns null for a null control or region, a region too
// small for one block, larger than the control structure indexes, or overlapping the control structure or
// a pool already added.
[[nodiscard]] pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);

// The pool made by tlsf_create_with_pool.
pool_t tlsf_get_pool(tlsf_t tlsf);

// The largest usable size any block can have under this control structure (0 for null): one alignment
// step below the power of two that the creation bound was rounded up to.
size_t tlsf_block_size_max(tlsf_t tlsf);

// A block of at least `size` usable bytes, or null. A request of 0 bytes gets a block of the smallest size.
// The search takes the first block of the smallest non-empty size class in which every block fits; only
// when no such class exists does it scan the request's own class for the first block that fits, so a
// request fails only when no free block is large enough.
[[nodiscard]] void *tlsf_malloc(tlsf_t tlsf, size_t size);

// Returns a block and merges it with free physical neighbours. Null, pointers outside every pool and
// pointers that do not start a block handed out (including most double frees) are ignored.
void tlsf_free(tlsf_t tlsf, void *ptr);

// Null `ptr` allocates; `size` 0 frees and returns null. Shrinks in place (the tail becomes free), grows in
// place into a free next neighbour when it is large enough, and otherwise moves the contents to a new
// block. Returns null, leaving the old block untouched, when no room is found or `ptr` is not a block
// handed out by this allocator.
[[nodiscard]] void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size);

// Usable bytes of a block handed out (at least the size asked for); 0 for null.
size_t tlsf_block_size(const void *ptr);

// Calls `walker` for every block of `pool` in address order. A null pool or walker does nothing.
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user);

// The largest request that a free block of `size` usable bytes serves through the constant-time search:
// `size` rounded down to the start of its size class (classes are 8 bytes wide below 256 bytes and 1/32 of
// their power of two above), and never more than the largest block the control structure indexes. Blocks
// smaller than TLSF_BLOCK_SIZE_MIN serve nothing, giving 0. (The fall-back scan serves requests up to
// `size` itself, but not in constant time.)
size_t tlsf_fit_size(tlsf_t tlsf, size_t size);

// Whether `ptr` lies inside the region of `pool`, or of any pool of `tlsf`: every block the allocator hands
// out does, and nothing outside them does.
bool tlsf_pool_contains(pool_t pool, const void *ptr);
bool tlsf_contains(tlsf_t tlsf, const void *ptr);

// Integrity check for tests: walks every pool and every class list and returns the number of
// inconsistencies found (0 when sound; 1 for a null control).
int tlsf_check(tlsf_t tlsf);
