// reversed(seq): seq.__reversed__() when seq has one, otherwise the items from the last
// to the first through the generic length and subscript. The sequence is read afresh at
// every step, so it may change while the iterator runs.
#include "py/runtime.h"

struct ks_obj_reversed_t {
    ks_obj_base_t base;
    ks_obj_t seq;
    size_t cur_index;  // items still to deliver
};

extern const ks_obj_type_t ks_type_reversed;

static ks_obj_t reversed_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_t dest[2];
    ks_load_method_maybe(args[0], KS_QSTR___reversed__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        return ks_call_method_n_kw(0, 0, dest);
    }
    size_t len = size_t(KS_OBJ_SMALL_INT_VALUE(ks_obj_len(args[0])));
    ks_obj_reversed_t *self = ks_obj_malloc<ks_obj_reversed_t>(&ks_type_reversed);
    self->seq = args[0];
    self->cur_index = len;
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t reversed_iternext(ks_obj_t self_in) {
    ks_obj_reversed_t *self = KS_OBJ_TO_PTR<ks_obj_reversed_t>(self_in);
    if (self->cur_index == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    self->cur_index--;
    return ks_obj_subscr(self->seq, KS_OBJ_NEW_SMALL_INT(ks_int_t(self->cur_index)), KS_OBJ_SENTINEL);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_reversed, KS_QSTR_reversed, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::make_new(reversed_make_new), ks_slot::iternext(reversed_iternext));
