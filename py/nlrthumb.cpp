// Saving and restoring the machine state for non-local return on Thumb (Cortex-M0+, AAPCS).
// The callee-saved registers are r4-r11; with the return address (lr at the call) and sp
// they are all a call must preserve. Thumb-1 loads and stores reach only r0-r7, so r8-r11
// and sp pass through a low scratch register; only 16-bit instructions are used, so the
// same code runs on every Thumb core.
//
// Buffer words: regs[0] return address, regs[1..8] r4-r11, regs[9] sp at entry.
#if defined(__thumb__)

#include "py/nlr.h"

// nlr_push(buf): store the state, then call nlr_push_tail (bl reaches the whole image,
// a plain branch only 2 KiB) and return its 0. The saved sp is the one at entry, so a jump
// resumes in nlr_push's caller with the frame it had at the call.
//
// nlr_jump_resume(buf): reload the registers and continue at the return address with
// r0 = 1 (the saved lr has its Thumb bit set, as bx needs).
__asm__(
    "    .text\n"
    "    .syntax unified\n"
    "    .thumb\n"
    "    .balign 2\n"
    "    .globl  nlr_push\n"
    "    .type   nlr_push, %function\n"
    "    .thumb_func\n"
    "nlr_push:\n"
    "    mov     r1, lr\n"
    "    str     r1, [r0, #8]\n"
    "    str     r4, [r0, #12]\n"
    "    str     r5, [r0, #16]\n"
    "    str     r6, [r0, #20]\n"
    "    str     r7, [r0, #24]\n"
    "    mov     r1, r8\n"
    "    str     r1, [r0, #28]\n"
    "    mov     r1, r9\n"
    "    str     r1, [r0, #32]\n"
    "    mov     r1, r10\n"
    "    str     r1, [r0, #36]\n"
    "    mov     r1, r11\n"
    "    str     r1, [r0, #40]\n"
    "    mov     r1, sp\n"
    "    str     r1, [r0, #44]\n"
    "    push    {r4, lr}\n"   // two words keep sp 8-byte aligned for the call
    "    bl      nlr_push_tail\n"
    "    pop     {r4, pc}\n"
    "    .size   nlr_push, .-nlr_push\n"
    "\n"
    "    .balign 2\n"
    "    .globl  nlr_jump_resume\n"
    "    .type   nlr_jump_resume, %function\n"
    "    .thumb_func\n"
    "nlr_jump_resume:\n"
    "    ldr     r1, [r0, #28]\n"
    "    mov     r8, r1\n"
    "    ldr     r1, [r0, #32]\n"
    "    mov     r9, r1\n"
    "    ldr     r1, [r0, #36]\n"
    "    mov     r10, r1\n"
    "    ldr     r1, [r0, #40]\n"
    "    mov     r11, r1\n"
    "    ldr     r1, [r0, #44]\n"
    "    mov     sp, r1\n"
    "    ldr     r4, [r0, #12]\n"
    "    ldr     r5, [r0, #16]\n"
    "    ldr     r6, [r0, #20]\n"
    "    ldr     r7, [r0, #24]\n"
    "    ldr     r1, [r0, #8]\n"
    "    movs    r0, #1\n"
    "    bx      r1\n"
    "    .size   nlr_jump_resume, .-nlr_jump_resume\n");

#endif
