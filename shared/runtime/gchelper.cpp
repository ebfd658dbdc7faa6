// Spilling the callee-saved registers for the collector, for both targets: the host
// simulator (i386) and the board (Cortex-M0+, Thumb-1). The routines are top-level
// assembly in this file so that both builds compile them as ordinary sources.
#include "shared/runtime/gchelper.h"

#include "py/gc.h"
#include "py/state.h"

#if defined(__i386__)
// cdecl: the array's address is the first stack argument. eax is caller-saved.
__asm__(
    "    .text\n"
    "    .p2align 4\n"
    "    .globl gc_helper_get_regs\n"
    "    .type gc_helper_get_regs, @function\n"
    "gc_helper_get_regs:\n"
    "    movl 4(%esp), %eax\n"
    "    movl %ebx, 0(%eax)\n"
    "    movl %esi, 4(%eax)\n"
    "    movl %edi, 8(%eax)\n"
    "    movl %ebp, 12(%eax)\n"
    "    movl $0, 16(%eax)\n"
    "    movl $0, 20(%eax)\n"
    "    movl $0, 24(%eax)\n"
    "    movl $0, 28(%eax)\n"
    "    movl $0, 32(%eax)\n"
    "    movl %esp, 36(%eax)\n"
    "    ret\n"
    "    .size gc_helper_get_regs, .-gc_helper_get_regs\n");
#elif defined(__thumb__)
// Thumb-1: str takes only the low registers, so r8-r12 and sp travel through r1 (an
// argument register, free to clobber). r0 holds the array. Every instruction reads the same
// in divided and unified syntax, so the file's syntax mode does not matter.
__asm__(
    "    .text\n"
    "    .p2align 1\n"
    "    .globl gc_helper_get_regs\n"
    "    .thumb\n"
    "    .thumb_func\n"
    "    .type gc_helper_get_regs, %function\n"
    "gc_helper_get_regs:\n"
    "    str r4, [r0, #0]\n"
    "    str r5, [r0, #4]\n"
    "    str r6, [r0, #8]\n"
    "    str r7, [r0, #12]\n"
    "    mov r1, r8\n"
    "    str r1, [r0, #16]\n"
    "    mov r1, r9\n"
    "    str r1, [r0, #20]\n"
    "    mov r1, r10\n"
    "    str r1, [r0, #24]\n"
    "    mov r1, r11\n"
    "    str r1, [r0, #28]\n"
    "    mov r1, r12\n"
    "    str r1, [r0, #32]\n"
    "    mov r1, sp\n"
    "    str r1, [r0, #36]\n"
    "    bx lr\n"
    "    .size gc_helper_get_regs, .-gc_helper_get_regs\n");
#else
#error "the collector's register spill exists only for i386 and Thumb"
#endif

// Not inlined: `regs` must sit in this frame, below every caller's frame, so that the scan
// from it up to the stack top covers all of them.
__attribute__((noinline)) void gc_helper_collect_regs_and_stack(void) {
    gc_helper_regs_t regs;
    gc_helper_get_regs(regs);
    uintptr_t from = reinterpret_cast<uintptr_t>(regs);
    uintptr_t top = reinterpret_cast<uintptr_t>(KS_STATE_THREAD(stack_top));
    size_t words = GC_HELPER_REG_COUNT;
    if (top > from + sizeof(regs)) {
        words = (top - from) / sizeof(uintptr_t);
    }
    gc_collect_root(reinterpret_cast<void **>(regs), words);
}
