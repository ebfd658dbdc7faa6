// The native stack's bounds and the depth check.
#include "py/stackctrl.h"

#include "py/runtime.h"
#include "py/seam.h"
#include "py/state.h"

void ks_stack_ctrl_init(void) {
    char *top = reinterpret_cast<char *>(port_stack_get_top());
    size_t size = size_t(top - reinterpret_cast<char *>(port_stack_get_limit()));
    ks_stack_set_top(top);
    ks_stack_set_limit(size > KS_STACK_LIMIT_MARGIN ? size - KS_STACK_LIMIT_MARGIN : 0);
}

void ks_stack_set_top(void *top) { KS_STATE_THREAD(stack_top) = static_cast<char *>(top); }

void ks_stack_set_limit(size_t limit) { KS_STATE_THREAD(stack_limit) = limit; }

__attribute__((noinline)) size_t ks_stack_usage(void) {
    char here;
    // Escapes the local so that it has a stack address.
    char *volatile where = &here;
    return size_t(KS_STATE_THREAD(stack_top) - where);
}

void ks_cstack_check(void) {
    if (KS_STATE_THREAD(stack_top) != nullptr && ks_stack_usage() >= KS_STATE_THREAD(stack_limit)) {
        ks_raise_recursion_depth();
    }
}
