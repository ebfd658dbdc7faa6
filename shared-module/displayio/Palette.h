// displayio.Palette: indices to colours, each entry caching its conversion for the last
// colour space it was drawn in; and displayio.ColorConverter, colour values between encodings.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

// Declares the colour step between a source pixel and a display pixel: a palette looks an index up
// in its entries, a converter works from the colour value, and displayio_shade stands in front of
// both. Tile grids shade the pixels they draw through it, ask displayio_shader_needs_refresh while
// gathering areas to redraw, and call displayio_shader_finish_refresh once the frame is done. A
// change flag left set therefore forces another full redraw of the grids that use the shader.
struct _displayio_color_t {
    uint32_t rgb888;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_color;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
};

struct displayio_palette_t {
    ks_obj_base_t base;
    _displayio_color_t *colors;
    uint32_t color_count;
    bool needs_refresh;
    bool dither;
};

// One above 0xFFFFFF, the largest 24-bit colour, so no RGB888 value can equal it and a comparison
// with it never matches one.
constexpr uint32_t NO_TRANSPARENT_COLOR = 0x1000000;

struct displayio_colorconverter_t {
    ks_obj_base_t base;
    bool dither;
    uint8_t input_colorspace;
    _displayio_colorspace_t output_colorspace;
    uint32_t transparent_color;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
};

extern const ks_obj_type_t displayio_palette_type;
extern const ks_obj_type_t displayio_colorconverter_type;

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither);
void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color);
void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index, bool transparent);
bool displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
// Reading leaves the flag set, so several grids that share one palette can each see the same
// change before a finish call clears it.
inline bool displayio_palette_needs_refresh(const displayio_palette_t *self) { return self->needs_refresh; }
inline void displayio_palette_finish_refresh(displayio_palette_t *self) { self->needs_refresh = false; }

void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither, uint8_t input_colorspace);
uint32_t displayio_colorconverter_convert_pixel(uint8_t colorspace, uint32_t pixel);
void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color);

// The shader step of a layer: a palette or a converter, or the value itself for none.
void displayio_shade(ks_obj_t shader, const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input,
                     displayio_output_pixel_t *output);
bool displayio_shader_needs_refresh(ks_obj_t shader);
void displayio_shader_finish_refresh(ks_obj_t shader);
