// The portable half of non-local return: linking handlers, the jump callbacks and the jump
// itself. Saving and restoring registers is the target's half (nlrx86.cpp, nlrthumb.cpp).
#include "py/nlr.h"

#include "py/seam.h"

#if !defined(__i386__) && !defined(__thumb__)
#error "non-local return has register code only for i386 and Thumb"
#endif

unsigned int nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = KS_STATE_THREAD(nlr_top);
    buf->pystack = KS_STATE_THREAD(pystack_cur);
    KS_STATE_THREAD(nlr_top) = buf;
    return 0;
}

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun) {
    node->prev = KS_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    KS_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run) {
    nlr_jump_callback_node_t *node = KS_STATE_THREAD(nlr_jump_callback_top);
    KS_STATE_THREAD(nlr_jump_callback_top) = node->prev;
    if (run) {
        node->fun(node);
    }
}

// The stack grows downwards, so the nodes registered after the handler's push lie below
// its buffer. Each is unlinked before it runs: a callback that raises jumps to the same
// handler and does not meet itself again.
static void run_callbacks_below(const nlr_buf_t *top) {
    for (;;) {
        nlr_jump_callback_node_t *node = KS_STATE_THREAD(nlr_jump_callback_top);
        if (node == nullptr || uintptr_t(node) >= uintptr_t(top)) {
            return;
        }
        KS_STATE_THREAD(nlr_jump_callback_top) = node->prev;
        node->fun(node);
    }
}

void nlr_jump(void *val) {
    nlr_buf_t *top = KS_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        ks_fatal_reset(KS_FATAL_NLR_JUMP_FAIL);
    }
    top->ret_val = val;
    run_callbacks_below(top);
    KS_STATE_THREAD(pystack_cur) = top->pystack;
    KS_STATE_THREAD(nlr_top) = top->prev;
    nlr_jump_resume(top);
}
