// The shapes: geometry, a colour index (stored plus one, so 0 means outside) and the layer
// object they own. Each type lists its bounding box and inside test for VectorShape.
#pragma once

#include "shared-module/vectorio/VectorShape.h"

struct vectorio_circle_t {
    ks_obj_base_t base;
    uint16_t radius;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
};

struct vectorio_rectangle_t {
    ks_obj_base_t base;
    uint16_t width, height;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
};

struct vectorio_polygon_t {
    ks_obj_base_t base;
    int16_t *points_list;   // x, y pairs
    uint16_t len;           // 16-bit values: twice the points
    uint16_t color_index;
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
};

extern const ks_obj_type_t vectorio_circle_type, vectorio_rectangle_type, vectorio_polygon_type;

// Fills the box and inside-test functions for a shape of one of the three types.
void vectorio_shape_functions(ks_obj_t shape, vectorio_ishape_t *ishape);
void vectorio_fire_dirty(vectorio_event_t *on_dirty);

uint32_t common_hal_vectorio_circle_get_pixel(ks_obj_t self, int16_t x, int16_t y);
uint32_t common_hal_vectorio_rectangle_get_pixel(ks_obj_t self, int16_t x, int16_t y);
uint32_t common_hal_vectorio_polygon_get_pixel(ks_obj_t self, int16_t x, int16_t y);
// Parses a list of (x, y) tuples into the polygon; a failure leaves it without points.
void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ks_obj_t points);
