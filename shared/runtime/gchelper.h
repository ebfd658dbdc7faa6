// The collector's view of the processor: callee-saved registers and the native stack.
//
// A pointer that lives only in a callee-saved register of some caller is on no stack
// yet; gc_helper_get_regs stores those registers (and the stack pointer) in an array on
// the stack, and every word from that array up to the stack's top is then a root.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The eight callee-saved general registers (i386 has four: ebx, esi, edi, ebp, the rest
// stay zero), the intra-procedure scratch register (r12 on Thumb) and the stack pointer.
constexpr size_t GC_HELPER_REG_COUNT = 10;
typedef uintptr_t gc_helper_regs_t[GC_HELPER_REG_COUNT];

// Stores the registers in `regs`. Written in assembly: compiled code could have moved a
// register's value before an inline read.
extern "C" void gc_helper_get_regs(gc_helper_regs_t regs);

// Marks from the registers and every native stack word up to KS_STATE_THREAD(stack_top).
// Call it between gc_collect_start and gc_collect_end.
void gc_helper_collect_regs_and_stack(void);
