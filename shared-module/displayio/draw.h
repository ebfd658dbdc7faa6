// The draw protocol: how a group places, refreshes and renders a layer that is neither a
// tile grid nor a group (the vector shapes). A type offers it through its protocol slot.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

struct displayio_draw_protocol_impl_t {
    bool (*draw_fill_area)(void *self, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
                           uint32_t *mask, uint32_t *buffer);
    bool (*draw_get_dirty_area)(void *self, displayio_area_t *out_area);
    void (*draw_update_transform)(void *self, const displayio_buffer_transform_t *transform);
    void (*draw_finish_refresh)(void *self);
    displayio_area_t *(*draw_get_refresh_areas)(void *self, displayio_area_t *tail);
    void (*draw_set_dirty)(void *self);
    bool (*draw_set_in_group)(void *self, bool in_group);
};

struct vectorio_draw_protocol_t {
    uint16_t name;  // KS_QSTR_protocol_draw
    void *(*draw_get_protocol_self)(ks_obj_t obj);
    const displayio_draw_protocol_impl_t *draw_protocol_impl;
};

// The protocol of `obj` when it offers one, else null.
const vectorio_draw_protocol_t *displayio_draw_protocol(ks_obj_t obj);
