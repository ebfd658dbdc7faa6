// The hidden layer object behind every vector shape: position, shader and dirty areas, and
// the draw protocol through which groups place, refresh and render it. Shapes move with their
// group's position, mirroring and rotation but keep their size under a group's scale.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/draw.h"

typedef void (*vectorio_get_area_fun)(ks_obj_t shape, displayio_area_t *out);
typedef uint32_t (*vectorio_get_pixel_fun)(ks_obj_t shape, int16_t x, int16_t y);

struct vectorio_ishape_t {
    ks_obj_t shape;
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;
};

struct vectorio_vector_shape_t {
    ks_obj_base_t base;
    vectorio_ishape_t ishape;
    ks_obj_t pixel_shader;
    int16_t x, y;
    const displayio_buffer_transform_t *absolute_transform;
    displayio_area_t ephemeral_dirty_area;
    displayio_area_t current_area;
    bool current_area_dirty;
    bool hidden;
    bool in_group;
};

// What a shape calls when its geometry changes.
struct vectorio_event_t {
    ks_obj_t obj;
    void (*event)(void *obj);
};

extern const ks_obj_type_t vectorio_vector_shape_type;
extern const displayio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

// Builds the layer object of `shape`, registering it with the shape's `on_dirty`.
vectorio_vector_shape_t *vectorio_vector_shape_make_new(ks_obj_t shape, vectorio_event_t *on_dirty,
                                                        ks_obj_t pixel_shader, ks_int_t x, ks_int_t y);
void common_hal_vectorio_vector_shape_set_dirty(void *self);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, ks_int_t x);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, ks_int_t y);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ks_obj_t shader);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y);
void vectorio_check_shader(ks_obj_t shader);
