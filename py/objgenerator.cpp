// Generator and coroutine instances: resumption of the frame they keep on the heap, and
// the methods built on it (iteration, send, throw, close, pend_throw, __await__).
//
// close() throws the interpreter state's GeneratorExit object, re-initialised at each
// use: it lives where the collector scans, so the traceback it gathers on its way out of
// the generator stays reachable while it propagates.
#include "py/objgenerator.h"

#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

static ks_obj_gen_instance_t *gen(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_gen_instance_t>(o); }

static bool is_started(const ks_obj_gen_instance_t *g) { return g->code_state.sp != &g->code_state.state[0] - 1; }

ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val) {
    ks_cstack_check();
    ks_obj_gen_instance_t *self = gen(self_in);
    ks_code_state_t *cs = &self->code_state;
    if (cs->ip == nullptr) {
        *ret_val = ks_const_none;
        return KS_VM_RETURN_NORMAL;  // finished
    }
    if (self->pend_exc == KS_OBJ_NULL) {
        ks_raise_ValueError(KS_ERROR_TEXT("generator already executing"));
    }
    if (is_started(self)) {
        *cs->sp = send_value != KS_OBJ_NULL ? send_value : ks_const_none;  // the value of the yield
    } else if (send_value != KS_OBJ_NULL && send_value != ks_const_none) {
        ks_raise_TypeError(KS_ERROR_TEXT("can't send non-None value to a just-started generator"));
    }
    ks_obj_t inject = self->pend_exc != ks_const_none ? self->pend_exc : throw_value;
    self->pend_exc = KS_OBJ_NULL;

    cs->old_globals = ks_globals_get();
    ks_globals_set(ks_obj_fun_bc_get_globals(cs->fun_bc));
    ks_vm_return_kind_t kind = ks_execute_bytecode(cs, inject);
    ks_globals_set(cs->old_globals);
    self->pend_exc = ks_const_none;

    switch (kind) {
        case KS_VM_RETURN_YIELD:
            *ret_val = *cs->sp;
            *cs->sp = ks_const_none;  // keeps nothing alive that the caller no longer sees
            break;
        case KS_VM_RETURN_NORMAL:
            *ret_val = *cs->sp;
            cs->ip = nullptr;
            break;
        case KS_VM_RETURN_EXCEPTION:
            cs->ip = nullptr;
            *ret_val = cs->state[0];
            if (ks_obj_exception_match(*ret_val, &ks_type_StopIteration)) {
                *ret_val =
                    ks_obj_new_exception_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("generator raised StopIteration"));
            }
            break;
    }
    return kind;
}

// ---- iteration and the methods ---------------------------------------------------------------------

// The end of an iteration keeps the return value as the stop value.
static ks_obj_t gen_instance_iternext(ks_obj_t self) {
    ks_obj_t ret;
    switch (ks_obj_gen_resume(self, ks_const_none, KS_OBJ_NULL, &ret)) {
        case KS_VM_RETURN_YIELD: return ret;
        case KS_VM_RETURN_NORMAL:
            KS_STATE_THREAD(stop_iteration_arg) = ret == ks_const_none ? KS_OBJ_NULL : ret;
            return KS_OBJ_STOP_ITERATION;
        default: ks_raise_o(ret);
    }
}

// send and throw: the next yielded value; at the end StopIteration with the return value.
static ks_obj_t resume_and_raise(ks_obj_t self, ks_obj_t send_value, ks_obj_t throw_value) {
    ks_obj_t ret;
    switch (ks_obj_gen_resume(self, send_value, throw_value, &ret)) {
        case KS_VM_RETURN_YIELD: return ret;
        case KS_VM_RETURN_NORMAL: ks_raise_StopIteration(ret == ks_const_none ? KS_OBJ_NULL : ret);
        default: ks_raise_o(ret);
    }
}

static ks_obj_t gen_instance_send(ks_obj_t self, ks_obj_t value) { return resume_and_raise(self, value, KS_OBJ_NULL); }
static KS_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

// throw(exc) or throw(type, value): the value, when given and not None, is what is thrown.
static ks_obj_t gen_instance_throw(size_t n_args, const ks_obj_t *args) {
    ks_obj_t exc = args[1];
    if (n_args == 3 && args[2] != ks_const_none) {
        exc = args[2];
    }
    return resume_and_raise(args[0], KS_OBJ_NULL, exc);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 3, gen_instance_throw);

static ks_obj_t gen_instance_close(ks_obj_t self) {
    ks_obj_exception_t *exit = &KS_STATE_VM(ks_generator_exit_obj);
    ks_obj_exception_initialize0(exit, &ks_type_GeneratorExit);
    ks_obj_t ret;
    switch (ks_obj_gen_resume(self, KS_OBJ_NULL, KS_OBJ_FROM_PTR(exit), &ret)) {
        case KS_VM_RETURN_YIELD: ks_raise_RuntimeError(KS_ERROR_TEXT("generator ignored GeneratorExit"));
        case KS_VM_RETURN_NORMAL: return ks_const_none;
        default:
            if (ks_obj_exception_match(ret, &ks_type_GeneratorExit)) {
                return ks_const_none;
            }
            ks_raise_o(ret);
    }
}
static KS_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

// Schedules exc for the next resumption; returns what was scheduled before (None if nothing).
static ks_obj_t gen_instance_pend_throw(ks_obj_t self, ks_obj_t exc) {
    ks_obj_gen_instance_t *g = gen(self);
    if (g->pend_exc == KS_OBJ_NULL) {
        ks_raise_ValueError(KS_ERROR_TEXT("generator already executing"));
    }
    ks_obj_t prev = g->pend_exc;
    g->pend_exc = exc;
    return prev;
}
static KS_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static ks_obj_t coro_instance_await(ks_obj_t self) { return self; }
static KS_DEFINE_CONST_FUN_OBJ_1(coro_instance_await_obj, coro_instance_await);

static const ks_rom_map_elem_t gen_instance_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&gen_instance_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&gen_instance_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_throw), KS_ROM_PTR(&gen_instance_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR_pend_throw), KS_ROM_PTR(&gen_instance_pend_throw_obj)},
};
static KS_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_table);

static const ks_rom_map_elem_t coro_instance_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&gen_instance_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&gen_instance_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_throw), KS_ROM_PTR(&gen_instance_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR_pend_throw), KS_ROM_PTR(&gen_instance_pend_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR___await__), KS_ROM_PTR(&coro_instance_await_obj)},
};
static KS_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_table);

static void gen_instance_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_obj_t fun = KS_OBJ_FROM_PTR(gen(self)->code_state.fun_bc);
    ks_printf(print, "<generator object '%q' at %p>", unsigned(ks_obj_fun_get_name(fun)), KS_OBJ_TO_PTR<void>(self));
}

static void coro_instance_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_obj_t fun = KS_OBJ_FROM_PTR(gen(self)->code_state.fun_bc);
    ks_printf(print, "<coroutine object '%q' at %p>", unsigned(ks_obj_fun_get_name(fun)), KS_OBJ_TO_PTR<void>(self));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_gen_instance, KS_QSTR_generator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::print(gen_instance_print), ks_slot::iternext(gen_instance_iternext),
                         ks_slot::locals_dict(&gen_instance_locals_dict));
KS_DEFINE_CONST_OBJ_TYPE(ks_type_coro_instance, KS_QSTR_coroutine, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::print(coro_instance_print), ks_slot::iternext(gen_instance_iternext),
                         ks_slot::locals_dict(&coro_instance_locals_dict));
