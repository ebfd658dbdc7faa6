// range: construction, printing, length and truth, items and slices, the start/stop/step
// attributes and iteration.
//
// A range has no binary operations: `==` between ranges is identity and `in` iterates.
// Its length can reach 2^32 - 1 (range(-2**31, 2**31 - 1)), so it is kept in 64 bits
// until it is handed out as a small integer.
#include "py/objrange.h"

#include "py/malloc.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/print.h"
#include "py/runtime.h"

// Truncating division, as the 32-bit formula of the length has it, without its overflow.
static int64_t range_len(const ks_obj_range_t *r) {
    int64_t span = int64_t(r->stop) - r->start;
    int64_t len = r->step > 0 ? (span + r->step - 1) / r->step : (span + r->step + 1) / r->step;
    return len < 0 ? 0 : len;
}

// An integer result, without a call in the common case.
static inline ks_obj_t new_int(ks_int_t v) { return KS_SMALL_INT_FITS(v) ? KS_OBJ_NEW_SMALL_INT(v) : ks_obj_new_int(v); }

static ks_obj_t new_range(ks_int_t start, ks_int_t stop, ks_int_t step) {
    ks_obj_range_t *o = ks_obj_malloc<ks_obj_range_t>(&ks_type_range);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return KS_OBJ_FROM_PTR(o);
}

[[noreturn]] static void raise_overflow(void) { ks_raise_OverflowError_varg(KS_ERROR_TEXT("small int overflow")); }

// ---- construction and printing ------------------------------------------------------------------

static ks_obj_t range_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 3, false);
    ks_int_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = ks_obj_get_int(args[0]);
    } else {
        start = ks_obj_get_int(args[0]);
        stop = ks_obj_get_int(args[1]);
        if (n_args == 3) {
            step = ks_obj_get_int(args[2]);
            if (step == 0) {
                ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), unsigned(KS_QSTR_range));
            }
        }
    }
    return new_range(start, stop, step);
}

static void range_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_range_t *self = KS_OBJ_TO_PTR<ks_obj_range_t>(self_in);
    ks_printf(print, "range(%d, %d", int(self->start), int(self->stop));
    if (self->step == 1) {
        ks_print_str(print, ")");
    } else {
        ks_printf(print, ", %d)", int(self->step));
    }
}

// Only the length and the truth: ranges are unhashable.
static ks_obj_t range_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    const ks_obj_range_t *self = KS_OBJ_TO_PTR<ks_obj_range_t>(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(range_len(self) > 0);
        case KS_UNARY_OP_LEN: {
            int64_t len = range_len(self);
            if (len > KS_SMALL_INT_MAX) {
                raise_overflow();
            }
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(len));
        }
        default: return KS_OBJ_NULL;
    }
}

// Loads only.
static void range_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    const ks_obj_range_t *self = KS_OBJ_TO_PTR<ks_obj_range_t>(self_in);
    if (attr == KS_QSTR_start) {
        dest[0] = new_int(self->start);
    } else if (attr == KS_QSTR_stop) {
        dest[0] = new_int(self->stop);
    } else if (attr == KS_QSTR_step) {
        dest[0] = new_int(self->step);
    }
}

// ---- subscripts ---------------------------------------------------------------------------------

// start + i × step for the item index `index` (negative counts from the end).
static ks_obj_t range_item(const ks_obj_range_t *self, ks_obj_t index) {
    ks_int_t i;
    if (ks_obj_is_small_int(index)) {
        i = KS_OBJ_SMALL_INT_VALUE(index);
    } else if (!ks_obj_get_int_maybe(index, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q indices must be integers, not %s"), unsigned(KS_QSTR_range),
                                ks_obj_get_type_str(index));
    }
    int64_t len = range_len(self), at = i < 0 ? i + len : i;
    if (at < 0 || at >= len) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_index));
    }
    return new_int(ks_int_t(self->start + at * self->step));
}

// Bounds worked out in 64 bits; a bound beyond 32 bits lies past every item of the
// original range, so clamping it keeps the same items. A step that does not fit cannot be
// represented at all.
static ks_int_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : ks_int_t(v); }

static ks_obj_t range_slice(const ks_obj_range_t *self, ks_obj_t slice) {
    int64_t len = range_len(self);
    if (len > INT32_MAX) {
        raise_overflow();
    }
    ks_bound_slice_t b;
    ks_obj_slice_indices(slice, size_t(len), &b);
    int64_t step = int64_t(self->step) * b.step;
    if (step > INT32_MAX || step < INT32_MIN) {
        raise_overflow();
    }
    return new_range(clamp32(self->start + int64_t(self->step) * b.start),
                     clamp32(self->start + int64_t(self->step) * b.stop), ks_int_t(step));
}

static ks_obj_t range_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;  // immutable
    }
    const ks_obj_range_t *self = KS_OBJ_TO_PTR<ks_obj_range_t>(self_in);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) {
        return range_slice(self, index);
    }
    return range_item(self, index);
}

// ---- iteration ------------------------------------------------------------------------------------

// The step that would pass the end of the 32-bit range ends the iteration instead.
static ks_obj_t range_it_iternext(ks_obj_t self_in) {
    ks_obj_range_it_t *it = KS_OBJ_TO_PTR<ks_obj_range_it_t>(self_in);
    ks_int_t cur = it->cur;
    if (it->step > 0 ? cur < it->stop : it->step < 0 && cur > it->stop) {
        ks_int_t next;
        it->cur = __builtin_add_overflow(cur, it->step, &next) ? it->stop : next;
        return new_int(cur);
    }
    return KS_OBJ_STOP_ITERATION;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_range_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(range_it_iternext));

static ks_obj_t range_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    const ks_obj_range_t *self = KS_OBJ_TO_PTR<ks_obj_range_t>(self_in);
    ks_obj_range_it_t *it = iter_buf ? reinterpret_cast<ks_obj_range_it_t *>(iter_buf)
                                     : reinterpret_cast<ks_obj_range_it_t *>(m_new<ks_obj_iter_buf_t>(1));
    it->base.type = &ks_type_range_it;
    it->cur = self->start;
    it->stop = self->stop;
    it->step = self->step;
    return KS_OBJ_FROM_PTR(it);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_range, KS_QSTR_range, KS_TYPE_FLAG_NONE, ks_slot::make_new(range_make_new),
                         ks_slot::print(range_print), ks_slot::unary_op(range_unary_op), ks_slot::attr(range_attr),
                         ks_slot::subscr(range_subscr), ks_slot::iter(range_getiter));
