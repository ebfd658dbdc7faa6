// collections.deque: a bounded queue on a fixed ring of maxlen + 1 slots.
//
// The ring never grows or shrinks after construction, so every operation is constant
// time. Empty exactly when i_get == i_put; holds at most alloc - 1 items. Without the
// raise-on-overflow flag, an append to a full deque drops the item at the other end.
#pragma once

#include "py/obj.h"

struct ks_obj_deque_t {
    ks_obj_base_t base;
    size_t alloc;     // slots in the ring: maxlen + 1
    size_t i_get;     // slot of the oldest item
    size_t i_put;     // slot the next append fills
    ks_obj_t *items;  // alloc object words
    uint32_t flags;   // bit 0: raise IndexError "full" instead of dropping
};

extern const ks_obj_type_t ks_type_deque;

// The methods of the same names, for native callers; each returns None.
ks_obj_t ks_obj_deque_append(ks_obj_t self, ks_obj_t item);
ks_obj_t ks_obj_deque_appendleft(ks_obj_t self, ks_obj_t item);
ks_obj_t ks_obj_deque_extend(ks_obj_t self, ks_obj_t iterable);
