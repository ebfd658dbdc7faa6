// bitmapfilter: in-place filters of 16-bit bitmaps holding byte-swapped RGB565 pixels, in
// integer fixed point. A non-zero mask pixel leaves its image pixel as it was.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

struct bitmapfilter_lookup_table_t {
    uint8_t r[32], g[64], b[32];
};

// Convolution with an odd square kernel of `n` weights; m and b are mul and add in 16.16.
void common_hal_bitmapfilter_morph(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const int32_t *weights,
                                   int n, int32_t m, int32_t b, bool threshold, int32_t offset, bool invert);
// The channel mixer: w0..w11 already in their fixed-point forms.
void common_hal_bitmapfilter_mix(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const int32_t weights[12]);
void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, int32_t threshold);
void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bm, const displayio_bitmap_t *mask,
                                    const bitmapfilter_lookup_table_t *table);
void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const uint16_t table[256]);
void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, const displayio_bitmap_t *src1, const displayio_bitmap_t *src2,
                                   const displayio_bitmap_t *mask, const uint8_t table[4096]);
