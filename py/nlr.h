// Non-local return: how an error leaves any depth of native code for the nearest handler.
//
// A handler pushes an nlr_buf_t holding the callee-saved machine state; nlr_jump restores
// that state, so nlr_push returns a second time, non-zero, with the delivered object in
// ret_val. The buffers form a chain from nlr_top (thread state) through `prev`. A jump also
// runs the clean-up callbacks registered below the handler and puts the Python stack back
// where it was at the push.
//
// A jump leaves frames without running C++ destructors, and restores callee-saved registers
// to their values at the push: locals that a handler reads after a jump and that change in
// between must be volatile, and no object with a non-trivial destructor may live in a frame
// that a jump can cross.
//
//   int handled(void) {
//       nlr_buf_t nlr;
//       if (nlr_push(&nlr) == 0) {
//           work();            // may raise at any depth
//           nlr_pop();
//           return 0;
//       }
//       return inspect(nlr.ret_val);  // the buffer is already unlinked
//   }
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/state.h"

// Words of saved machine state: the return address of the nlr_push call, the eight
// callee-saved general registers in register-number order (on i386 only the first four
// are used: ebx, ebp, esi, edi), then the stack pointer.
constexpr size_t NLR_REG_COUNT = 10;
constexpr size_t NLR_REG_RETURN = 0;
constexpr size_t NLR_REG_SP = 9;

struct nlr_buf_t {
    nlr_buf_t *prev;                 // the next older handler
    void *ret_val;                   // what the jump delivered
    uintptr_t regs[NLR_REG_COUNT];
    uint8_t *pystack;                // Python-stack position at the push
};

// The assembly routines address the fields by these offsets.
static_assert(offsetof(nlr_buf_t, ret_val) == 4);
static_assert(offsetof(nlr_buf_t, regs) == 8);
static_assert(offsetof(nlr_buf_t, pystack) == 48);

// A clean-up step for an abandoned frame. The node is the first member of a larger record
// on the native stack that carries the callback's data; `fun` receives the node's address.
typedef void (*nlr_jump_callback_fun_t)(void *ctx);
struct nlr_jump_callback_node_t {
    nlr_jump_callback_node_t *prev;
    nlr_jump_callback_fun_t fun;
};

// Saves the machine state in `buf` and links it as the newest handler: returns 0. A later
// jump to it returns again, with 1.
extern "C" unsigned int nlr_push(nlr_buf_t *buf) __attribute__((returns_twice));

// The handler's body finished without a jump: unlink its buffer.
inline void nlr_pop(void) {
    KS_STATE_THREAD(nlr_top) = KS_STATE_THREAD(nlr_top)->prev;
}

// Delivers `val` to the newest handler; with none, the board restarts in safe mode.
[[noreturn]] void nlr_jump(void *val);

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun);
// Unlinks the newest callback node, running its function first when `run` is true.
void nlr_pop_jump_callback(bool run);

// ---- the target's half (py/nlrx86.cpp, py/nlrthumb.cpp) -----------------------------------
// nlr_push stores the registers and then hands over to nlr_push_tail, which links the
// buffer and returns 0 on nlr_push's behalf.
extern "C" unsigned int nlr_push_tail(nlr_buf_t *buf);
// Restores the registers of `buf` and resumes its nlr_push with the result 1.
extern "C" [[noreturn]] void nlr_jump_resume(nlr_buf_t *buf);
