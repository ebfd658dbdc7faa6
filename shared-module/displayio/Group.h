// displayio.Group: layers in drawing order (later ones on top) under one transform.
#pragma once

#include "py/obj.h"
#include "py/objlist.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

struct displayio_group_t {
    ks_obj_base_t base;
    ks_obj_list_t *members;
    displayio_buffer_transform_t absolute_transform;
    displayio_area_t dirty_area;
    int16_t x, y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
};

extern const ks_obj_type_t displayio_group_type;

// The accumulated scale stays below 128, so that dx and dy fit their 8 bits.
constexpr uint32_t DISPLAYIO_MAX_SCALE = 127;

void displayio_group_construct(displayio_group_t *self, ks_obj_list_t *members, uint32_t scale, int16_t x, int16_t y);
void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale);
void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x);
void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y);
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden);
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ks_obj_t layer);
ks_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index);
void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ks_obj_t layer);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent);
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail);
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_group_finish_refresh(displayio_group_t *self);
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);
