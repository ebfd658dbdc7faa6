// Iteration: getting an iterator (built in the caller's four-word buffer where the type
// can), stepping it with the stop sentinel instead of StopIteration where possible,
// sequence unpacking, and resuming a `yield from` delegate.
//
// Built-in iterators end by returning KS_OBJ_STOP_ITERATION; only iterators written in
// Python (__next__) raise StopIteration, and ks_iternext turns that into the sentinel so
// that loops over built-in sequences never pay for an exception handler.
#include "py/objinstance.h"
#include "py/runtime.h"

#include "py/malloc.h"
#include "py/objexcept.h"
#include "py/objgenerator.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/stackctrl.h"
#include "py/seam.h"


static uint16_t iter_kind(const ks_obj_type_t *type) { return type->flags & KS_TYPE_FLAG_ITER_IS_STREAM; }

// The iternext function of an object that is an iterator, else null.
static ks_iternext_fun_t iternext_of(const ks_obj_type_t *type) {
    if (!KS_OBJ_TYPE_HAS_SLOT(type, iter)) {
        return nullptr;
    }
    switch (iter_kind(type)) {
        case KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT:
        case KS_TYPE_FLAG_ITER_IS_STREAM: return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iternext);
        case KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM: return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iter_custom)->iternext;
        default: return nullptr;
    }
}

// ---- the __getitem__ iterator ----------------------------------------------------------------------
// Indexes 0, 1, 2, ... until the object raises exactly IndexError or StopIteration.

struct ks_obj_getitem_iter_t {
    ks_obj_base_t base;
    ks_obj_t args[3];  // the bound __getitem__ (method and object, as a method load leaves them), then the index
};
static_assert(sizeof(ks_obj_getitem_iter_t) <= sizeof(ks_obj_iter_buf_t));

static ks_obj_t getitem_iter_iternext(ks_obj_t self_in) {
    ks_obj_getitem_iter_t *self = KS_OBJ_TO_PTR<ks_obj_getitem_iter_t>(self_in);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t value = ks_call_method_n_kw(1, 0, self->args);
        self->args[2] = KS_OBJ_NEW_SMALL_INT(KS_OBJ_SMALL_INT_VALUE(self->args[2]) + 1);
        nlr_pop();
        return value;
    }
    // Only these two exact types end the iteration; a subclass is the program's own error.
    const ks_obj_type_t *raised = ks_obj_get_type(ks_obj_t(nlr.ret_val));
    if (raised == &ks_type_IndexError || raised == &ks_type_StopIteration) {
        return KS_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(getitem_iter_iternext));

// ---- getting an iterator ------------------------------------------------------------------------------

ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf) {
    const ks_obj_type_t *type = ks_obj_type_of(o);
    if (KS_OBJ_TYPE_HAS_SLOT(type, iter)) {
        uint16_t kind = iter_kind(type);
        if (kind == KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT || kind == KS_TYPE_FLAG_ITER_IS_STREAM) {
            return o;
        }
        ks_getiter_fun_t getiter = kind == KS_TYPE_FLAG_ITER_SLOT_IS_CUSTOM
                                       ? KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iter_custom)->getiter
                                       : KS_OBJ_TYPE_GET_SLOT(type, iter);
        if (iter_buf == nullptr && getiter != ks_obj_instance_getiter) {
            iter_buf = m_new<ks_obj_iter_buf_t>(1);
        }
        ks_obj_t iter = getiter(o, iter_buf);
        if (iter != KS_OBJ_NULL) {
            return iter;
        }
    }
    ks_obj_t dest[2];
    ks_load_method_maybe(o, KS_QSTR___getitem__, dest);
    if (dest[0] == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't iterable"), unsigned(type->name));
    }
    ks_obj_getitem_iter_t *it = iter_buf ? reinterpret_cast<ks_obj_getitem_iter_t *>(iter_buf)
                                  : ks_obj_malloc<ks_obj_getitem_iter_t>(&ks_type_it);
    it->base.type = &ks_type_it;
    it->args[0] = dest[0];
    it->args[1] = dest[1];
    it->args[2] = KS_OBJ_NEW_SMALL_INT(0);
    return KS_OBJ_FROM_PTR(it);
}

// ---- stepping -----------------------------------------------------------------------------------------

[[noreturn]] static void raise_not_iterator(ks_obj_t o) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't an iterator"), unsigned(ks_obj_get_type_qstr(o)));
}

// __next__ as a method call; null when the object has none.
static bool load_next_method(ks_obj_t o, ks_obj_t *dest) {
    ks_load_method_maybe(o, KS_QSTR___next__, dest);
    return dest[0] != KS_OBJ_NULL;
}

ks_obj_t ks_iternext_allow_raise(ks_obj_t o) {
    ks_iternext_fun_t iternext = iternext_of(ks_obj_type_of(o));
    if (KS_LIKELY(iternext != nullptr)) {
        KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
        return iternext(o);
    }
    ks_obj_t dest[2];
    if (!load_next_method(o, dest)) {
        raise_not_iterator(o);
    }
    return ks_call_method_n_kw(0, 0, dest);
}

ks_obj_t ks_iternext(ks_obj_t o) {
    ks_cstack_check();
    // A check point: a native loop over an endless iterator (sum, any, list) stays interruptible.
    background_callback_run_all();
    ks_handle_pending(true);
    ks_iternext_fun_t iternext = iternext_of(ks_obj_type_of(o));
    if (KS_LIKELY(iternext != nullptr)) {
        KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
        return iternext(o);
    }
    ks_obj_t dest[2];
    if (!load_next_method(o, dest)) {
        raise_not_iterator(o);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t next = ks_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return next;
    }
    ks_obj_t exc = ks_obj_t(nlr.ret_val);
    if (!ks_obj_exception_match(exc, &ks_type_StopIteration)) {
        nlr_jump(nlr.ret_val);
    }
    KS_STATE_THREAD(stop_iteration_arg) = ks_obj_exception_get_value(exc);
    return KS_OBJ_STOP_ITERATION;
}

// ---- unpacking ---------------------------------------------------------------------------------------------

[[noreturn]] static void raise_too_short(size_t found) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("need more than %d values to unpack"), int(found));
}

[[noreturn]] static void raise_too_long(size_t expected) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("too many values to unpack (expected %d)"), int(expected));
}

static bool get_items(ks_obj_t seq, size_t *len, ks_obj_t **items) {
    if (ks_obj_is_tuple_compatible(seq) || ks_obj_is_exact_type(seq, &ks_type_list)) {
        ks_obj_get_array(seq, len, items);
        return true;
    }
    return false;
}

void ks_unpack_sequence(ks_obj_t seq, size_t n, ks_obj_t *items) {
    size_t len;
    ks_obj_t *seq_items;
    if (get_items(seq, &len, &seq_items)) {
        if (len < n) {
            raise_too_short(len);
        }
        if (len > n) {
            raise_too_long(n);
        }
        for (size_t i = 0; i < n; i++) {
            items[n - 1 - i] = seq_items[i];
        }
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(seq, &iter_buf);
    for (size_t i = 0; i < n; i++) {
        ks_obj_t item = ks_iternext(iter);
        if (item == KS_OBJ_STOP_ITERATION) {
            raise_too_short(i);
        }
        items[n - 1 - i] = item;
    }
    if (ks_iternext(iter) != KS_OBJ_STOP_ITERATION) {
        raise_too_long(n);
    }
}

ks_iter_unpacked_t ks_iternext_unpacked(ks_obj_t iter, size_t n, ks_obj_t *items) {
    const ks_obj_type_t *type = ks_obj_type_of(iter);
    if (type == &ks_type_enumerate) {
        return ks_obj_enumerate_iternext_unpacked(iter, n, items);
    }
    if (type == &ks_type_zip) {
        return ks_obj_zip_iternext_unpacked(iter, n, items);
    }
    if (type == &ks_type_dict_view_it) {
        return ks_obj_dict_view_it_iternext_unpacked(iter, n, items);
    }
    return KS_ITER_NOT_UNPACKED;
}

// items[0 .. n_right) the right items (the last one first), items[n_right] the middle
// list, then the left items, the first left item last.
void ks_unpack_ex(ks_obj_t seq, size_t num_in, ks_obj_t *items) {
    size_t n_left = num_in & 0xFF, n_right = (num_in >> 8) & 0xFF;
    size_t len;
    ks_obj_t *seq_items;
    if (get_items(seq, &len, &seq_items)) {
        if (len < n_left + n_right) {
            raise_too_short(len);
        }
        for (size_t i = 0; i < n_right; i++) {
            items[i] = seq_items[len - 1 - i];
        }
        items[n_right] = ks_obj_new_list(len - n_left - n_right, seq_items + n_left);
        for (size_t i = 0; i < n_left; i++) {
            items[n_right + 1 + i] = seq_items[n_left - 1 - i];
        }
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(seq, &iter_buf);
    for (size_t i = 0; i < n_left; i++) {
        ks_obj_t item = ks_iternext(iter);
        if (item == KS_OBJ_STOP_ITERATION) {
            raise_too_short(i);
        }
        items[n_right + n_left - i] = item;
    }
    ks_obj_t rest = ks_obj_new_list(0, nullptr);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_list_append(rest, item);
    }
    ks_obj_list_t *list = KS_OBJ_TO_PTR<ks_obj_list_t>(rest);
    if (list->len < n_right) {
        raise_too_short(n_left + list->len);
    }
    items[n_right] = rest;
    for (size_t i = 0; i < n_right; i++) {
        items[n_right - 1 - i] = list->items[list->len - n_right + i];
    }
    list->len -= n_right;
}

// ---- resuming a yield-from delegate ---------------------------------------------------------------------

static ks_vm_return_kind_t resume_by_iternext(ks_obj_t self, ks_iternext_fun_t iternext, ks_obj_t *ret_val) {
    KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
    ks_obj_t next = iternext(self);
    if (next != KS_OBJ_STOP_ITERATION) {
        *ret_val = next;
        return KS_VM_RETURN_YIELD;
    }
    ks_obj_t value = KS_STATE_THREAD(stop_iteration_arg);
    *ret_val = value == KS_OBJ_NULL ? ks_const_none : value;
    return KS_VM_RETURN_NORMAL;
}

// Calls method `name` of self with `arg` (none when null) into *ret_val; false when self
// has no such method.
static bool call_delegate_method(ks_obj_t self, qstr name, ks_obj_t arg, ks_obj_t *ret_val) {
    ks_obj_t dest[3];
    ks_load_method_maybe(self, name, dest);
    if (dest[0] == KS_OBJ_NULL) {
        return false;
    }
    dest[2] = arg;
    *ret_val = ks_call_method_n_kw(arg != KS_OBJ_NULL, 0, dest);
    return true;
}

// Throwing into a delegate that cannot take it: the exception comes straight back out.
static ks_vm_return_kind_t throw_back(ks_obj_t throw_value, ks_obj_t *ret_val) {
    if (ks_obj_exception_match(throw_value, &ks_type_StopIteration)) {
        *ret_val = ks_obj_new_exception_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("generator raised StopIteration"));
    } else {
        *ret_val = ks_make_raise_obj(throw_value);
    }
    return KS_VM_RETURN_EXCEPTION;
}

ks_vm_return_kind_t ks_resume(ks_obj_t self, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val) {
    const ks_obj_type_t *type = ks_obj_get_type(self);
    if (type == &ks_type_gen_instance || type == &ks_type_coro_instance) {
        return ks_obj_gen_resume(self, send_value, throw_value, ret_val);
    }
    if (send_value == ks_const_none) {
        ks_iternext_fun_t iternext = iternext_of(type);
        if (iternext != nullptr) {
            return resume_by_iternext(self, iternext, ret_val);
        }
        // A StopIteration raised by __next__ ends the yield from in the interpreter.
        if (call_delegate_method(self, KS_QSTR___next__, KS_OBJ_NULL, ret_val)) {
            return KS_VM_RETURN_YIELD;
        }
    }
    if (send_value != KS_OBJ_NULL) {
        ks_obj_t dest[3];
        ks_load_method(self, KS_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = ks_call_method_n_kw(1, 0, dest);
        return KS_VM_RETURN_YIELD;
    }
    if (ks_obj_exception_match(throw_value, &ks_type_GeneratorExit)) {
        if (call_delegate_method(self, KS_QSTR_close, KS_OBJ_NULL, ret_val)) {
            return KS_VM_RETURN_NORMAL;
        }
    } else if (call_delegate_method(self, KS_QSTR_throw, throw_value, ret_val)) {
        return KS_VM_RETURN_YIELD;
    }
    return throw_back(throw_value, ret_val);
}
