// list: a growable array of object words.
//
// Invariants: len <= alloc, and the slots from len to alloc - 1 hold null, so the
// collector never keeps a removed item alive (ks_obj_list_set_len alone breaks this, for
// the runtime's unpacking, which overwrites the slots at once). Capacity doubles on
// append and halves on pop when less than half is used. Python code run by an operation
// (a key function, __eq__, __lt__) may change the list: operations re-read `items` and
// `len` after every such call and never touch storage the list no longer owns.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objpolyiter.h"

struct ks_obj_list_t {
    ks_obj_base_t base;
    size_t alloc;
    size_t len;
    ks_obj_t *items;
};

// The iterator, built in the caller's buffer; it reads the length at every step.
struct ks_obj_list_it_t {
    ks_obj_base_t base;  // ks_type_polymorph_iter
    ks_iternext_fun_t iternext;
    ks_obj_t list;
    size_t cur;
};
static_assert(sizeof(ks_obj_list_it_t) <= sizeof(ks_obj_iter_buf_t));

// A new list of n items copied from `items`, or n null slots when `items` is null.
ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items);
// Sets up a list header the caller provides (length n, null slots).
void ks_obj_list_init(ks_obj_list_t *list, size_t n);
// Current length and item pointer, valid until the list next changes.
void ks_obj_list_get(ks_obj_t self, size_t *len, ks_obj_t **items);
// A raw length change for unpacking: len must not exceed the current length; nothing is cleared.
void ks_obj_list_set_len(ks_obj_t self, size_t len);
ks_obj_t ks_obj_list_append(ks_obj_t self, ks_obj_t item);
// self[index] = value, the index normalised (IndexError outside the list).
void ks_obj_list_store(ks_obj_t self, ks_obj_t index, ks_obj_t value);
// Removes and returns the item at the normalised `index`; IndexError on an empty list.
ks_obj_t ks_obj_list_pop(ks_obj_t self, size_t index);
// list.insert(index, item), list.remove(value) and list.clear(); each returns None.
ks_obj_t ks_obj_list_insert(ks_obj_t self, ks_obj_t index, ks_obj_t item);
ks_obj_t ks_obj_list_remove(ks_obj_t self, ks_obj_t value);
ks_obj_t ks_obj_list_clear(ks_obj_t self);
// list.sort with the list as args[0] and keywords key and reverse (kw_args may be null);
// the sort of sorted() and of display groups. Returns None.
ks_obj_t ks_obj_list_sort(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args);
