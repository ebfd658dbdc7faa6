// Generator and coroutine instances: a frame kept on the heap between resumptions.
//
// An instance is created (not started) by calling a generator function, then alternates
// between suspended at a yield and executing, and is finished once its body returns or
// raises (code_state.ip is then null). `pend_exc` is None while suspended, null while
// executing, or an exception that pend_throw scheduled for the next resumption.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

struct ks_obj_gen_instance_t {
    ks_obj_base_t base;
    ks_obj_t pend_exc;
    ks_code_state_t code_state;  // followed by its slots and its block stack
};

extern const ks_obj_type_t ks_type_gen_instance;   // generator
extern const ks_obj_type_t ks_type_coro_instance;  // coroutine

// Resumes with exactly one of send_value and throw_value non-null. *ret_val receives the
// yielded value (KS_VM_RETURN_YIELD), the return value (NORMAL) or the exception
// (EXCEPTION); a StopIteration escaping the body comes out as RuntimeError.
ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);
