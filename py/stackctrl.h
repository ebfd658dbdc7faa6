// The native stack's depth limit: recursive operations (printing, compiling, calls) check
// how far the stack has grown from its top and raise RuntimeError before it overflows.
//
// stack_top and stack_limit live in the thread state; the collector also scans the native
// stack up to stack_top. While no top is set (null), the check does nothing.
#pragma once

#include <stddef.h>

// Bytes kept free below the limit for the raise itself and interrupt frames.
constexpr size_t KS_STACK_LIMIT_MARGIN = 1024;

// The main thread's stack from the port (py/seam.h): top at its upper end, limit its size
// less the margin.
void ks_stack_ctrl_init(void);
void ks_stack_set_top(void *top);
void ks_stack_set_limit(size_t limit);
// Bytes between the stack top and the current stack position.
size_t ks_stack_usage(void);
// RuntimeError "maximum recursion depth exceeded" once the usage reaches the limit.
void ks_cstack_check(void);
