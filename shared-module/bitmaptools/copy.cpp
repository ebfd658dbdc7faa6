// Copies into bitmaps: from another bitmap (overlap-safe), from an array, from a stream.
#include "shared-module/bitmaptools/bitmaptools.h"

#include "py/malloc.h"
#include "py/runtime.h"
#include "py/stream.h"

// Writes rectangles of pixels into a bitmap from three kinds of source. The entry points share one
// order: check that the target is writable, mark the area dirty, then write pixel by pixel, so an
// error raised midway in a stream leaves the finished pixels inside a marked area. The stream
// reader puts the element bytes in order first, then has pixel_of_row cut pixels out of the chunk.
static int16_t clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, const displayio_bitmap_t *src, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, bitmaptools_skip_t skip_source,
                                 bitmaptools_skip_t skip_dest) {
    bitmaptools_check_writable(dest);
    // The far corner is the target position plus the source size: x = 5, x1 = 2 and x2 = 10 end at
    // 13, cut to the width.
    displayio_area_t a = {x, y, clamp16(x + x2 - x1, 0, dest->width), clamp16(y + y2 - y1, 0, dest->height), nullptr};
    if (a.x1 < a.x2 && a.y1 < a.y2) displayio_bitmap_set_dirty_area(dest, &a);
    // Walk away from the overlap, so a copy within one bitmap reads each pixel before writing it.
    bool x_back = x1 < x, y_back = y1 < y;
    int32_t w = x2 - x1, h = y2 - y1;
    for (int32_t j = 0; j < h; j++) {
        // The target row is derived from the source row, so both directions pair the same pixels.
        // Moving rows 0 to 3 down by one starts with row 3; starting with row 0 would overwrite
        // row 1 before it was read.
        int32_t sy = y_back ? y2 - 1 - j : y1 + j, dy = y + (sy - y1);
        if (dy < 0 || dy >= dest->height) continue;
        for (int32_t i = 0; i < w; i++) {
            int32_t sx = x_back ? x2 - 1 - i : x1 + i, dx = x + (sx - x1);
            if (dx < 0 || dx >= dest->width) continue;
            uint32_t v = common_hal_displayio_bitmap_get_pixel(src, int16_t(sx), int16_t(sy));
            if (!skip_source.none && v == skip_source.value) continue;
            // This keeps target pixels that already hold the given value.
            if (!skip_dest.none && common_hal_displayio_bitmap_get_pixel(dest, int16_t(dx), int16_t(dy)) == skip_dest.value) {
                continue;
            }
            displayio_bitmap_write_pixel(dest, int16_t(dx), int16_t(dy), v);
        }
    }
}

void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *bm, const void *data, size_t element_size, int16_t x1,
                                      int16_t y1, int16_t x2, int16_t y2, bitmaptools_skip_t skip) {
    bitmaptools_check_writable(bm);
    displayio_area_t a = {x1, y1, x2, y2, nullptr};
    if (x1 < x2 && y1 < y2) displayio_bitmap_set_dirty_area(bm, &a);
    // The data is packed row after row without gaps, and i also advances past skipped pixels, so
    // data and position stay in step.
    size_t i = 0;
    for (int16_t y = y1; y < y2; y++) {
        for (int16_t x = x1; x < x2; x++, i++) {
            uint32_t v = element_size == 1   ? static_cast<const uint8_t *>(data)[i]
                         : element_size == 2 ? static_cast<const uint16_t *>(data)[i]
                                             : static_cast<const uint32_t *>(data)[i];
            if (!skip.none && v == skip.value) continue;
            // The skip test above sees the whole element, while the write keeps its low bits: in a
            // 4-bit bitmap 0x1F is stored as 15, yet a skip value of 15 does not match it. A shift
            // by 32 would be undefined, hence the separate case.
            displayio_bitmap_write_pixel(bm, x, y, v & (bm->bits_per_value >= 32 ? 0xFFFFFFFFu : (1u << bm->bits_per_value) - 1));
        }
    }
}

// With reverse, the leftmost pixel sits in the high bits of its byte; this matters below 8 bits
// only. At 4 bits 0x2B reads as 11, 2, or reversed as 2, 11. Pixels of 16 and 32 bits have their
// low byte first, 24-bit ones their high byte first.
static uint32_t pixel_of_row(const uint8_t *row, int32_t x, int bpp, bool reverse) {
    switch (bpp) {
    case 1:
        return (row[x >> 3] >> (reverse ? 7 - (x & 7) : x & 7)) & 1;
    case 2:
        return (row[x >> 2] >> (reverse ? 2 * (3 - (x & 3)) : 2 * (x & 3))) & 3;
    case 4: {
        bool high = (x & 1) != reverse;
        return high ? row[x >> 1] >> 4 : row[x >> 1] & 15;
    }
    case 8:
        return row[x];
    case 16:
        return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24:
        return uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    default:
        return uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
               uint32_t(row[4 * x + 3]) << 24;
    }
}

// Rows are read in chunks of a fixed stack buffer, so a wide bitmap costs neither a stack nor a
// heap buffer of its width. The chunk is a multiple of 12 bytes: whole elements of every size and
// whole 24-bit pixels, so each chunk starts at a pixel boundary.
void common_hal_bitmaptools_readinto(displayio_bitmap_t *bm, ks_obj_t file, int bits_per_pixel, int element_size,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows) {
    bitmaptools_check_writable(bm);
    displayio_area_t whole = {0, 0, int16_t(bm->width), int16_t(bm->height), nullptr};
    displayio_bitmap_set_dirty_area(bm, &whole);
    uint64_t bits = uint64_t(bm->width) * uint32_t(bits_per_pixel);
    // Stream rows are padded to whole elements: 10 one-bit pixels in 4-byte elements take 4 bytes.
    uint64_t elements = (bits + 8 * uint32_t(element_size) - 1) / (8 * uint32_t(element_size));
    const size_t row_bytes = size_t(elements * uint32_t(element_size));
    uint8_t chunk[384];
    static_assert(sizeof chunk % 12 == 0, "chunks hold whole elements and whole 24-bit pixels");
    uint32_t mask = bm->bits_per_value >= 32 ? 0xFFFFFFFFu : (1u << bm->bits_per_value) - 1;
    for (int32_t y = 0; y < bm->height; y++) {
        int16_t ty = int16_t(reverse_rows ? bm->height - 1 - y : y);
        for (size_t done = 0; done < row_bytes;) {
            size_t n = row_bytes - done < sizeof chunk ? row_bytes - done : sizeof chunk;
            int err = 0;
            size_t got = ks_stream_read_exactly(file, chunk, n, &err);
            if (err != 0) ks_raise_OSError(err);
            if (got != n) ks_raise_o(ks_obj_new_exception(&ks_type_EOFError));
            // The swap must come before pixels are cut out, since the position of a pixel's bits
            // depends on the byte order.
            if (swap_bytes_in_element && element_size > 1) {
                for (size_t i = 0; i + size_t(element_size) <= n; i += size_t(element_size)) {
                    for (int k = 0; k < element_size / 2; k++) {
                        uint8_t t = chunk[i + size_t(k)];
                        chunk[i + size_t(k)] = chunk[i + size_t(element_size - 1 - k)];
                        chunk[i + size_t(element_size - 1 - k)] = t;
                    }
                }
            }
            // At 24 bits the second chunk starts at pixel 384 * 8 / 24 = 128. The count may
            // include row padding, which the width test in the loop drops.
            int32_t x0 = int32_t(done * 8 / uint32_t(bits_per_pixel)), count = int32_t(n * 8 / uint32_t(bits_per_pixel));
            for (int32_t k = 0; k < count && x0 + k < bm->width; k++) {
                uint32_t v = pixel_of_row(chunk, k, bits_per_pixel, reverse_pixels_in_element);
                displayio_bitmap_write_pixel(bm, int16_t(x0 + k), ty, v & mask);
            }
            done += n;
        }
    }
}
