// filter(function, iterable): the items for which function(item) is true; None as the
// function keeps the items that are true themselves.
#include "py/runtime.h"

struct ks_obj_filter_t {
    ks_obj_base_t base;
    ks_obj_t fun;   // callable, or None
    ks_obj_t iter;
};

extern const ks_obj_type_t ks_type_filter;

static ks_obj_t filter_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    ks_obj_t iter = ks_getiter(args[1], nullptr);
    ks_obj_filter_t *self = ks_obj_malloc<ks_obj_filter_t>(&ks_type_filter);
    self->fun = args[0];
    self->iter = iter;
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t filter_iternext(ks_obj_t self_in) {
    ks_obj_filter_t *self = KS_OBJ_TO_PTR<ks_obj_filter_t>(self_in);
    for (ks_obj_t item; (item = ks_iternext(self->iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_t verdict = self->fun == ks_const_none ? item : ks_call_function_1(self->fun, item);
        if (ks_obj_is_true(verdict)) {
            return item;
        }
    }
    return KS_OBJ_STOP_ITERATION;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_filter, KS_QSTR_filter, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::make_new(filter_make_new), ks_slot::iternext(filter_iternext));
