// slice: construction, printing, the start/stop/step attributes, indices() and the
// normalisation of a slice against a length that every subscriptable sequence uses.
//
// Normalisation is done in 32-bit arithmetic that cannot overflow: a bound has the length
// (at most 2^31 - 1) added only when negative, and the result is clamped at once.
#include "py/objslice.h"

#include "py/objint.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

ks_obj_t ks_obj_new_slice(ks_obj_t start, ks_obj_t stop, ks_obj_t step) {
    ks_obj_slice_t *o = ks_obj_malloc<ks_obj_slice_t>(&ks_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return KS_OBJ_FROM_PTR(o);
}

// ---- normalisation ---------------------------------------------------------------------------

// A given bound: counted from the end when negative, then clamped into low … high.
static ks_int_t clamp_bound(ks_obj_t given, ks_int_t length, ks_int_t low, ks_int_t high) {
    ks_int_t i = ks_obj_is_small_int(given) ? KS_OBJ_SMALL_INT_VALUE(given) : ks_obj_get_int(given);
    if (i < 0) {
        i += length;
    }
    return i < low ? low : i > high ? high : i;
}

void ks_obj_slice_indices(ks_obj_t slice_in, size_t length_in, ks_bound_slice_t *bound) {
    const ks_obj_slice_t *slice = KS_OBJ_TO_PTR<ks_obj_slice_t>(slice_in);
    ks_int_t length = ks_int_t(length_in);
    ks_int_t step = 1;
    if (slice->step != ks_const_none) {
        step = ks_obj_is_small_int(slice->step) ? KS_OBJ_SMALL_INT_VALUE(slice->step) : ks_obj_get_int(slice->step);
        if (step == 0) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), unsigned(KS_QSTR_slice));
        }
    }
    bound->step = step;
    if (step > 0) {
        bound->start = slice->start == ks_const_none ? 0 : clamp_bound(slice->start, length, 0, length);
        bound->stop = slice->stop == ks_const_none ? length : clamp_bound(slice->stop, length, 0, length);
    } else {
        bound->start = slice->start == ks_const_none ? length - 1 : clamp_bound(slice->start, length, -1, length - 1);
        bound->stop = slice->stop == ks_const_none ? -1 : clamp_bound(slice->stop, length, -1, length - 1);
    }
}

// ---- the type ----------------------------------------------------------------------------------

static ks_obj_t slice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (type != &ks_type_slice) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Cannot subclass slice"));
    }
    ks_arg_check_num(n_args, n_kw, 1, 3, false);
    if (n_args == 1) {
        return ks_obj_new_slice(ks_const_none, args[0], ks_const_none);
    }
    return ks_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : ks_const_none);
}

static void slice_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_slice_t *self = KS_OBJ_TO_PTR<ks_obj_slice_t>(self_in);
    ks_print_str(print, "slice(");
    ks_obj_print_helper(print, self->start, PRINT_REPR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, self->stop, PRINT_REPR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, self->step, PRINT_REPR);
    ks_print_str(print, ")");
}

// No operator at all: a slice is unhashable, and true because it has no length.
static ks_obj_t slice_unary_op(ks_unary_op_t op, ks_obj_t self_in) { return KS_OBJ_NULL; }

// slice.indices(length): the normalised bounds as a tuple.
static ks_obj_t slice_indices(ks_obj_t self_in, ks_obj_t length_in) {
    ks_int_t length = ks_obj_get_int(length_in);
    if (length < 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("length should not be negative"));
    }
    ks_bound_slice_t bound;
    ks_obj_slice_indices(self_in, size_t(length), &bound);
    ks_obj_t items[3] = {ks_obj_new_int(bound.start), ks_obj_new_int(bound.stop), ks_obj_new_int(bound.step)};
    return ks_obj_new_tuple(3, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

// Loads only: the parts as stored, and the indices method.
static void slice_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    const ks_obj_slice_t *self = KS_OBJ_TO_PTR<ks_obj_slice_t>(self_in);
    if (attr == KS_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == KS_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == KS_QSTR_step) {
        dest[0] = self->step;
    } else if (attr == KS_QSTR_indices) {
        dest[0] = KS_OBJ_FROM_PTR(&slice_indices_obj);
        dest[1] = self_in;
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_slice, KS_QSTR_slice, KS_TYPE_FLAG_NONE, ks_slot::make_new(slice_make_new),
                         ks_slot::print(slice_print), ks_slot::unary_op(slice_unary_op), ks_slot::attr(slice_attr));
