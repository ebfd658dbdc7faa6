// bitmaptools: drawing, filling and copying on displayio bitmaps, natively. Every operation
// writes through displayio_bitmap_write_pixel (positions outside are ignored) and marks what
// it changed dirty; the bindings check every argument before the first pixel is written.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

struct bitmaptools_skip_t {
    bool none;
    uint32_t value;
};

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *bm, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value);
void common_hal_bitmaptools_draw_line(displayio_bitmap_t *bm, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value);
// Points read as signed integers of `element_size` bytes from xs and ys; no points draw nothing.
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *bm, const void *xs, const void *ys, size_t count,
                                         size_t element_size, uint32_t value, bool close);
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *bm, int16_t x, int16_t y, int16_t radius, uint32_t value);
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *bm, int16_t x, int16_t y, uint32_t fill, uint32_t replaced);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t *bm, uint32_t old_color, uint32_t new_color);
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, const displayio_bitmap_t *src, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, bitmaptools_skip_t skip_source,
                                 bitmaptools_skip_t skip_dest);
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *bm, const void *data, size_t element_size, int16_t x1,
                                      int16_t y1, int16_t x2, int16_t y2, bitmaptools_skip_t skip);
void common_hal_bitmaptools_readinto(displayio_bitmap_t *bm, ks_obj_t file, int bits_per_pixel, int element_size,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows);
// Throws RuntimeError "Read-only" for a read-only bitmap.
void bitmaptools_check_writable(const displayio_bitmap_t *bm);

struct bitmaptools_clip_t {
    int16_t x0, y0, x1, y1;  // ordered, inside the bitmap
};

void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int16_t ox, int16_t oy, bitmaptools_clip_t dest_clip,
                                     const displayio_bitmap_t *src, int16_t px, int16_t py,
                                     bitmaptools_clip_t source_clip, ks_float_t angle, ks_float_t scale,
                                     bitmaptools_skip_t skip);

enum bitmaptools_blendmode_t : uint8_t { BITMAPTOOLS_BLENDMODE_NORMAL, BITMAPTOOLS_BLENDMODE_SCREEN };
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, const displayio_bitmap_t *src1,
                                       const displayio_bitmap_t *src2, int colorspace, ks_float_t factor1,
                                       ks_float_t factor2, bitmaptools_blendmode_t mode, bitmaptools_skip_t skip1,
                                       bitmaptools_skip_t skip2, const displayio_bitmap_t *mask);

enum bitmaptools_dither_t : uint8_t { BITMAPTOOLS_DITHER_ATKINSON, BITMAPTOOLS_DITHER_FLOYD_STENBERG };
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, const displayio_bitmap_t *src, int colorspace,
                                   bitmaptools_dither_t algorithm);
