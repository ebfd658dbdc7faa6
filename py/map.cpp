// Hash maps and sets: lookup, insertion, removal with tombstones, growth.
//
// Every comparison (`ks_obj_equal`) and every hash of a key that is not an interned
// string (`ks_unary_op(KS_UNARY_OP_HASH, ...)`) may run Python code, and so may any heap
// allocation (a collection runs finalisers). That code may add to, remove from, clear or
// grow the very map being searched. The rules that keep the tables sound:
//   - a lookup takes a snapshot of the table (pointer, capacity, live count) and, after each
//     call that may have run Python code, checks that snapshot and the slot it was looking
//     at; on any difference it starts again from the beginning;
//   - a rehash builds the new table completely, checks that the map was not changed
//     meanwhile (otherwise it throws the new table away and starts again), and only then
//     installs it; an exception while building (an unhashable key, MemoryError) leaves the
//     old table in place with every entry.
#include "py/map.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/runtime.h"

// The capacities of hashed tables (34 entries); beyond the last, (n + n / 2) | 1.
static const uint16_t hash_allocation_sizes[] = {
    0,    2,    4,    6,    8,     10,    12,    17,    23,    29,    37,    47,
    59,   73,   97,   127,  167,   223,   293,   389,   521,   691,   919,   1223,
    1627, 2161, 3229, 4831, 7243,  10861, 16273, 24407, 36607, 54907,
};
static_assert(KS_ARRAY_SIZE(hash_allocation_sizes) == 34);

size_t ks_map_hash_alloc_for(size_t n) {
    for (size_t i = 0; i < KS_ARRAY_SIZE(hash_allocation_sizes); i++) {
        if (hash_allocation_sizes[i] >= n) {
            return hash_allocation_sizes[i];
        }
    }
    // (n + n / 2) | 1 without wrapping: a capacity that cannot be had is SIZE_MAX, whose
    // table the allocation below refuses.
    if (n > (SIZE_MAX / 3) * 2) {
        return SIZE_MAX;
    }
    return (n + n / 2) | 1;
}

// A zeroed table of n elements of `size` bytes (none for 0); MemoryError when it cannot be
// had, including when n * size does not fit the 32-bit byte range.
static void *table_new(size_t n, size_t size) {
    if (n == 0) {
        return nullptr;
    }
    if (n > SIZE_MAX / size) {
        m_malloc_fail(SIZE_MAX);
    }
    return m_malloc(n * size);  // heap memory comes zeroed
}

ks_uint_t ks_map_key_hash(ks_obj_t key) {
    if (ks_obj_is_qstr(key)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(key));
    }
    if (ks_obj_is_small_int(key)) {
        return ks_uint_t(KS_OBJ_SMALL_INT_VALUE(key));  // a small integer hashes to itself
    }
    ks_obj_t h = ks_unary_op(KS_UNARY_OP_HASH, key);
    if (ks_obj_is_small_int(h)) {
        return ks_uint_t(KS_OBJ_SMALL_INT_VALUE(h));
    }
    return ks_uint_t(ks_obj_get_int_truncated(h));
}

// Whether computing the hash of `key` may run Python code.
static inline bool hash_is_trivial(ks_obj_t key) {
    return ks_obj_is_qstr(key) || ks_obj_is_small_int(key);
}

// Whether two different key words are equal, where that needs no Python code: small
// integers (different words are different numbers) and exact strs. Anything else is
// undecided and goes to ks_obj_equal, after which the table must be checked again.
enum key_match_t : uint8_t { KEY_DIFFERS, KEY_MATCHES, KEY_UNDECIDED };

static inline key_match_t match_without_code(ks_obj_t key, ks_obj_t index) {
    if (ks_obj_is_small_int(key)) {
        return ks_obj_is_small_int(index) ? KEY_DIFFERS : KEY_UNDECIDED;
    }
    if (!ks_obj_is_str(key) || !ks_obj_is_str(index)) {
        return KEY_UNDECIDED;
    }
    if (!ks_obj_is_qstr(key) && !ks_obj_is_qstr(index)) {
        // two heap strs: their stored hashes, when both are known, tell most apart at once
        size_t hash_key = KS_OBJ_TO_PTR<ks_obj_str_t>(key)->hash;
        size_t hash_index = KS_OBJ_TO_PTR<ks_obj_str_t>(index)->hash;
        if (hash_key != 0 && hash_index != 0 && hash_key != hash_index) {
            return KEY_DIFFERS;
        }
    }
    return ks_obj_str_equal(key, index) ? KEY_MATCHES : KEY_DIFFERS;
}

// The keys a probe for `index` may step over by their word alone (none of them can match,
// and none is empty or a tombstone): other small integers for a small integer, heap strs
// whose stored hash differs for a heap str. Long probes through full tables meet mostly
// such keys.
struct key_filter_t {
    bool small_int;
    size_t str_hash;  // the heap str's stored hash, 0 when `index` is none
};

static inline key_filter_t key_filter_for(ks_obj_t index) {
    if (ks_obj_is_small_int(index)) {
        return {true, 0};
    }
    if (!ks_obj_is_qstr(index) && ks_obj_is_exact_type(index, &ks_type_str)) {
        return {false, KS_OBJ_TO_PTR<ks_obj_str_t>(index)->hash};
    }
    return {false, 0};
}

static inline bool key_filter_skips(key_filter_t filter, ks_obj_t key, ks_obj_t index) {
    if (key == index) {
        return false;
    }
    if (filter.small_int) {
        return ks_obj_is_small_int(key);
    }
    if (filter.str_hash == 0 || !ks_obj_is_obj(key) || key <= KS_OBJ_SENTINEL) {
        return false;
    }
    const ks_obj_str_t *str = KS_OBJ_TO_PTR<const ks_obj_str_t>(key);
    return str->base.type == &ks_type_str && str->hash != 0 && str->hash != filter.str_hash;
}

// The slot after `pos` on the probe path that `skips` does not pass over, or `start` when
// the path came full circle: a straight run up to the start or the table's end, then on from
// slot 0.
template <typename Skips>
static inline size_t next_slot(const ks_map_elem_t *table, size_t alloc, size_t pos, size_t start, Skips skips) {
    size_t limit = pos < start ? start : alloc;
    for (pos++; pos < limit; pos++) {
        if (!skips(table[pos].key)) {
            return pos;
        }
    }
    if (limit == start) {
        return start;
    }
    for (pos = 0; pos < start; pos++) {
        if (!skips(table[pos].key)) {
            return pos;
        }
    }
    return start;
}

// The slot where the probe for `hash` starts. An interned name's hash is below 256, so
// tables of 256 slots or more need no division (a library call on the board).
static inline size_t start_slot(ks_uint_t hash, size_t alloc) { return hash < alloc ? hash : hash % alloc; }

// ---- maps ------------------------------------------------------------------------------------

void ks_map_init(ks_map_t *map, size_t n) {
    ks_map_elem_t *table = static_cast<ks_map_elem_t *>(table_new(n, sizeof(ks_map_elem_t)));
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
    map->used = 0;
    map->alloc = n;
    map->table = table;
}

void ks_map_init_fixed_table(ks_map_t *map, size_t n, const ks_obj_t *table) {
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->used = n;
    map->alloc = n;
    map->table = reinterpret_cast<ks_map_elem_t *>(const_cast<ks_obj_t *>(table));
}

void ks_map_deinit(ks_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->used = 0;
    map->alloc = 0;
    map->table = nullptr;
}

void ks_map_clear(ks_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->alloc = 0;
    map->table = nullptr;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
}

// The first empty slot on the probe path of `hash` in a table without tombstones.
static size_t probe_empty(const ks_map_elem_t *table, size_t alloc, ks_uint_t hash) {
    size_t pos = start_slot(hash, alloc);
    while (table[pos].key != KS_OBJ_NULL) {
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return pos;
}

void ks_map_rehash(ks_map_t *map) {
    KS_ASSERT(!map->is_fixed && !map->is_ordered);  // only hashed tables are rehashed
    for (;;) {
        ks_map_elem_t *old_table = map->table;
        size_t old_alloc = map->alloc;
        size_t old_used = map->used;
        size_t new_alloc = ks_map_hash_alloc_for(old_alloc + 1);
        ks_map_elem_t *new_table = static_cast<ks_map_elem_t *>(table_new(new_alloc, sizeof(ks_map_elem_t)));
        // Anything below may run Python code; `unchanged` says whether the map is as it was.
        auto unchanged = [&] { return map->table == old_table && map->alloc == old_alloc && map->used == old_used; };
        bool valid = unchanged();
        bool all_qstrs = true;
        size_t count = 0;
        for (size_t i = 0; valid && i < old_alloc; i++) {
            ks_obj_t key = old_table[i].key;
            if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
                continue;
            }
            ks_uint_t hash = ks_map_key_hash(key);
            if (!hash_is_trivial(key) && !(unchanged() && old_table[i].key == key)) {
                valid = false;
                break;
            }
            size_t pos = probe_empty(new_table, new_alloc, hash);
            new_table[pos].key = key;
            new_table[pos].value = old_table[i].value;
            count++;
            if (!ks_obj_is_qstr(key)) {
                all_qstrs = false;
            }
        }
        if (!valid) {
            // The map changed under the rebuild: start again from what it is now.
            m_free(new_table);
            continue;
        }
        map->alloc = new_alloc;
        map->table = new_table;
        map->used = count;
        map->all_keys_are_qstrs = all_qstrs;
        m_free(old_table);
        return;
    }
}

// Hashed tables up to this capacity are searched by a plain scan when the keys are all
// interned: keys are unique words, so the scan finds the element the probe would find,
// for less than the price of hashing the name and reducing it modulo the capacity.
constexpr size_t SCAN_MAX_ALLOC = 12;

// The probe for an interned key in a hashed all-interned table too big to scan.
[[gnu::noinline]] static ks_map_elem_t *probe_interned(ks_map_elem_t *table, size_t alloc, ks_obj_t index) {
    size_t pos = start_slot(qstr_hash(KS_OBJ_QSTR_VALUE(index)), alloc);
    for (size_t left = alloc; left > 0; left--) {
        ks_obj_t key = table[pos].key;
        if (key == index) {
            return &table[pos];
        }
        if (key == KS_OBJ_NULL) {
            return nullptr;
        }
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return nullptr;
}

// A plain search (no adding, no removing) for an interned key in an all-interned map:
// the hot path of every attribute, global and method-table lookup. Comparisons are word
// identities, so no Python code runs and the table cannot change under the search.
ks_map_elem_t *ks_map_find_interned(const ks_map_t *map, ks_obj_t index) {
    ks_map_elem_t *table = map->table;
    size_t n = map->alloc;
    if (map->is_ordered) {
        n = map->used;
    } else if (n > SCAN_MAX_ALLOC) {
        return probe_interned(table, n, index);
    }
    for (ks_map_elem_t *end = table + n; table != end; table++) {
        if (table->key == index) {
            return table;
        }
    }
    return nullptr;
}

// Every lookup that may compare by equality, hash through Python code, add or remove.
[[gnu::noinline]] static ks_map_elem_t *lookup_general(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t lookup_kind) {
    // A fixed map is only ever searched.
    KS_ASSERT(!map->is_fixed || lookup_kind == KS_MAP_LOOKUP);

    // Kind 3 acts as kind 1 for maps, except for the early refusal below.
    const bool adding = (lookup_kind & KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    const bool removing = lookup_kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND;
    bool have_hash = false;
    ks_uint_t hash = 0;

restart:
    // Comparison mode: word identity while every key is interned.
    bool compare_only_ptrs = map->all_keys_are_qstrs;
    if (compare_only_ptrs) {
        if (ks_obj_is_qstr(index)) {
            // interned: identity is enough
        } else if (ks_obj_is_exact_type(index, &ks_type_str)) {
            compare_only_ptrs = false;  // a heap str may equal an interned key
        } else if (lookup_kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;  // it cannot be present
        }
    }

    if (map->is_ordered) {
        ks_map_elem_t *table = map->table;
        const size_t alloc = map->alloc, used = map->used;
        for (size_t i = 0; i < used; i++) {
            ks_map_elem_t *elem = &table[i];
            ks_obj_t key = elem->key;
            bool match = key == index;
            if (!match && !compare_only_ptrs) {
                match = ks_obj_equal(key, index);
                if (map->table != table || map->alloc != alloc || map->used != used || elem->key != key) {
                    goto restart;
                }
            }
            if (match) {
                if (removing) {
                    // Close the gap; the slot just past the new end keeps the removed value.
                    ks_obj_t value = elem->value;
                    size_t last = used - 1;
                    memmove(elem, elem + 1, (last - i) * sizeof(ks_map_elem_t));
                    map->used = last;
                    elem = &table[last];
                    elem->key = KS_OBJ_NULL;
                    elem->value = value;
                }
                return elem;
            }
        }
        if (!adding) {
            return nullptr;
        }
        if (used == alloc) {
            // Grow by 4 zeroed slots; MemoryError leaves the map as it was. The new array is
            // filled before it is installed, so a finaliser that the allocation runs may
            // change the map without harm (the lookup then starts again).
            if (alloc > SIZE_MAX / sizeof(ks_map_elem_t) - 4) {
                m_malloc_fail(SIZE_MAX);
            }
            size_t new_alloc = alloc + 4;
            ks_map_elem_t *new_table = static_cast<ks_map_elem_t *>(table_new(new_alloc, sizeof(ks_map_elem_t)));
            if (map->table != table || map->alloc != alloc || map->used != used) {
                m_free(new_table);
                goto restart;
            }
            if (alloc != 0) {
                memcpy(new_table, table, alloc * sizeof(ks_map_elem_t));
            }
            map->table = new_table;
            map->alloc = new_alloc;
            m_free(table);
        }
        ks_map_elem_t *elem = &map->table[map->used];
        map->used = map->used + 1;
        elem->key = index;
        elem->value = KS_OBJ_NULL;
        if (!ks_obj_is_qstr(index)) {
            map->all_keys_are_qstrs = 0;
        }
        return elem;
    }

    // A hashed map.
    if (map->alloc == 0 && !adding) {
        return nullptr;
    }
    if (!have_hash) {
        hash = ks_map_key_hash(index);
        have_hash = true;
        if (!hash_is_trivial(index)) {
            goto restart;  // __hash__ may have changed the map: look at it afresh
        }
    }
    if (map->alloc == 0) {
        ks_map_rehash(map);
        goto restart;
    }

    {
        ks_map_elem_t *const table = map->table;
        const size_t alloc = map->alloc, used = map->used;
        size_t pos = start_slot(hash, alloc);
        const size_t start_pos = pos;
        ks_map_elem_t *avail_slot = nullptr;
        const key_filter_t filter = key_filter_for(index);
        for (;;) {
            ks_map_elem_t *slot = &table[pos];
            ks_obj_t key = slot->key;
            if (key == KS_OBJ_NULL) {
                // The key is absent.
                if (!adding) {
                    return nullptr;
                }
                if (avail_slot == nullptr) {
                    avail_slot = slot;
                }
                break;
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail_slot == nullptr) {
                    avail_slot = slot;
                }
            } else {
                bool match = key == index;
                if (!match && !compare_only_ptrs) {
                    key_match_t quick = match_without_code(key, index);
                    if (quick != KEY_UNDECIDED) {
                        match = quick == KEY_MATCHES;
                    } else {
                        match = ks_obj_equal(key, index);
                        if (map->table != table || map->alloc != alloc || map->used != used || slot->key != key ||
                            (avail_slot != nullptr && avail_slot->key != KS_OBJ_SENTINEL)) {
                            goto restart;
                        }
                    }
                }
                if (match) {
                    if (removing) {
                        map->used = used - 1;
                        size_t next = pos + 1 == alloc ? 0 : pos + 1;
                        slot->key = table[next].key == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
                        // the value stays for the caller to read
                    }
                    return slot;
                }
            }
            // On to the next slot whose key cannot be told apart from `index` at a glance.
            pos = filter.small_int ? next_slot(table, alloc, pos, start_pos,
                                               [index](ks_obj_t k) { return k != index && ks_obj_is_small_int(k); })
                                   : next_slot(table, alloc, pos, start_pos, [filter, index](ks_obj_t k) {
                                         return key_filter_skips(filter, k, index);
                                     });
            if (pos == start_pos) {
                // A full circle without an empty slot.
                if (!adding) {
                    return nullptr;
                }
                if (avail_slot != nullptr) {
                    break;
                }
                ks_map_rehash(map);
                goto restart;
            }
        }
        map->used = used + 1;
        avail_slot->key = index;
        avail_slot->value = KS_OBJ_NULL;
        if (!ks_obj_is_qstr(index)) {
            map->all_keys_are_qstrs = 0;
        }
        return avail_slot;
    }
}

// An interned name in an all-interned map goes to the short search, without the general
// path's set-up: always for a plain search, and first for an insertion, which changes
// nothing when the name is there already (stores that replace a member or a global).
ks_map_elem_t *ks_map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t lookup_kind) {
    if (lookup_kind != KS_MAP_LOOKUP_REMOVE_IF_FOUND && map->all_keys_are_qstrs && ks_obj_is_qstr(index)) {
        ks_map_elem_t *elem = ks_map_find_interned(map, index);
        if (elem != nullptr || lookup_kind == KS_MAP_LOOKUP) {
            return elem;
        }
    }
    return lookup_general(map, index, lookup_kind);
}

// ---- sets ------------------------------------------------------------------------------------

void ks_set_init(ks_set_t *set, size_t n) {
    ks_obj_t *table = static_cast<ks_obj_t *>(table_new(n, sizeof(ks_obj_t)));
    set->alloc = n;
    set->used = 0;
    set->table = table;
}

void ks_set_clear(ks_set_t *set) {
    m_free(set->table);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

static size_t set_probe_empty(const ks_obj_t *table, size_t alloc, ks_uint_t hash) {
    size_t pos = start_slot(hash, alloc);
    while (table[pos] != KS_OBJ_NULL) {
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return pos;
}

static void ks_set_rehash(ks_set_t *set) {
    for (;;) {
        ks_obj_t *old_table = set->table;
        size_t old_alloc = set->alloc;
        size_t old_used = set->used;
        size_t new_alloc = ks_map_hash_alloc_for(old_alloc + 1);
        ks_obj_t *new_table = static_cast<ks_obj_t *>(table_new(new_alloc, sizeof(ks_obj_t)));
        auto unchanged = [&] { return set->table == old_table && set->alloc == old_alloc && set->used == old_used; };
        bool valid = unchanged();
        size_t count = 0;
        for (size_t i = 0; valid && i < old_alloc; i++) {
            ks_obj_t key = old_table[i];
            if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
                continue;
            }
            ks_uint_t hash = ks_map_key_hash(key);
            if (!hash_is_trivial(key) && !(unchanged() && old_table[i] == key)) {
                valid = false;
                break;
            }
            new_table[set_probe_empty(new_table, new_alloc, hash)] = key;
            count++;
        }
        if (!valid) {
            m_free(new_table);
            continue;
        }
        set->alloc = new_alloc;
        set->table = new_table;
        set->used = count;
        m_free(old_table);
        return;
    }
}

ks_obj_t ks_set_lookup(ks_set_t *set, ks_obj_t index, ks_map_lookup_kind_t lookup_kind) {
    const bool adding = (lookup_kind & KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    const bool removing = (lookup_kind & KS_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    bool have_hash = false;
    ks_uint_t hash = 0;

restart:
    if (set->alloc == 0 && !adding) {
        return KS_OBJ_NULL;
    }
    if (!have_hash) {
        hash = ks_map_key_hash(index);
        have_hash = true;
        if (!hash_is_trivial(index)) {
            goto restart;
        }
    }
    if (set->alloc == 0) {
        ks_set_rehash(set);
        goto restart;
    }

    {
        ks_obj_t *const table = set->table;
        const size_t alloc = set->alloc, used = set->used;
        size_t pos = start_slot(hash, alloc);
        const size_t start_pos = pos;
        ks_obj_t *avail_slot = nullptr;
        for (;;) {
            ks_obj_t elem = table[pos];
            if (elem == KS_OBJ_NULL) {
                if (!adding) {
                    return KS_OBJ_NULL;
                }
                if (avail_slot == nullptr) {
                    avail_slot = &table[pos];
                }
                break;
            }
            if (elem == KS_OBJ_SENTINEL) {
                if (avail_slot == nullptr) {
                    avail_slot = &table[pos];
                }
            } else {
                bool match = elem == index;
                if (!match) {
                    key_match_t quick = match_without_code(elem, index);
                    if (quick != KEY_UNDECIDED) {
                        match = quick == KEY_MATCHES;
                    } else {
                        match = ks_obj_equal(elem, index);
                        if (set->table != table || set->alloc != alloc || set->used != used || table[pos] != elem ||
                            (avail_slot != nullptr && *avail_slot != KS_OBJ_SENTINEL)) {
                            goto restart;
                        }
                    }
                }
                if (match) {
                    if (removing) {
                        set->used = used - 1;
                        size_t next = pos + 1 == alloc ? 0 : pos + 1;
                        table[pos] = table[next] == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
                    }
                    return elem;
                }
            }
            if (++pos == alloc) {
                pos = 0;
            }
            if (pos == start_pos) {
                if (!adding) {
                    return KS_OBJ_NULL;
                }
                if (avail_slot != nullptr) {
                    break;
                }
                ks_set_rehash(set);
                goto restart;
            }
        }
        set->used = used + 1;
        *avail_slot = index;
        return index;
    }
}

ks_obj_t ks_set_remove_first(ks_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (ks_set_slot_is_filled(set, pos)) {
            ks_obj_t elem = set->table[pos];
            set->used--;
            size_t next = pos + 1 == set->alloc ? 0 : pos + 1;
            set->table[pos] = set->table[next] == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
            return elem;
        }
    }
    return KS_OBJ_NULL;
}
