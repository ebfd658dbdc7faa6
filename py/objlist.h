// The list type.
#pragma once

#include "py/obj.h"

struct ks_obj_list_t {
    ks_obj_base_t base;
    size_t alloc;
    size_t len;
    ks_obj_t *items;
};

ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items);
void ks_obj_list_get(ks_obj_t self, size_t *len, ks_obj_t **items);
ks_obj_t ks_obj_list_append(ks_obj_t self, ks_obj_t item);
