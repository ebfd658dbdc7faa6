// Closures: a function together with the cells it captured. Calling one passes the cells
// as the first positional arguments (the compiler numbered the free variables as the first
// parameters), then the call's own arguments.
#include "py/malloc.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime.h"

// Calls whose combined arguments fit here need no heap block.
constexpr size_t CLOSURE_LOCAL_ARGS = 5;

static ks_obj_t closure_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_closure_t *self = KS_OBJ_TO_PTR<const ks_obj_closure_t>(self_in);
    size_t n_closed = self->n_closed;
    size_t n_total = n_closed + n_args + 2 * n_kw;
    ks_obj_t local[CLOSURE_LOCAL_ARGS];
    ks_obj_t *all = n_total <= CLOSURE_LOCAL_ARGS ? local : m_new<ks_obj_t>(n_total);
    __builtin_memcpy(all, self->closed, n_closed * sizeof(ks_obj_t));
    __builtin_memcpy(all + n_closed, args, (n_args + 2 * n_kw) * sizeof(ks_obj_t));
    ks_obj_t result = ks_call_function_n_kw(self->fun, n_closed + n_args, n_kw, all);
    if (all != local) {
        m_del(all);
    }
    return result;
}

// Printed as the function it wraps.
static void closure_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t) {
    const ks_obj_closure_t *self = KS_OBJ_TO_PTR<const ks_obj_closure_t>(self_in);
    ks_printf(print, "<function %q at %p>", unsigned(ks_obj_fun_get_name(self->fun)), KS_OBJ_TO_PTR<void>(self_in));
}

// Attribute loads (__name__, __globals__) answer for the wrapped function.
static void closure_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        ks_load_method_maybe(KS_OBJ_TO_PTR<const ks_obj_closure_t>(self_in)->fun, attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_closure, KS_QSTR_closure, KS_TYPE_FLAG_BIND_SELF, ks_slot::call(closure_call),
                         ks_slot::print(closure_print), ks_slot::attr(closure_attr));

ks_obj_t ks_obj_new_closure(ks_obj_t fun, size_t n_closed, const ks_obj_t *closed) {
    ks_obj_closure_t *o = ks_obj_malloc_var<ks_obj_closure_t>(n_closed * sizeof(ks_obj_t), &ks_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    __builtin_memcpy(o->closed, closed, n_closed * sizeof(ks_obj_t));
    return KS_OBJ_FROM_PTR(o);
}
