// A display's pixel format, and the conversion of a 24-bit colour into it.
#pragma once

#include <stdint.h>

struct _displayio_colorspace_t {
    uint8_t depth;
    uint8_t bytes_per_cell;
    // Hues here use the 0..239 scale of compute_hue, not degrees.
    uint8_t tricolor_hue;
    uint8_t fourcolor_hue;
    // Right shift applied to the luma of a grayscale pixel: at depth 2 a shift of 6 keeps the top
    // two bits.
    uint8_t grayscale_bit;
    bool grayscale, tricolor, fourcolor, sixcolor, sevencolor;
    // With pixels_in_byte_share_row a byte below depth 8 holds horizontal neighbours, otherwise
    // vertical ones.
    bool pixels_in_byte_share_row, reverse_pixels_in_byte, reverse_bytes_in_word, dither;
};

// The conversion takes pixel as 0xRRGGBB and seeds its dither noise from tile_x and tile_y.
struct displayio_input_pixel_t {
    uint32_t pixel;
    uint16_t x, y, tile, tile_x, tile_y;
};

// When opaque comes back false from the conversion, pixel has not been written and must not be
// stored.
struct displayio_output_pixel_t {
    uint32_t pixel;
    bool opaque;
};

enum displayio_colorspace_kind_t : uint8_t {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
};

uint8_t displayio_colorconverter_compute_luma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t rgb888);
uint16_t displayio_colorconverter_compute_rgb565(uint32_t rgb888);
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output);
// Stores an opaque pixel into a render buffer of `area_width` pixels a row (all depths).
void displayio_store_pixel(const _displayio_colorspace_t *colorspace, void *buffer, int32_t offset,
                           int16_t area_width, uint32_t pixel);
