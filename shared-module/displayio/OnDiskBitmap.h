// displayio.OnDiskBitmap: a Windows BMP file on the drive, read on every pixel access.
#pragma once

#include "py/obj.h"

struct displayio_ondiskbitmap_t {
    ks_obj_base_t base;
    uint16_t width, height;
    uint32_t data_offset;
    uint16_t stride;             // bytes a row
    uint32_t r_bitmask, g_bitmask, b_bitmask;
    ks_obj_t file;
    ks_obj_t pixel_shader;
    bool bitfield_compressed;
    bool top_down;               // a negative height in the file: rows run top to bottom
    uint8_t bits_per_pixel;
};

extern const ks_obj_type_t displayio_ondiskbitmap_type;

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, ks_obj_t file);
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y);
// The pixel of a tile grid's source when it is an OnDiskBitmap, else 0.
uint32_t displayio_ondiskbitmap_source_pixel(ks_obj_t source, int16_t x, int16_t y);
