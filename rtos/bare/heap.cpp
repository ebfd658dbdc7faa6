// The RTOS's own allocator: k_malloc and friends over the arena at the top of RAM.
//
// The linker script fixes the arena (__rtos_arena_start to __rtos_arena_end, 88 920 bytes on the
// board and on the emulator), so every build offers the firmware the same memory. The pool manager
// is the firmware's TLSF library, built lazily at the first call so the arena needs no start-up
// code. TLSF is not reentrant and the RTOS allocator may be called from interrupts, so every call
// runs with interrupts masked; calls are constant time, which keeps that short.
#include "rtos/bare/bare.h"

#include "lib/tlsf/tlsf.h"

#include <string.h>

using namespace bare;

extern "C" char __rtos_arena_start[], __rtos_arena_end[];

namespace {

tlsf_t arena_tlsf = nullptr;

// Interrupts masked.
tlsf_t arena() {
    if (!arena_tlsf) {
        size_t size = size_t(__rtos_arena_end - __rtos_arena_start);
        arena_tlsf = tlsf_create_with_pool(__rtos_arena_start, size, size);
        if (!arena_tlsf) fatal("the RTOS arena cannot hold its allocator");
    }
    return arena_tlsf;
}

}  // namespace

void *k_malloc(size_t size) {
    IrqLock lock;
    return tlsf_malloc(arena(), size);
}

void *k_calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void *p = k_malloc(count * size);
    if (p) memset(p, 0, count * size);
    return p;
}

void *k_realloc(void *ptr, size_t size) {
    IrqLock lock;
    return tlsf_realloc(arena(), ptr, size);
}

void k_free(void *ptr) {
    if (!ptr) return;
    IrqLock lock;
    tlsf_free(arena(), ptr);
}

void k_heap_arena_bounds(uintptr_t *start, size_t *size) {
    *start = reinterpret_cast<uintptr_t>(__rtos_arena_start);
    *size = size_t(__rtos_arena_end - __rtos_arena_start);
}
