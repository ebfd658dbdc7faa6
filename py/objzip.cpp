// zip(iterable, ...): tuples of items taken in step from every iterable, ending with the
// shortest. The source iterators are held inline.
#include "py/malloc.h"
#include "py/objtuple.h"
#include "py/runtime.h"

struct ks_obj_zip_t {
    ks_obj_base_t base;
    size_t n_iters;
    ks_obj_t iters[];
};

extern const ks_obj_type_t ks_type_zip;

static ks_obj_t zip_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, KS_OBJ_FUN_ARGS_MAX, false);
    ks_obj_zip_t *self = ks_obj_malloc_var<ks_obj_zip_t>(m_array_bytes(n_args, sizeof(ks_obj_t)), &ks_type_zip);
    self->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        self->iters[i] = ks_getiter(args[i], nullptr);
    }
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t zip_iternext(ks_obj_t self_in) {
    ks_obj_zip_t *self = KS_OBJ_TO_PTR<ks_obj_zip_t>(self_in);
    if (self->n_iters == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t tuple = ks_obj_new_tuple(self->n_iters, nullptr);
    ks_obj_tuple_t *t = KS_OBJ_TO_PTR<ks_obj_tuple_t>(tuple);
    for (size_t i = 0; i < self->n_iters; i++) {
        ks_obj_t item = ks_iternext(self->iters[i]);
        if (item == KS_OBJ_STOP_ITERATION) {
            ks_obj_tuple_del(tuple);  // never seen by anyone
            return KS_OBJ_STOP_ITERATION;
        }
        t->items[i] = item;
    }
    return tuple;
}

// The values of a step as a `for a, b, ... in zip(...)` loop unpacks them, the first
// last; the values taken in a round that another iterator ends are lost, as with a tuple.
ks_iter_unpacked_t ks_obj_zip_iternext_unpacked(ks_obj_t self_in, size_t n, ks_obj_t *items) {
    ks_obj_zip_t *self = KS_OBJ_TO_PTR<ks_obj_zip_t>(self_in);
    if (n != self->n_iters || n == 0) {
        return KS_ITER_NOT_UNPACKED;
    }
    for (size_t i = 0; i < n; i++) {
        ks_obj_t item = ks_iternext(self->iters[i]);
        if (item == KS_OBJ_STOP_ITERATION) {
            return KS_ITER_DONE;
        }
        items[n - 1 - i] = item;
    }
    return KS_ITER_UNPACKED;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_zip, KS_QSTR_zip, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::make_new(zip_make_new), ks_slot::iternext(zip_iternext));
