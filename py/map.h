// Hash maps and sets: the tables under dicts, attributes, globals, keyword
// arguments and the constant method tables of built-in types.
//
// A hashed map is open addressing with linear probing and tombstones; it grows only when
// completely full, through the capacity table of map.cpp. An ordered map is a plain array
// of `used` entries in insertion order, searched linearly (OrderedDict, keyword arguments,
// the constant tables in flash). With `all_keys_are_qstrs` every key is an interned-string
// word and keys compare by word identity.
//
// Python code (`__hash__`, `__eq__`, finalisers run by a collection) may change a map while
// an operation on it is under way. Lookups notice a changed table and start again, and a
// rehash builds its new table completely before installing it, so no entry is ever lost.
// Callers must not hold an element pointer across anything that may run Python code.
#pragma once

#include "py/misc.h"
#include "py/obj.h"

struct ks_map_elem_t {
    ks_obj_t key;    // KS_OBJ_NULL: empty slot; KS_OBJ_SENTINEL: deleted slot (hashed maps)
    ks_obj_t value;
};

// A constant {name, value} table entry, for tables in flash. The same record as a map
// element, so that a constant dict can point at such a table in a constant expression.
typedef ks_map_elem_t ks_rom_map_elem_t;

struct ks_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;
    size_t is_ordered : 1;
    size_t used : (8 * sizeof(size_t) - 3);
    size_t alloc;
    ks_map_elem_t *table;
};
static_assert(sizeof(ks_map_t) == 3 * sizeof(size_t), "a map is three words");

struct ks_set_t {
    size_t alloc;
    size_t used;
    ks_obj_t *table;  // KS_OBJ_NULL: empty slot; KS_OBJ_SENTINEL: deleted slot
};

typedef enum {
    KS_MAP_LOOKUP = 0,
    KS_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    KS_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
} ks_map_lookup_kind_t;

struct ks_obj_dict_t {
    ks_obj_base_t base;
    ks_map_t map;
};

struct ks_obj_set_t {
    ks_obj_base_t base;
    ks_set_t set;
};

extern const ks_obj_type_t ks_type_dict;

// Table entries of constant tables: an interned-name key and an object value.
#ifndef KS_ROM_QSTR
#define KS_ROM_QSTR(q) KS_OBJ_NEW_QSTR(q)
#endif
#ifndef KS_ROM_INT
#define KS_ROM_INT(i) KS_OBJ_NEW_SMALL_INT(i)
#endif
#ifndef KS_ROM_PTR
#define KS_ROM_PTR(p) ((ks_obj_t)(p))
#endif

// A constant dict over a table in flash: all three flags set, used == alloc == entries.
#define KS_DEFINE_CONST_DICT(sym, table)                                                       \
    constinit const ks_obj_dict_t sym = {                                                      \
        {&ks_type_dict},                                                                        \
        {1, 1, 1, KS_ARRAY_SIZE(table), KS_ARRAY_SIZE(table), const_cast<ks_map_elem_t *>(table)}}

// ---- maps ------------------------------------------------------------------------------------
// Capacity n (a zeroed table, none when 0), used 0, all_keys_are_qstrs set, other flags clear.
void ks_map_init(ks_map_t *map, size_t n);
// Wraps an existing array of n {key, value} pairs as a fixed, ordered, all-interned map.
void ks_map_init_fixed_table(ks_map_t *map, size_t n, const ks_obj_t *table);
// Frees the table unless fixed; alloc and used 0, flags kept.
void ks_map_deinit(ks_map_t *map);
// Frees the table unless fixed; alloc 0, no table, used 0; all_keys_are_qstrs set,
// is_fixed clear, is_ordered kept.
void ks_map_clear(ks_map_t *map);
// The element for `index`, or null. Adding leaves a new element's value null for the
// caller to fill; removing returns the removed element with its value intact (for an
// ordered map, the slot just past the new end).
ks_map_elem_t *ks_map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t lookup_kind);
// The plain search for an interned name in a map with `all_keys_are_qstrs` set (the
// caller checks both): what ks_map_lookup with KS_MAP_LOOKUP gives, without its dispatch.
ks_map_elem_t *ks_map_find_interned(const ks_map_t *map, ks_obj_t index);
// The plain search for the name `q`, for the hot callers (attributes, globals, method
// tables): the same answer as ks_map_lookup with KS_MAP_LOOKUP.
inline ks_map_elem_t *ks_map_find_name(ks_map_t *map, qstr q) {
    ks_obj_t key = KS_OBJ_NEW_QSTR(q);
    return map->all_keys_are_qstrs ? ks_map_find_interned(map, key) : ks_map_lookup(map, key, KS_MAP_LOOKUP);
}
// Grows a hashed map to the next capacity and reinserts every entry (internal).
void ks_map_rehash(ks_map_t *map);
// The capacity of a hashed table that holds at least n slots: the first entry of the
// capacity table that is >= n, beyond the table (n + n / 2) | 1.
size_t ks_map_hash_alloc_for(size_t n);

inline bool ks_map_slot_is_filled(const ks_map_t *map, size_t pos) {
    ks_obj_t key = map->table[pos].key;
    return key != KS_OBJ_NULL && key != KS_OBJ_SENTINEL;
}

// ---- sets ------------------------------------------------------------------------------------
void ks_set_init(ks_set_t *set, size_t n);
// The key found or added, or null. The kind is read as two bits: bit 0 add when absent,
// bit 1 remove when present (3 toggles membership).
ks_obj_t ks_set_lookup(ks_set_t *set, ks_obj_t index, ks_map_lookup_kind_t lookup_kind);
// Removes and returns the first live key in slot order; null when empty.
ks_obj_t ks_set_remove_first(ks_set_t *set);
// Frees the table; alloc 0, used 0, no table.
void ks_set_clear(ks_set_t *set);

inline bool ks_set_slot_is_filled(const ks_set_t *set, size_t pos) {
    ks_obj_t key = set->table[pos];
    return key != KS_OBJ_NULL && key != KS_OBJ_SENTINEL;
}

// The hash of a key as the tables use it: the pool hash of an interned string, otherwise
// the value of the HASH unary operation (which may run Python code, or raise TypeError).
ks_uint_t ks_map_key_hash(ks_obj_t key);

// The dict operations are declared in py/objdict.h, the set operations in py/objset.h.
ks_obj_t ks_obj_new_dict(size_t n_args);
