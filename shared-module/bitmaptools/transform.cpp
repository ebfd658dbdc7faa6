// Rotation and scaling, alpha blending and error-diffusion dithering.
#include <math.h>

#include "shared-module/bitmaptools/bitmaptools.h"

#include "py/malloc.h"
#include "py/runtime.h"
#include "shared-module/displayio/colorspace.h"

// Redraws bitmaps pixel by pixel: one routine turns and scales a source into a destination, one
// mixes two sources under an optional mask, and one reduces an image to black and white. They read
// through get_pixel, which gives 0 outside a bitmap, and store through write_pixel, which neither
// refuses a read-only bitmap nor records a change. So each routine has the destination checked
// first and marks the touched rectangle dirty itself. Factors and error weights are integers in
// 256ths.
static int16_t clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// Walks the destination and maps each pixel back into the source, so an enlarged image has no
// holes. Pixels that map outside source_clip, or whose value equals skip.value, keep what they
// held. The steps are divided by scale, so it must not be zero.
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int16_t ox, int16_t oy, bitmaptools_clip_t dest_clip,
                                     const displayio_bitmap_t *src, int16_t px, int16_t py,
                                     bitmaptools_clip_t source_clip, ks_float_t angle, ks_float_t scale,
                                     bitmaptools_skip_t skip) {
    bitmaptools_check_writable(dest);
    ks_float_t s = sinf(angle), c = cosf(angle);
    // The source rectangle's corners, turned and scaled about the pivot, bound the rows visited.
    ks_float_t min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
    const int16_t corner_x[4] = {source_clip.x0, source_clip.x1, source_clip.x0, source_clip.x1};
    const int16_t corner_y[4] = {source_clip.y0, source_clip.y0, source_clip.y1, source_clip.y1};
    for (int i = 0; i < 4; i++) {
        ks_float_t dx = ks_float_t(corner_x[i] - px) * scale, dy = ks_float_t(corner_y[i] - py) * scale;
        ks_float_t tx = ox + dx * c - dy * s, ty = oy + dx * s + dy * c;
        min_x = tx < min_x ? tx : min_x, max_x = tx > max_x ? tx : max_x;
        min_y = ty < min_y ? ty : min_y, max_y = ty > max_y ? ty : max_y;
    }
    // An image wholly outside the clip still leaves an edge row or column to visit here; the
    // source test in the inner loop rejects its pixels.
    int32_t x0 = clamp16(int32_t(min_x), dest_clip.x0, dest_clip.x1 - 1);
    int32_t x1 = clamp16(int32_t(max_x), dest_clip.x0, dest_clip.x1 - 1);
    int32_t y0 = clamp16(int32_t(min_y), dest_clip.y0, dest_clip.y1 - 1);
    int32_t y1 = clamp16(int32_t(max_y), dest_clip.y0, dest_clip.y1 - 1);
    // With an empty clip the clamped bounds lie outside it, so leave before anything is marked or
    // written.
    if (dest_clip.x1 <= dest_clip.x0 || dest_clip.y1 <= dest_clip.y0) return;
    // Areas exclude their right and bottom edges, while x1 and y1 are the last pixels visited,
    // hence the + 1.
    displayio_area_t a = {int16_t(x0), int16_t(y0), int16_t(x1 + 1), int16_t(y1 + 1), nullptr};
    displayio_bitmap_set_dirty_area(dest, &a);
    // Source steps for one destination column and one row, from the inverse rotation. At angle 0
    // and scale 2, du_col is 0.5 and dv_col is 0, so each source pixel covers two columns.
    ks_float_t du_col = c / scale, dv_col = -s / scale, du_row = s / scale, dv_row = c / scale;
    // Source position of the first visited pixel; from here the loops only add steps, with no
    // multiplication per pixel.
    ks_float_t u_row = px + (ks_float_t(x0 - ox) * c + ks_float_t(y0 - oy) * s) / scale;
    ks_float_t v_row = py + (-ks_float_t(x0 - ox) * s + ks_float_t(y0 - oy) * c) / scale;
    for (int32_t y = y0; y <= y1; y++, u_row += du_row, v_row += dv_row) {
        ks_float_t u = u_row, v = v_row;
        for (int32_t x = x0; x <= x1; x++, u += du_col, v += dv_col) {
            // Compare before converting to integers: the conversion cuts toward zero, so u = -0.5
            // would otherwise pass as column 0.
            if (u >= source_clip.x0 && v >= source_clip.y0 && u < source_clip.x1 && v < source_clip.y1) {
                uint32_t value = common_hal_displayio_bitmap_get_pixel(src, int16_t(u), int16_t(v));
                if (skip.none || value != skip.value) displayio_bitmap_write_pixel(dest, int16_t(x), int16_t(y), value);
            }
        }
    }
}

// One 8-bit channel of two sources with factors f1, f2 in 256ths.
static int32_t blend_channel(int32_t s1, int32_t s2, int32_t f1, int32_t f2, bitmaptools_blendmode_t mode) {
    int32_t p1 = s1 * f1, p2 = s2 * f2;
    int32_t blend = mode == BITMAPTOOLS_BLENDMODE_SCREEN ? p2 + p1 - p1 * p2 / 65536 : p2 + (256 - f2) * p1 / 256;
    // Combined opacity of both sources; dividing by it undoes their weighting. In the non-screen
    // mode with s1 = 200, s2 = 100, f1 = 256 and f2 = 128, blend is 12800 + 25600 = 38400, the
    // denominator is 256 and the result is 150.
    int32_t denominator = f1 + f2 - f1 * f2 / 256;
    // Both factors may be 0, which would divide by zero; the channel is then 0.
    int32_t r = denominator > 0 ? blend / denominator : 0;
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

static uint16_t swap16(uint32_t v) { return uint16_t((v & 0xFF) << 8 | (v >> 8 & 0xFF)); }

// Blends over the whole of dest, reading both sources and the mask at the same coordinates. A
// pixel skipped in both sources leaves dest alone; one skipped in a single source takes the other
// scaled by its factor.
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, const displayio_bitmap_t *src1,
                                       const displayio_bitmap_t *src2, int colorspace, ks_float_t factor1,
                                       ks_float_t factor2, bitmaptools_blendmode_t mode, bitmaptools_skip_t skip1,
                                       bitmaptools_skip_t skip2, const displayio_bitmap_t *mask) {
    bitmaptools_check_writable(dest);
    displayio_area_t whole = {0, 0, int16_t(dest->width), int16_t(dest->height), nullptr};
    displayio_bitmap_set_dirty_area(dest, &whole);
    const int32_t f1 = int32_t(factor1 * 256), f2_all = int32_t(factor2 * 256);
    const bool l8 = colorspace == DISPLAYIO_COLORSPACE_L8;
    const bool swapped = colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    for (int16_t y = 0; y < dest->height; y++) {
        for (int16_t x = 0; x < dest->width; x++) {
            uint32_t a = common_hal_displayio_bitmap_get_pixel(src1, x, y), b = common_hal_displayio_bitmap_get_pixel(src2, x, y);
            bool use1 = skip1.none || a != skip1.value, use2 = skip2.none || b != skip2.value;
            int32_t f2 = f2_all;
            if (mask != nullptr) {
                int32_t m = int32_t(common_hal_displayio_bitmap_get_pixel(mask, x, y));
                // The mask scales the second factor with rounding: 255 keeps 256 as 256, and 128
                // turns 256 into 129.
                f2 = (f2 * m + 127) / 255;
                // A zero mask counts as a skipped second source, so the first is merely scaled by
                // f1, and if it is skipped too the destination stays.
                if (m == 0) use2 = false;
            }
            if (!use1 && !use2) continue;
            if (l8) {
                int32_t r = use1 && use2 ? blend_channel(int32_t(a), int32_t(b), f1, f2, mode)
                            : use1       ? int32_t(a) * f1 / 256
                                         : int32_t(b) * f2 / 256;
                displayio_bitmap_write_pixel(dest, x, y, uint32_t(r < 0 ? 0 : r > 255 ? 255 : r));
                continue;
            }
            if (swapped) a = swap16(a), b = swap16(b);
            // Widen 5-6-5 fields to the top of 8 bits, so 0xFFFF gives 0xF8, 0xFC, 0xF8. Red and
            // blue get equal treatment, so BGR needs no case of its own.
            int32_t fa[3] = {int32_t((a >> 8) & 0xF8), int32_t((a >> 3) & 0xFC), int32_t((a & 0x1F) << 3)};
            int32_t fb[3] = {int32_t((b >> 8) & 0xF8), int32_t((b >> 3) & 0xFC), int32_t((b & 0x1F) << 3)};
            int32_t out[3];
            for (int k = 0; k < 3; k++) {
                out[k] = use1 && use2 ? blend_channel(fa[k], fb[k], f1, f2, mode) : use1 ? fa[k] * f1 / 256 : fb[k] * f2 / 256;
            }
            // Each mask drops the low bits that the 5 or 6 bit field has no room for.
            uint32_t p = uint32_t((out[0] << 8) & 0xF800) | uint32_t((out[1] << 3) & 0x7E0) | uint32_t((out[2] >> 3) & 0x1F);
            displayio_bitmap_write_pixel(dest, x, y, swapped ? swap16(p) : p);
        }
    }
}

// How one algorithm spreads its error: count terms in use, mx spare cells at each end of a row so
// that dx may step past the edge, and dl, the weight carried to the next pixel in the scan
// direction.
struct dither_info {
    uint8_t count, mx, dl;
    struct term {
        int8_t dx, dy;
        uint8_t weight;
    } terms[4];
};

// Indexed directly by the algorithm argument, so the order must match its values. The
// Floyd-Steinberg weights, 112 + 48 + 80 + 16, add up to 256 and pass on the error apart from
// rounding.
static constexpr dither_info DITHER[2] = {
    {4, 2, 32, {{2, 0, 32}, {-1, 1, 32}, {0, 1, 32}, {0, 2, 32}}},  // Atkinson
    {3, 1, 112, {{-1, 1, 48}, {0, 1, 80}, {1, 1, 16}, {0, 0, 0}}},  // Floyd-Steinberg
};

static void luminance_row(const displayio_bitmap_t *src, int colorspace, int16_t y, int16_t *out) {
    for (int16_t x = 0; x < src->width; x++) {
        uint32_t p = common_hal_displayio_bitmap_get_pixel(src, x, y);
        if (colorspace == DISPLAYIO_COLORSPACE_L8) {
            out[x] = int16_t(p & 0xFF);
            continue;
        }
        if (colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
            p = swap16(p);
        }
        int32_t top = int32_t((p >> 8) & 0xF8), g = int32_t((p >> 3) & 0xFC), bottom = int32_t((p << 3) & 0xFF);
        bool bgr = colorspace == DISPLAYIO_COLORSPACE_BGR565 || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
        int32_t r = bgr ? bottom : top, b = bgr ? top : bottom;
        // The weights add up to 261 rather than 256 because the widened channels stop at 248 and
        // 252: white gives 65344 >> 8 = 255.
        out[x] = int16_t((r * 78 + g * 154 + b * 29) >> 8);
    }
}

// Three rows of luminance and error on the collected heap (the width decides their size).
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, const displayio_bitmap_t *src, int colorspace,
                                   bitmaptools_dither_t algorithm) {
    bitmaptools_check_writable(dest);
    const dither_info &info = DITHER[algorithm];
    const int32_t width = src->width, stride = width + 2 * info.mx;
    int16_t *store = static_cast<int16_t *>(m_malloc_helper(m_array_bytes(size_t(stride) * 3, 2), M_MALLOC_RAISE_ERROR));
    int16_t *rows[3] = {store, store + stride, store + 2 * stride};
    for (int k = 0; k < 3; k++) {
        if (k < src->height) luminance_row(src, colorspace, int16_t(k), rows[k] + info.mx);
    }
    int32_t err = 0;
    for (int32_t y = 0; y < src->height; y++) {
        // Odd rows run right to left with dx mirrored. err is not reset between rows, so the last
        // pixel's share goes to the pixel directly below it.
        bool forward = (y & 1) == 0;
        int16_t *row = rows[0] + info.mx;
        for (int32_t i = 0; i < width; i++) {
            int32_t x = forward ? i : width - 1 - i;
            int32_t v = err + row[x];
            bool on = v > 127;
            // The error is what the chosen black (0) or white (255) got wrong. For v = 100 it is
            // 100, and Floyd-Steinberg passes 43 ahead and 18, 31 and 6 to the row below.
            int32_t e = v < 128 ? v : v - 255;
            for (int t = 0; t < info.count; t++) {
                const auto &term = info.terms[t];
                int32_t tx = forward ? x + term.dx : x - term.dx;
                int16_t *target = rows[term.dy] + info.mx + tx;
                *target = int16_t(*target + e * term.weight / 256);
            }
            err = e * info.dl / 256;
            displayio_bitmap_write_pixel(dest, int16_t(x), int16_t(y), dest->bits_per_value == 16 ? (on ? 0xFFFF : 0) : on);
        }
        // Rotate the rows so that rows[0] is always the current one; the finished row becomes the
        // one two below it.
        int16_t *done = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = done;
        // Clear the old errors, margins included, before the next source row is loaded between the
        // margins.
        for (int32_t i = 0; i < stride; i++) done[i] = 0;
        if (y + 3 < src->height) luminance_row(src, colorspace, int16_t(y + 3), done + info.mx);
    }
    m_free(store);
    displayio_area_t whole = {0, 0, int16_t(dest->width), int16_t(dest->height), nullptr};
    displayio_bitmap_set_dirty_area(dest, &whole);
}
