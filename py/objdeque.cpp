// collections.deque over a fixed ring (see py/objdeque.h): appends at either end, pops
// from either end, indexing from the oldest item, length and truth, and iteration.
//
// Iteration is not guarded against changes: an iterator walks from where the oldest item
// was to wherever the deque's put slot is at each step, so appends and pops while
// iterating change what it sees and never raise.
#include "py/objdeque.h"

#include "py/malloc.h"
#include "py/objpolyiter.h"
#include "py/runtime.h"

static ks_obj_deque_t *as_deque(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_deque_t>(o); }

static size_t next_slot(const ks_obj_deque_t *d, size_t i) { return i + 1 == d->alloc ? 0 : i + 1; }
static size_t prev_slot(const ks_obj_deque_t *d, size_t i) { return i == 0 ? d->alloc - 1 : i - 1; }

static size_t deque_len(const ks_obj_deque_t *d) {
    return d->i_put >= d->i_get ? d->i_put - d->i_get : d->i_put + d->alloc - d->i_get;
}

[[noreturn]] static void raise_full(void) { ks_raise_IndexError(KS_ERROR_TEXT("full")); }

// ---- the operations ---------------------------------------------------------------------------------

ks_obj_t ks_obj_deque_append(ks_obj_t self_in, ks_obj_t item) {
    ks_obj_deque_t *d = as_deque(self_in);
    size_t put = next_slot(d, d->i_put);
    if ((d->flags & 1) && put == d->i_get) {
        raise_full();
    }
    d->items[d->i_put] = item;
    d->i_put = put;
    if (put == d->i_get) {
        d->i_get = next_slot(d, d->i_get);  // full: the oldest item drops out
    }
    return ks_const_none;
}

ks_obj_t ks_obj_deque_appendleft(ks_obj_t self_in, ks_obj_t item) {
    ks_obj_deque_t *d = as_deque(self_in);
    size_t get = prev_slot(d, d->i_get);
    if ((d->flags & 1) && get == d->i_put) {
        raise_full();
    }
    d->items[get] = item;
    d->i_get = get;
    if (get == d->i_put) {
        d->i_put = prev_slot(d, d->i_put);  // full: the newest item drops out
    }
    return ks_const_none;
}

ks_obj_t ks_obj_deque_extend(ks_obj_t self_in, ks_obj_t iterable) {
    if (iterable == self_in) {
        // A deque extended by itself appends the items it holds now. Its own iterator would
        // chase the put slot, which every append moves on, and never end. Reading the slots
        // in order from the oldest is safe: the append of step k writes n slots ahead of
        // the slot read at step k, so it never reaches a slot still to be read.
        ks_obj_deque_t *d = as_deque(self_in);
        size_t slot = d->i_get;
        for (size_t n = deque_len(d); n > 0; n--) {
            ks_obj_deque_append(self_in, d->items[slot]);
            slot = next_slot(d, slot);
        }
        return ks_const_none;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_deque_append(self_in, item);
    }
    return ks_const_none;
}

[[noreturn]] static void raise_empty(void) { ks_raise_IndexError(KS_ERROR_TEXT("empty")); }

static ks_obj_t deque_pop(ks_obj_t self_in) {
    ks_obj_deque_t *d = as_deque(self_in);
    if (d->i_get == d->i_put) {
        raise_empty();
    }
    d->i_put = prev_slot(d, d->i_put);
    ks_obj_t item = d->items[d->i_put];
    d->items[d->i_put] = KS_OBJ_NULL;
    return item;
}

static ks_obj_t deque_popleft(ks_obj_t self_in) {
    ks_obj_deque_t *d = as_deque(self_in);
    if (d->i_get == d->i_put) {
        raise_empty();
    }
    ks_obj_t item = d->items[d->i_get];
    d->items[d->i_get] = KS_OBJ_NULL;
    d->i_get = next_slot(d, d->i_get);
    return item;
}

// ---- construction -----------------------------------------------------------------------------------

// deque(iterable, maxlen[, flags]).
static ks_obj_t deque_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 3, false);
    ks_int_t maxlen = ks_obj_get_int(args[1]);
    if (maxlen < 0) {
        ks_raise_ValueError(nullptr);
    }
    uint32_t flags = n_args > 2 ? uint32_t(ks_obj_get_int(args[2])) : 0;
    ks_obj_t iter = ks_getiter(args[0], nullptr);
    // maxlen + 1 slots; m_new refuses a byte count that would pass the address space.
    ks_obj_t *items = m_new<ks_obj_t>(size_t(maxlen) + 1);
    ks_obj_deque_t *d = ks_obj_malloc<ks_obj_deque_t>(type);
    d->alloc = size_t(maxlen) + 1;
    d->i_get = d->i_put = 0;
    d->items = items;
    d->flags = flags;
    ks_obj_t self = KS_OBJ_FROM_PTR(d);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_deque_append(self, item);
    }
    return self;
}

// ---- slots ---------------------------------------------------------------------------------------------

static ks_obj_t deque_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_deque_t *d = as_deque(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(d->i_get != d->i_put);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(deque_len(d)));
        default: return KS_OBJ_NULL;  // unhashable
    }
}

static ks_obj_t deque_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // no deletion
    }
    ks_obj_deque_t *d = as_deque(self_in);
    size_t i = ks_get_index(&ks_type_deque, deque_len(d), index, false);
    size_t slot = d->i_get + i;
    if (slot >= d->alloc) {
        slot -= d->alloc;
    }
    if (value == KS_OBJ_SENTINEL) {
        return d->items[slot];
    }
    d->items[slot] = value;
    return ks_const_none;
}

// The iterator: a polymorphic one in the caller's buffer.
struct ks_obj_deque_it_t {
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_obj_t deque;
    size_t cur;
};
static_assert(sizeof(ks_obj_deque_it_t) <= sizeof(ks_obj_iter_buf_t));

static ks_obj_t deque_it_iternext(ks_obj_t self_in) {
    ks_obj_deque_it_t *it = KS_OBJ_TO_PTR<ks_obj_deque_it_t>(self_in);
    ks_obj_deque_t *d = as_deque(it->deque);
    if (it->cur == d->i_put) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t item = d->items[it->cur];
    it->cur = next_slot(d, it->cur);
    return item;
}

static ks_obj_t deque_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_deque_it_t *it = reinterpret_cast<ks_obj_deque_it_t *>(iter_buf);
    it->base.type = &ks_type_polymorph_iter;
    it->iternext = deque_it_iternext;
    it->deque = self_in;
    it->cur = as_deque(self_in)->i_get;
    return KS_OBJ_FROM_PTR(it);
}

static KS_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, ks_obj_deque_append);
static KS_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, ks_obj_deque_appendleft);
static KS_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, ks_obj_deque_extend);
static KS_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);
static KS_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static const ks_rom_map_elem_t deque_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&deque_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_appendleft), KS_ROM_PTR(&deque_appendleft_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&deque_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&deque_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_popleft), KS_ROM_PTR(&deque_popleft_obj)},
};
static KS_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_deque, KS_QSTR_deque, KS_TYPE_FLAG_NONE, ks_slot::make_new(deque_make_new),
                         ks_slot::unary_op(deque_unary_op), ks_slot::subscr(deque_subscr),
                         ks_slot::iter(deque_getiter), ks_slot::locals_dict(&deque_locals_dict));
