// Small helpers shared by the whole core: counts, alignment, branch hints, assertions.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define KS_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#define KS_ALIGN_UP(n, a) (((n) + (a) - 1) & ~((a) - 1))
#define KS_LIKELY(x) __builtin_expect(!!(x), 1)
#define KS_UNLIKELY(x) __builtin_expect(!!(x), 0)

// An internal fault: the interpreter cannot go on. Prints where and stops.
[[noreturn]] void ks_assert_fail(const char *expr, const char *file, int line);
#define KS_ASSERT(expr) ((expr) ? (void)0 : ks_assert_fail(#expr, __FILE__, __LINE__))

// Compressed message texts: every user-visible message is written KS_ERROR_TEXT("...") and
// expanded where it is printed or raised (py/compressed.h).
#include "py/compressed.h"

// memcpy and memmove over ranges that may be empty and then may lie anywhere: an empty
// array's storage is null, which the C functions may not be given even for no bytes.
inline void ks_copy_bytes(void *dest, const void *src, size_t n) {
    if (n != 0) {
        memcpy(dest, src, n);
    }
}
inline void ks_move_bytes(void *dest, const void *src, size_t n) {
    if (n != 0) {
        memmove(dest, src, n);
    }
}
