// displayio.Bitmap: a two-dimensional array of 1- to 32-bit values in 32-bit words, rows
// padded to whole words, values below 8 bits packed most significant first.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"

struct displayio_bitmap_t {
    ks_obj_base_t base;
    uint16_t width, height;
    uint32_t *data;             // null once deinitialised
    uint16_t stride;            // words a row
    uint8_t bits_per_value;
    uint8_t x_shift;            // log2 of values per byte below 8 bits
    uint32_t x_mask;            // values per byte - 1
    displayio_area_t dirty_area;
    uint16_t bitmask;
    bool read_only;
    bool data_alloc;
};

extern const ks_obj_type_t displayio_bitmap_type;

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value);
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only);
uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t *self, int16_t x, int16_t y);
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
inline bool common_hal_displayio_bitmap_deinited(const displayio_bitmap_t *self) { return self->data == nullptr; }
displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);
