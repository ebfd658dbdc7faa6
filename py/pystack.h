// The Python stack: a bump region for interpreter frames, used strictly last in, first out.
//
// It lives in the thread state (pystack_start, pystack_cur, pystack_end); the collector
// scans its used part, start to cur. A non-local jump puts cur back where it was at the
// handler's push.
#pragma once

#include <stddef.h>

#include "py/misc.h"
#include "py/state.h"

// Alignment of every piece taken from the Python stack.
constexpr size_t KS_PYSTACK_ALIGN = 8;

// [start, end) becomes the Python stack, empty; both ends are aligned inwards.
void ks_pystack_init(void *start, void *end);
// n_bytes rounded up to a multiple of 8; RuntimeError "pystack exhausted" when it does not fit.
void *ks_pystack_alloc(size_t n_bytes);

// Gives back `ptr` and everything taken after it.
inline void ks_pystack_free(void *ptr) {
    KS_ASSERT(static_cast<uint8_t *>(ptr) >= KS_STATE_THREAD(pystack_start) &&
              static_cast<uint8_t *>(ptr) <= KS_STATE_THREAD(pystack_cur));
    KS_STATE_THREAD(pystack_cur) = static_cast<uint8_t *>(ptr);
}
inline void ks_pystack_free_all(void) { KS_STATE_THREAD(pystack_cur) = KS_STATE_THREAD(pystack_start); }
inline size_t ks_pystack_usage(void) { return size_t(KS_STATE_THREAD(pystack_cur) - KS_STATE_THREAD(pystack_start)); }
inline size_t ks_pystack_limit(void) { return size_t(KS_STATE_THREAD(pystack_end) - KS_STATE_THREAD(pystack_start)); }
