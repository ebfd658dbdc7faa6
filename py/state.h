// The interpreter state: one static record in three parts, made afresh at every run.
//
// mem     the collected heap (owned by the heap)
// thread  what the running code sees: its dictionaries, the handler chain, the pending
//         exception, the Python stack and the native stack's bounds
// vm      the per-run tables: modules, interned-string pools, mounts and the like
// The collector treats the whole record, from `thread.dict_locals` on, as a root.
#pragma once

#include "py/gc.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/qstr.h"

struct nlr_buf_t;
struct nlr_jump_callback_node_t;

struct ks_state_thread_t {
    // Roots start here.
    ks_obj_dict_t *dict_locals;
    ks_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    // An exception to raise at the next check point (Ctrl-C, reload), or null.
    volatile ks_obj_t ks_pending_exception;
    // The value of the last StopIteration an iterator ended with (a generator's return
    // value), or null.
    ks_obj_t stop_iteration_arg;
    // Roots end here.

    uint16_t gc_lock_depth;
    uint8_t *pystack_start;
    uint8_t *pystack_end;
    uint8_t *pystack_cur;
    char *stack_top;
    size_t stack_limit;
};

struct ks_state_vm_t {
    // Roots start here.
    qstr_pool_t *last_pool;
    char *qstr_last_chunk;
    void *m_tracked_head;
    ks_obj_dict_t ks_loaded_modules_dict;
    ks_obj_dict_t dict_main;
    ks_obj_t ks_sys_path_obj;
    ks_obj_t ks_sys_argv_obj;
    ks_obj_t ks_kbd_exception;
    ks_obj_t ks_reload_exception;
    // Names assigned into `builtins` at run time (they shadow the built-in table), or null.
    ks_obj_dict_t *ks_module_builtins_override_dict;
    // The GeneratorExit that close() throws into a generator, re-initialised at each use;
    // it lives here so that the traceback it gathers while propagating stays reachable.
    ks_obj_exception_t ks_generator_exit_obj;
    // Stand-ins for when the heap cannot give an exception or a traceback object.
    ks_obj_exception_t ks_emergency_exception_obj;
    ks_obj_traceback_t ks_emergency_traceback_obj;
    // Roots end here.

    size_t qstr_last_alloc;
    size_t qstr_last_used;
};

struct ks_state_ctx_t {
    ks_state_thread_t thread;
    ks_state_vm_t vm;
    ks_state_mem_t mem;
};

extern ks_state_ctx_t ks_state_ctx;

#define KS_STATE_MEM(x) (ks_state_ctx.mem.x)
#define KS_STATE_THREAD(x) (ks_state_ctx.thread.x)
#define KS_STATE_VM(x) (ks_state_ctx.vm.x)
