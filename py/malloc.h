// The heap layer that Python-facing code uses: raising and non-raising allocation over the
// collected heap, typed helpers and tracked allocations.
//
// A raising entry point never returns null for a non-zero size: it raises MemoryError
// "memory allocation failed, allocating %u bytes", or "... heap is locked" while the heap
// is locked. A "maybe" entry point returns null and leaves the heap unchanged. Zero bytes
// give null either way. All memory comes zeroed.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Flags of m_malloc_helper.
enum : unsigned {
    M_MALLOC_RAISE_ERROR = 2,     // raise MemoryError instead of returning null
    M_MALLOC_SCANNED = 4,         // the block may hold pointers: the collector scans it
    M_MALLOC_WITH_FINALISER = 8,  // the block's __del__ runs when it is swept
};

void *m_malloc_helper(size_t num_bytes, unsigned flags);
[[noreturn]] void m_malloc_fail(size_t num_bytes);

inline void *m_malloc(size_t n) { return m_malloc_helper(n, M_MALLOC_RAISE_ERROR | M_MALLOC_SCANNED); }
inline void *m_malloc_maybe(size_t n) { return m_malloc_helper(n, M_MALLOC_SCANNED); }
// Unscanned data buffers (strings, bytes, arrays, bitmaps, bytecode).
inline void *m_malloc_unscanned(size_t n) { return m_malloc_helper(n, M_MALLOC_RAISE_ERROR); }
inline void *m_malloc_maybe_unscanned(size_t n) { return m_malloc_helper(n, 0); }
inline void *m_malloc_with_finaliser(size_t n) {
    return m_malloc_helper(n, M_MALLOC_RAISE_ERROR | M_MALLOC_SCANNED | M_MALLOC_WITH_FINALISER);
}
// Resizes (may move); raises on failure. A null ptr allocates; zero bytes frees.
void *m_realloc(void *ptr, size_t new_num_bytes);
// Resizes, moving only if allowed; null on failure, the old block then untouched.
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);

// count × size, or SIZE_MAX (which every allocation refuses) when the product overflows.
constexpr size_t m_array_bytes(size_t count, size_t size) {
    return size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

// Typed arrays of T: scanned, raising.
template <typename T>
inline T *m_new(size_t count) { return static_cast<T *>(m_malloc(m_array_bytes(count, sizeof(T)))); }
template <typename T>
inline T *m_new_maybe(size_t count) { return static_cast<T *>(m_malloc_maybe(m_array_bytes(count, sizeof(T)))); }
template <typename T>
inline T *m_renew(T *ptr, size_t count) { return static_cast<T *>(m_realloc(ptr, m_array_bytes(count, sizeof(T)))); }
template <typename T>
inline T *m_renew_maybe(T *ptr, size_t count, bool allow_move) {
    return static_cast<T *>(m_realloc_maybe(ptr, m_array_bytes(count, sizeof(T)), allow_move));
}
template <typename T>
inline void m_del(T *ptr) { m_free(ptr); }

// Tracked allocations, for outside code that keeps heap memory where the collector does
// not look (the TLS certificate loader): each block is linked into a list whose head,
// m_tracked_head, is a root. Zeroed; null on failure (never raises). Freeing null does
// nothing.
void *m_tracked_calloc(size_t count, size_t size);
void m_tracked_free(void *ptr);
