// Saving and restoring the machine state for non-local return on i386 (the host
// simulator, cdecl). The callee-saved registers are ebx, ebp, esi and edi; with the return
// address and the stack pointer they are all a function call must preserve, so restoring
// them makes nlr_push return a second time as if from a call.
//
// Buffer words: regs[0] return address, regs[1..4] ebx, ebp, esi, edi, regs[9] the stack
// pointer at entry (pointing at the return address).
#if defined(__i386__)

#include "py/nlr.h"

// nlr_push(buf): store the state, then jump (not call) to nlr_push_tail, which finds the
// same return address and argument on the stack and returns 0 to nlr_push's caller.
//
// nlr_jump_resume(buf): reload the registers, drop the return address as `ret` would have
// and continue at it with eax = 1.
__asm__(
    "    .text\n"
    "    .globl  nlr_push\n"
    "    .type   nlr_push, @function\n"
    "nlr_push:\n"
    "    movl    4(%esp), %edx\n"
    "    movl    (%esp), %eax\n"
    "    movl    %eax, 8(%edx)\n"
    "    movl    %ebx, 12(%edx)\n"
    "    movl    %ebp, 16(%edx)\n"
    "    movl    %esi, 20(%edx)\n"
    "    movl    %edi, 24(%edx)\n"
    "    movl    %esp, 44(%edx)\n"
    "    jmp     nlr_push_tail\n"
    "    .size   nlr_push, .-nlr_push\n"
    "\n"
    "    .globl  nlr_jump_resume\n"
    "    .type   nlr_jump_resume, @function\n"
    "nlr_jump_resume:\n"
    "    movl    4(%esp), %edx\n"
    "    movl    12(%edx), %ebx\n"
    "    movl    16(%edx), %ebp\n"
    "    movl    20(%edx), %esi\n"
    "    movl    24(%edx), %edi\n"
    "    movl    8(%edx), %ecx\n"
    "    movl    44(%edx), %esp\n"
    "    addl    $4, %esp\n"
    "    movl    $1, %eax\n"
    "    jmp     *%ecx\n"
    "    .size   nlr_jump_resume, .-nlr_jump_resume\n");

#endif
