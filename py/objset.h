// set and frozenset.
//
// The methods are plain functions with the signatures that the built-in function objects
// call; the method tables `set_locals_dict_table` and `frozenset_locals_dict_table` of
// objset.cpp list them once the function object types exist.
#pragma once

#include "py/map.h"
#include "py/obj.h"

extern const ks_obj_type_t ks_type_set;
extern const ks_obj_type_t ks_type_frozenset;

// The iterator of a set, built in the caller's four-word iterator buffer.
struct ks_obj_set_it_t {
    ks_obj_base_t base;
    ks_obj_set_t *set;
    size_t cur;
};
static_assert(sizeof(ks_obj_set_it_t) <= sizeof(ks_obj_iter_buf_t));

// ---- the interfaces ----------------------------------------------------------------
// A new `set` of the n items (null items with n 0 gives an empty set).
ks_obj_t ks_obj_new_set(size_t n, const ks_obj_t *items);
// Adds one item.
void ks_obj_set_store(ks_obj_t self, ks_obj_t item);
bool ks_obj_is_set_or_frozenset(ks_obj_t o);

// ---- methods of set (set_locals_dict_table, in this order); * also on frozenset ----------------
ks_obj_t ks_set_method_add(ks_obj_t self, ks_obj_t item);
ks_obj_t ks_set_method_clear(ks_obj_t self);
ks_obj_t ks_set_method_copy(ks_obj_t self);                                   // *
ks_obj_t ks_set_method_discard(ks_obj_t self, ks_obj_t item);
ks_obj_t ks_set_method_difference(size_t n_args, const ks_obj_t *args);       // *
ks_obj_t ks_set_method_difference_update(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_set_method_intersection(ks_obj_t self, ks_obj_t other);           // *
ks_obj_t ks_set_method_intersection_update(ks_obj_t self, ks_obj_t other);
ks_obj_t ks_set_method_isdisjoint(ks_obj_t self, ks_obj_t other);             // *
ks_obj_t ks_set_method_issubset(ks_obj_t self, ks_obj_t other);               // *
ks_obj_t ks_set_method_issuperset(ks_obj_t self, ks_obj_t other);             // *
ks_obj_t ks_set_method_pop(ks_obj_t self);
ks_obj_t ks_set_method_remove(ks_obj_t self, ks_obj_t item);
ks_obj_t ks_set_method_symmetric_difference(ks_obj_t self, ks_obj_t other);   // *
ks_obj_t ks_set_method_symmetric_difference_update(ks_obj_t self, ks_obj_t other);
ks_obj_t ks_set_method_union(ks_obj_t self, ks_obj_t other);                  // *
ks_obj_t ks_set_method_update(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_set_method_contains(ks_obj_t self, ks_obj_t item);                // * (__contains__)
