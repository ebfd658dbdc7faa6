// The collected heap: mark-and-sweep over 16-byte blocks, grown from the general allocator.
//
// Each area holds, in this order: (for an added area) its own record, the allocation table
// (2 bits a block: free, head, tail, mark), one terminating zero byte, the finaliser table
// and the collect table (1 bit a block each), then the blocks, flush with the area's end.
// The first area's record lives in the heap state; added areas come from the port's general
// allocator (roughly doubling the heap) and go back to it when a collection empties them.
//
// Invariants: every non-free block of an area lies at or below its gc_last_used_block; no
// free block lies before gc_last_free_atb_index in gc_last_free_area, and no area before
// gc_last_free_area has a free block at all. Marking uses a 64-entry stack and falls back
// to rescanning marked blocks when it overflows, so it never recurses on the native stack.
//
// The interior-pointer rule: a block stays alive only through a pointer to its head (its
// first byte), found in a register, on the native stack, in a root or in a scanned block.
// A pointer into its middle keeps nothing alive. So native code that walks a block with
// interior pointers must keep the head itself somewhere the collector looks (a variable
// used after the walk, or a record in its frame whose address has been passed on) for as
// long as it may allocate, since any allocation may collect.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

constexpr size_t KS_BYTES_PER_GC_BLOCK = 16;
constexpr size_t KS_GC_MARK_STACK_SIZE = 64;

// Flags of gc_alloc.
enum : unsigned {
    GC_ALLOC_FLAG_HAS_FINALISER = 1,
    GC_ALLOC_FLAG_NO_SCAN = 2,
};

struct ks_state_mem_area_t {
    ks_state_mem_area_t *next;
    uint8_t *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    uint8_t *gc_finaliser_table_start;
    uint8_t *gc_collect_table_start;
    uint8_t *gc_pool_start;
    uint8_t *gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
};

struct ks_state_mem_t {
    ks_state_mem_area_t area;
    int gc_stack_overflow;
    size_t gc_block_stack[KS_GC_MARK_STACK_SIZE];
    ks_state_mem_area_t *gc_area_stack[KS_GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    ks_state_mem_area_t *gc_last_free_area;
};

struct gc_info_t {
    size_t total;          // bytes of blocks in all areas
    size_t used;           // bytes in allocated blocks
    size_t free;           // bytes in free blocks
    size_t max_free;       // longest run of free blocks, in blocks
    size_t num_1block;     // allocations of one block
    size_t num_2block;     // allocations of two blocks
    size_t max_block;      // largest allocation, in blocks
    size_t max_new_split;  // the largest area the heap could still add, in bytes
};

// The largest request any area of the 32-bit address space could hold; larger sizes are
// refused before they are rounded, so that rounding never wraps to a small request.
constexpr size_t GC_MAX_ALLOC_BYTES = (SIZE_MAX / 66 - 2) * 64;

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void *gc_alloc(size_t n_bytes, unsigned alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
// Bytes of the allocation that `ptr` starts (a multiple of 16); 0 if it starts none.
size_t gc_nbytes(const void *ptr);
// A full collection: gc_collect_start, registers and native stack, the firmware's own roots
// (gc_collect_port_roots, py/seam.h), gc_collect_end. The
// native stack is scanned up to KS_STATE_THREAD(stack_top); while that is null (before
// start-up sets it, or in a test that does not) only the registers are.
void gc_collect(void);
// Locks the heap for a collection and marks the interpreter state and the Python stack.
void gc_collect_start(void);
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
// Finishes: overflow rescans, finalisers, sweep, return of empty added areas, unlock.
void gc_collect_end(void);
void gc_sweep_all(void);
void gc_deinit(void);
// Explicit lock requests (counted above bit 0 of gc_lock_depth): allocation fails and
// gc_free does nothing while any is held.
void gc_lock(void);
void gc_unlock(void);
bool gc_is_locked(void);
bool gc_alloc_possible(void);
// Runs now, while the heap is whole, the finalisers of the live objects that `matches` picks
// (each once); for resources that must be released before the rest, such as open files.
struct ks_obj_base_t;
void gc_finalise_matching(bool (*matches)(const ks_obj_base_t *obj));
bool gc_ptr_on_heap(const void *ptr);
void gc_info(gc_info_t *info);
size_t gc_get_max_new_split(void);
// The bytes an added area needs to hold `blocks` blocks (rounded down to 16).
size_t gc_compute_heap_size(size_t blocks);

#if defined(QLN_HOST)
// Failure injection for the tests (simulator builds only): gc_alloc_count counts the heap
// allocations; the one that brings it to gc_fail_at (when non-zero) fails as if no block
// were free, and only that one.
extern size_t gc_alloc_count;
extern size_t gc_fail_at;
#endif

// Runs an unreachable object's finaliser: looks up its `__del__` and calls it with the
// object. The collector calls it only for objects whose type word is non-null, inside its
// own handler, so an exception it raises is printed to the console and swallowed. The
// runtime installs its method lookup here; null means no finaliser runs.
typedef void (*gc_finaliser_fun_t)(ks_obj_t obj);
extern gc_finaliser_fun_t gc_finaliser_hook;

// The outer allocator that added areas come from: the firmware's general allocator
// (port_malloc, port_free, port_heap_get_largest_free_size of py/seam.h) unless a test puts
// its own in.
struct gc_outer_allocator_t {
    void *(*malloc)(size_t size);
    void (*free)(void *ptr);
    size_t (*largest_free_size)(void);
};
extern const gc_outer_allocator_t gc_port_outer_allocator;
extern const gc_outer_allocator_t *gc_outer_allocator;
