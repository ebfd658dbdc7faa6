// enumerate(iterable, start=0): (count, item) tuples over any iterable.
//
// The count is an integer object word, a small integer while it fits, so counting goes on
// past 2^31 - 1 with int objects instead of wrapping.
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"

struct ks_obj_enumerate_t {
    ks_obj_base_t base;
    ks_obj_t iter;  // the source iterator
    ks_obj_t cur;   // the next count
};

extern const ks_obj_type_t ks_type_enumerate;

static ks_obj_t enumerate_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    enum { ARG_iterable, ARG_start };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_iterable, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_start, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t iter = ks_getiter(vals[ARG_iterable].u_obj, nullptr);
    ks_obj_enumerate_t *self = ks_obj_malloc<ks_obj_enumerate_t>(&ks_type_enumerate);
    self->iter = iter;
    self->cur = ks_obj_new_int(vals[ARG_start].u_int);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t next_count(ks_obj_t cur) {
    if (ks_obj_is_small_int(cur) && KS_OBJ_SMALL_INT_VALUE(cur) < KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT(KS_OBJ_SMALL_INT_VALUE(cur) + 1);
    }
    return ks_binary_op(KS_BINARY_OP_ADD, cur, KS_OBJ_NEW_SMALL_INT(1));
}

static ks_obj_t enumerate_iternext(ks_obj_t self_in) {
    ks_obj_enumerate_t *self = KS_OBJ_TO_PTR<ks_obj_enumerate_t>(self_in);
    ks_obj_t item = ks_iternext(self->iter);
    if (item == KS_OBJ_STOP_ITERATION) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t pair[2] = {self->cur, item};
    ks_obj_t tuple = ks_obj_new_tuple(2, pair);
    self->cur = next_count(self->cur);
    return tuple;
}

// The pair of a step as the two values a `for i, x in enumerate(...)` loop unpacks.
ks_iter_unpacked_t ks_obj_enumerate_iternext_unpacked(ks_obj_t self_in, size_t n, ks_obj_t *items) {
    if (n != 2) {
        return KS_ITER_NOT_UNPACKED;
    }
    ks_obj_enumerate_t *self = KS_OBJ_TO_PTR<ks_obj_enumerate_t>(self_in);
    ks_obj_t item = ks_iternext(self->iter);
    if (item == KS_OBJ_STOP_ITERATION) {
        return KS_ITER_DONE;
    }
    items[1] = self->cur;
    items[0] = item;
    self->cur = next_count(self->cur);
    return KS_ITER_UNPACKED;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_enumerate, KS_QSTR_enumerate, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::make_new(enumerate_make_new), ks_slot::iternext(enumerate_iternext));
