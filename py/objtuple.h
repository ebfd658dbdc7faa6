// tuple: an immutable array of object words stored inline after the header.
//
// The empty tuple is the one constant ks_const_empty_tuple_obj; no empty tuple is ever
// allocated. Types whose iter slot is the tuple's getiter (named tuples, attribute tuples)
// are tuples for every operation that accepts one.
#pragma once

#include "py/obj.h"
#include "py/objpolyiter.h"

struct ks_obj_tuple_t {
    ks_obj_base_t base;
    size_t len;
    ks_obj_t items[];
};
static_assert(sizeof(ks_obj_tuple_t) == sizeof(ks_obj_empty_tuple_t), "the empty tuple is a tuple");

// The iterator over a tuple, built in the caller's iterator buffer.
struct ks_obj_tuple_it_t {
    ks_obj_base_t base;  // ks_type_polymorph_iter
    ks_iternext_fun_t iternext;
    ks_obj_t tuple;
    size_t cur;
};
static_assert(sizeof(ks_obj_tuple_it_t) <= sizeof(ks_obj_iter_buf_t));

// A new tuple of n items copied from `items`; with `items` null the slots are left for the
// caller to fill. n = 0 gives the shared empty tuple. 2^30 items or more: MemoryError.
ks_obj_t ks_obj_new_tuple(size_t n, const ks_obj_t *items);
// Length and inline items of a tuple-like object.
void ks_obj_tuple_get(ks_obj_t self, size_t *len, ks_obj_t **items);
// Frees a tuple the caller knows nothing else refers to (exact tuples only; others stay).
void ks_obj_tuple_del(ks_obj_t self);
ks_obj_t ks_obj_tuple_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf);

// A tuple or a tuple-like object: its type's iter slot is the tuple's getiter.
inline bool ks_obj_is_tuple_compatible(ks_obj_t o) {
    if (!ks_obj_is_obj(o) || o == KS_OBJ_NULL) {
        return false;
    }
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<ks_obj_base_t>(o)->type;
    return KS_OBJ_TYPE_HAS_SLOT(type, iter) && KS_OBJ_TYPE_GET_SLOT(type, iter) == ks_obj_tuple_getiter;
}
