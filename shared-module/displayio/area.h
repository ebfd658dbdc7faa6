// Rectangles in display coordinates (x2 and y2 exclusive, linked into lists of areas to
// redraw) and the absolute transform a group hands to its layers.
#pragma once

#include <stdint.h>

struct displayio_area_t {
    int16_t x1, y1, x2, y2;
    displayio_area_t *next;
};

struct displayio_buffer_transform_t {
    int16_t x, y;
    int8_t dx, dy;       // display pixels per group unit: ± the accumulated scale
    uint8_t scale;       // kept below 128 so that dx and dy fit
    uint16_t width, height;
    bool mirror_x, mirror_y, transpose_xy;
};

extern const displayio_buffer_transform_t null_transform;

inline bool displayio_area_empty(const displayio_area_t *a) { return a->x1 == a->x2 || a->y1 == a->y2; }
inline int16_t displayio_area_width(const displayio_area_t *a) { return int16_t(a->x2 - a->x1); }
inline int16_t displayio_area_height(const displayio_area_t *a) { return int16_t(a->y2 - a->y1); }
inline uint32_t displayio_area_size(const displayio_area_t *a) {
    return uint32_t(displayio_area_width(a)) * uint32_t(displayio_area_height(a));
}
inline bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}
void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);
void displayio_area_shift(displayio_area_t *a, int16_t dx, int16_t dy);
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *out);
void displayio_area_canon(displayio_area_t *a);
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *out);
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *source,
                                     const displayio_area_t *whole, displayio_area_t *out);
