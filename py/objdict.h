// dict, OrderedDict and the dict views.
//
// The methods are plain functions with the signatures that the built-in function objects
// call (one, two or three fixed arguments, a variable count, or a variable count with
// keywords); the method table `dict_locals_dict_table` of objdict.cpp lists them once the
// function object types exist.
#pragma once

#include "py/map.h"
#include "py/obj.h"

extern const ks_obj_type_t ks_type_dict;
extern const ks_obj_type_t ks_type_ordereddict;
extern const ks_obj_type_t ks_type_dict_view;

// The kinds of view, in the order of their printed names.
typedef enum : uint8_t {
    KS_DICT_VIEW_ITEMS = 0,
    KS_DICT_VIEW_KEYS = 1,
    KS_DICT_VIEW_VALUES = 2,
} ks_dict_view_kind_t;

// A view on a dict (no copy): `dict` is the dict object the view was made from.
struct ks_obj_dict_view_t {
    ks_obj_base_t base;
    ks_obj_t dict;
    ks_dict_view_kind_t kind;
};

// The iterator of a dict or a view, built in the caller's four-word iterator buffer.
struct ks_obj_dict_view_it_t {
    ks_obj_base_t base;
    ks_dict_view_kind_t kind;
    ks_obj_t dict;
    size_t cur;
};
static_assert(sizeof(ks_obj_dict_view_it_t) <= sizeof(ks_obj_iter_buf_t));

// ---- the interfaces ----------------------------------------------------------------
ks_obj_t ks_obj_new_dict(size_t n_args);
bool ks_obj_is_dict_or_ordereddict(ks_obj_t o);
size_t ks_obj_dict_len(ks_obj_t self);
// The value of `key`; KeyError(key) when missing.
ks_obj_t ks_obj_dict_get(ks_obj_t self, ks_obj_t key);
// Insert or replace; TypeError (no message) on a fixed dict. Returns self.
ks_obj_t ks_obj_dict_store(ks_obj_t self, ks_obj_t key, ks_obj_t value);
// Remove; KeyError(key) when missing, TypeError on a fixed dict. Returns self.
ks_obj_t ks_obj_dict_delete(ks_obj_t self, ks_obj_t key);
// A copy of the same type with the source's capacity, entries, all_keys_are_qstrs and
// is_ordered; never fixed.
ks_obj_t ks_obj_dict_copy(ks_obj_t self);
// The map of a dict (or of the native dict of a subclass instance).
ks_map_t *ks_obj_dict_get_map(ks_obj_t self);
// The entry at or after slot *cur in slot order, advancing *cur past it; null at the end.
// Reads the table afresh at every call, so the dict may change between calls.
ks_map_elem_t *ks_obj_dict_iter_next(ks_obj_dict_t *dict, size_t *cur);

// ---- methods (dict_locals_dict_table, in this order) ---------------------------------------------
ks_obj_t ks_dict_method_clear(ks_obj_t self);
ks_obj_t ks_dict_method_copy(ks_obj_t self);
// Class method: args[0] is the calling type, then iterable[, value].
ks_obj_t ks_dict_method_fromkeys(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_dict_method_get(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_dict_method_items(ks_obj_t self);
ks_obj_t ks_dict_method_keys(ks_obj_t self);
ks_obj_t ks_dict_method_values(ks_obj_t self);
ks_obj_t ks_dict_method_move_to_end(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args);
ks_obj_t ks_dict_method_pop(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_dict_method_popitem(ks_obj_t self);
ks_obj_t ks_dict_method_setdefault(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_dict_method_update(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args);
ks_obj_t ks_dict_method_getitem(ks_obj_t self, ks_obj_t key);
ks_obj_t ks_dict_method_setitem(ks_obj_t self, ks_obj_t key, ks_obj_t value);
ks_obj_t ks_dict_method_delitem(ks_obj_t self, ks_obj_t key);
