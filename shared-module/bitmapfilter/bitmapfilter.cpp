// The filters. Pixels are RGB565 stored byte-swapped: red in bits 3-7, green split between
// bits 0-2 (its top) and 13-15, blue in bits 8-12.
#include "shared-module/bitmapfilter/bitmapfilter.h"

#include "py/runtime.h"
#include "py/seam.h"

namespace {

// Filters 16-bit bitmaps: a stored pixel is unpacked into integer channels, worked on, and packed
// again. The point filters hand a function to each_pixel, which tests the mask and marks the
// bitmap dirty. The convolution reads neighbours, so it holds finished rows in a shared scratch
// ring until their originals are no longer needed. Blending reads two sources and so runs its own
// loop.
struct rgb {
    int32_t r, g, b;
};

// The shift by 13 has no mask, so a must fit in 16 bits. Stored 0x00F8 gives r = 31, and 0xE007
// gives g = (7 << 3) | 7 = 63.
rgb unpack(uint32_t a) { return {int32_t((a >> 3) & 0x1F), int32_t(((a & 7) << 3) | (a >> 13)), int32_t((a >> 8) & 0x1F)}; }

// Channels are masked, not saturated: r = 32 wraps to 0, so computed sums go through clamp first.
uint16_t pack(int32_t r, int32_t g, int32_t b) {
    return uint16_t(((r & 0x1F) << 3) | ((g >> 3) & 7) | ((g & 7) << 13) | ((b & 0x1F) << 8));
}

int32_t clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Repeating the top bits widens the channels to 8 bits, so 31 and 63 both become 255. The weights
// add up to 128, which keeps the result in 0..255, the index range false_color needs.
int32_t luma(rgb c) {
    int32_t r8 = c.r << 3 | c.r >> 2, g8 = c.g << 2 | c.g >> 4, b8 = c.b << 3 | c.b >> 2;
    return (r8 * 38 + g8 * 75 + b8 * 15) >> 7;
}

uint16_t *row16(const displayio_bitmap_t *bm, int y) { return reinterpret_cast<uint16_t *>(bm->data + uint32_t(y) * bm->stride); }

bool masked(const displayio_bitmap_t *mask, int x, int y) {
    return mask != nullptr && common_hal_displayio_bitmap_get_pixel(mask, int16_t(x), int16_t(y)) != 0;
}

void mark_all(displayio_bitmap_t *bm) {
    displayio_area_t whole = {0, 0, int16_t(bm->width), int16_t(bm->height), nullptr};
    displayio_bitmap_set_dirty_area(bm, &whole);
}

// Applies `f` to every unmasked pixel.
template <typename F>
void each_pixel(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, F f) {
    for (int y = 0; y < bm->height; y++) {
        uint16_t *row = row16(bm, y);
        for (int x = 0; x < bm->width; x++) {
            if (!masked(mask, x, y)) row[x] = f(row[x]);
        }
    }
    mark_all(bm);
}

// The convolution's ring of output rows, kept between calls so repeated filtering does not allocate.
uint16_t *scratch;
size_t scratch_size;

uint16_t *scratch_rows(size_t bytes) {
    // The old block is freed before the larger one is requested, so its contents are lost. A
    // failure leaves size 0, and the next call tries again.
    if (bytes > scratch_size) {
        if (scratch != nullptr) port_free(scratch);
        scratch = static_cast<uint16_t *>(port_malloc(bytes, false));
        scratch_size = scratch ? bytes : 0;
        if (scratch == nullptr) ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
    }
    return scratch;
}

}  // namespace

void common_hal_bitmapfilter_morph(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const int32_t *weights,
                                   int n, int32_t m, int32_t b, bool threshold, int32_t offset, bool invert) {
    // The side is the smallest k with k * k >= n: 9 weights give k = 3, ksize = 1 and a ring of 2
    // rows.
    int k = 1;
    while (k * k < n) k++;
    const int ksize = k / 2, w = bm->width, h = bm->height;
    const int ring = ksize + 1;
    // ksize + 1 rows of ceil(width / 2) words.
    uint16_t *out = scratch_rows(size_t(ring) * size_t((w + 1) / 2) * 4);
    const int stride = (w + 1) / 2 * 2;
    auto write_back = [&](int y) {
        uint16_t *dst = row16(bm, y);
        const uint16_t *src = out + (y % ring) * stride;
        for (int x = 0; x < w; x++) dst[x] = src[x];
    };
    for (int y = 0; y < h; y++) {
        uint16_t *dst = out + (y % ring) * stride;
        for (int x = 0; x < w; x++) {
            uint16_t original = row16(bm, y)[x];
            if (masked(mask, x, y)) {
                // Masked pixels go into the ring too, because write_back copies whole rows without
                // a mask test.
                dst[x] = original;
                continue;
            }
            int32_t sr = 0, sg = 0, sb = 0;
            const int32_t *weight = weights;
            for (int j = -ksize; j <= ksize; j++) {
                // Positions beyond an edge repeat the edge pixel, so the weight pointer still
                // passes over the full kernel.
                int yy = y + j < 0 ? 0 : y + j >= h ? h - 1 : y + j;
                const uint16_t *src = row16(bm, yy);
                for (int i = -ksize; i <= ksize; i++, weight++) {
                    int xx = x + i < 0 ? 0 : x + i >= w ? w - 1 : x + i;
                    rgb c = unpack(src[xx]);
                    sr += *weight * c.r, sg += *weight * c.g, sb += *weight * c.b;
                }
            }
            int32_t r = clamp(int32_t((int64_t(b) + int64_t(m) * sr) >> 16), 31);
            // Green has twice the range, so b counts twice: m = 65536 with b = 65536 adds 1 to red
            // and blue but 2 to green.
            int32_t g = clamp(int32_t((2 * int64_t(b) + int64_t(m) * sg) >> 16), 63);
            int32_t bl = clamp(int32_t((int64_t(b) + int64_t(m) * sb) >> 16), 31);
            uint16_t p = pack(r, g, bl);
            if (threshold) {
                // A filtered luma of 100, offset 10 and original luma 95 give 90 < 95, so white;
                // invert makes that black.
                bool below = luma(unpack(p)) - offset < luma(unpack(original));
                p = below != invert ? 0xFFFF : 0;
            }
            dst[x] = p;
        }
        if (y >= ksize) write_back(y - ksize);  // no later row reads row y - ksize any more
    }
    for (int y = h - ksize < 0 ? 0 : h - ksize; y < h; y++) write_back(y);
    mark_all(bm);
}

void common_hal_bitmapfilter_mix(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const int32_t wt[12]) {
    each_pixel(bm, mask, [wt](uint16_t a) {
        rgb c = unpack(a);
        // Each output channel takes three factors and an offset in steps of 1/65536. Copying red
        // into the wider green needs a factor near 2: wt[4] = 131072 turns 31 into 62.
        int32_t r = int32_t((int64_t(wt[0]) * c.r + int64_t(wt[1]) * c.g + int64_t(wt[2]) * c.b + wt[3]) >> 16);
        int32_t g = int32_t((int64_t(wt[4]) * c.r + int64_t(wt[5]) * c.g + int64_t(wt[6]) * c.b + wt[7]) >> 16);
        int32_t b = int32_t((int64_t(wt[8]) * c.r + int64_t(wt[9]) * c.g + int64_t(wt[10]) * c.b + wt[11]) >> 16);
        return pack(clamp(r, 31), clamp(g, 63), clamp(b, 31));
    });
}

void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, int32_t t) {
    each_pixel(bm, mask, [t](uint16_t a) {
        rgb c = unpack(a);
        int32_t y = luma(c);
        if (y <= t) return a;
        int32_t r8 = c.r << 3 | c.r >> 2, g8 = c.g << 2 | c.g >> 4, b8 = c.b << 3 | c.b >> 2;
        // Brightness above t is mirrored about it: with t = 100, 150 becomes 50, and 220 becomes
        // -20, clamped to 0.
        int32_t y2 = clamp(2 * t - y, 255);
        // The colour differences are carried over to the new brightness; for a grey the factors
        // cancel and both are 0.
        int32_t u = (64 * b8 - 43 * g8 - 21 * r8) >> 7, v = (64 * r8 - 54 * g8 - 10 * b8) >> 7;
        int32_t r = clamp(y2 + ((v * 91881) >> 16), 255);
        int32_t g = clamp(y2 - ((u * 22554 + v * 46802) >> 16), 255);
        int32_t b = clamp(y2 + ((u * 116130) >> 16), 255);
        return pack(r >> 3, g >> 2, b >> 3);
    });
}

void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bm, const displayio_bitmap_t *mask,
                                    const bitmapfilter_lookup_table_t *table) {
    each_pixel(bm, mask, [table](uint16_t a) {
        rgb c = unpack(a);
        return pack(table->r[c.r], table->g[c.g], table->b[c.b]);
    });
}

void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bm, const displayio_bitmap_t *mask, const uint16_t table[256]) {
    // Table entries are stored as they are, so they must already be byte-swapped.
    each_pixel(bm, mask, [table](uint16_t a) { return table[luma(unpack(a))]; });
}

void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, const displayio_bitmap_t *src1, const displayio_bitmap_t *src2,
                                   const displayio_bitmap_t *mask, const uint8_t table[4096]) {
    for (int y = 0; y < dest->height; y++) {
        const uint16_t *a = row16(src1, y), *b = row16(src2, y);
        uint16_t *d = row16(dest, y);
        for (int x = 0; x < dest->width; x++) {
            if (masked(mask, x, y)) {
                d[x] = a[x];
                continue;
            }
            rgb p = unpack(a[x]), q = unpack(b[x]);
            // Five-bit channels are widened so that one 64 by 64 table serves red, green and blue:
            // 31 becomes 63, 17 becomes 35, and the result is halved again. src1 picks the table
            // row, src2 the column.
            auto widen = [](int32_t v) { return v << 1 | (v & 1); };
            d[x] = pack(table[widen(p.r) * 64 + widen(q.r)] >> 1, table[p.g * 64 + q.g], table[widen(p.b) * 64 + widen(q.b)] >> 1);
        }
    }
    mark_all(dest);
}
