// map(function, iterable, ...): function applied to items taken in step from every
// iterable, ending with the shortest. The source iterators are held inline.
#include "py/malloc.h"
#include "py/runtime.h"

struct ks_obj_map_t {
    ks_obj_base_t base;
    size_t n_iters;
    ks_obj_t fun;
    ks_obj_t iters[];
};

extern const ks_obj_type_t ks_type_map;

static ks_obj_t map_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, KS_OBJ_FUN_ARGS_MAX, false);
    size_t n_iters = n_args - 1;
    ks_obj_map_t *self =
        ks_obj_malloc_var<ks_obj_map_t>(m_array_bytes(n_iters, sizeof(ks_obj_t)), &ks_type_map);
    self->n_iters = n_iters;
    self->fun = args[0];
    for (size_t i = 0; i < n_iters; i++) {
        self->iters[i] = ks_getiter(args[i + 1], nullptr);
    }
    return KS_OBJ_FROM_PTR(self);
}

// The arguments of one step live in this frame when they are few (a callee does not keep
// its argument array), so the common map(f, xs) allocates nothing per step.
constexpr size_t MAP_LOCAL_ARGS = 4;

// Items already taken from the earlier iterators of a round that another ends are lost.
static ks_obj_t map_iternext(ks_obj_t self_in) {
    ks_obj_map_t *self = KS_OBJ_TO_PTR<ks_obj_map_t>(self_in);
    ks_obj_t local[MAP_LOCAL_ARGS];
    ks_obj_t *items = self->n_iters <= MAP_LOCAL_ARGS ? local : m_new<ks_obj_t>(self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        items[i] = ks_iternext(self->iters[i]);
        if (items[i] == KS_OBJ_STOP_ITERATION) {
            if (items != local) {
                m_del(items);
            }
            return KS_OBJ_STOP_ITERATION;
        }
    }
    return ks_call_function_n_kw(self->fun, self->n_iters, 0, items);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_map, KS_QSTR_map, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::make_new(map_make_new), ks_slot::iternext(map_iternext));
