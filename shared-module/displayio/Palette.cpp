// Palettes, colour converters and the shader step shared by every layer.
#include "shared-module/displayio/Palette.h"

#include <string.h>

#include "py/malloc.h"

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither) {
    self->color_count = color_count;
    self->colors = static_cast<_displayio_color_t *>(m_malloc_without_collect(color_count * sizeof(_displayio_color_t)));
    memset(self->colors, 0, color_count * sizeof(_displayio_color_t));
    self->dither = dither;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color) {
    _displayio_color_t *c = &self->colors[index];
    if (c->rgb888 == color) return;
    c->rgb888 = color;
    c->cached_colorspace = nullptr;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index, bool transparent) {
    self->colors[index].transparent = transparent;
    self->needs_refresh = true;
}

bool displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *cs,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t index = input->pixel;
    if (index >= self->color_count || self->colors[index].transparent) {
        output->opaque = false;
        return false;
    }
    _displayio_color_t *c = &self->colors[index];
    if (!self->dither && c->cached_colorspace == cs && c->cached_colorspace_grayscale == cs->grayscale &&
        c->cached_colorspace_grayscale_bit == cs->grayscale_bit) {
        output->pixel = c->cached_color;
        output->opaque = true;
        return true;
    }
    displayio_input_pixel_t in = *input;
    in.pixel = c->rgb888;
    displayio_convert_color(cs, self->dither, &in, output);
    if (!self->dither) {
        c->cached_colorspace = cs;
        c->cached_color = output->pixel;
        c->cached_colorspace_grayscale = cs->grayscale;
        c->cached_colorspace_grayscale_bit = cs->grayscale_bit;
    }
    return true;
}

void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   uint8_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = input_colorspace;
    memset(&self->output_colorspace, 0, sizeof(self->output_colorspace));
    self->output_colorspace.depth = 16;
    self->transparent_color = NO_TRANSPARENT_COLOR;
    self->cached_colorspace = nullptr;
}

static uint32_t widen5(uint32_t c5) { return (c5 << 3) | (c5 >> 2); }

uint32_t displayio_colorconverter_convert_pixel(uint8_t colorspace, uint32_t pixel) {
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED: pixel = ((pixel & 0xFF) << 8) | ((pixel >> 8) & 0xFF); break;
        default: break;
    }
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
            return ((pixel >> 11) & 0x1F) << 19 | ((pixel >> 5) & 0x3F) << 10 | (pixel & 0x1F) << 3;
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            return (pixel & 0x1F) << 19 | ((pixel >> 5) & 0x3F) << 10 | ((pixel >> 11) & 0x1F) << 3;
        case DISPLAYIO_COLORSPACE_RGB555:
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
            return widen5((pixel >> 10) & 0x1F) << 16 | widen5((pixel >> 5) & 0x1F) << 8 | widen5(pixel & 0x1F);
        case DISPLAYIO_COLORSPACE_BGR555:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED:
            return widen5(pixel & 0x1F) << 16 | widen5((pixel >> 5) & 0x1F) << 8 | widen5((pixel >> 10) & 0x1F);
        case DISPLAYIO_COLORSPACE_L8: return (pixel & 0xFF) * 0x010101u;
        default: return pixel;
    }
}

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *cs,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t raw = input->pixel;
    if (raw == self->transparent_color) {
        output->opaque = false;
        return;
    }
    if (!self->dither && self->cached_colorspace == cs && self->cached_input_pixel == raw) {
        output->pixel = self->cached_output_color;
        output->opaque = true;
        return;
    }
    displayio_input_pixel_t in = *input;
    in.pixel = displayio_colorconverter_convert_pixel(self->input_colorspace, raw);
    displayio_convert_color(cs, self->dither, &in, output);
    if (!self->dither) {
        self->cached_colorspace = cs;
        self->cached_input_pixel = raw;
        self->cached_output_color = output->pixel;
    }
}

uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color) {
    displayio_input_pixel_t in = {color, 0, 0, 0, 0, 0};
    displayio_output_pixel_t out = {0, true};
    displayio_colorconverter_convert(self, &self->output_colorspace, &in, &out);
    return out.opaque ? out.pixel : 0;
}

void displayio_shade(ks_obj_t shader, const _displayio_colorspace_t *cs, const displayio_input_pixel_t *input,
                     displayio_output_pixel_t *output) {
    if (ks_obj_is_exact_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(KS_OBJ_TO_PTR<displayio_palette_t>(shader), cs, input, output);
    } else if (ks_obj_is_exact_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(KS_OBJ_TO_PTR<displayio_colorconverter_t>(shader), cs, input, output);
    } else {
        output->pixel = input->pixel;
        output->opaque = true;
    }
}

bool displayio_shader_needs_refresh(ks_obj_t shader) {
    return ks_obj_is_exact_type(shader, &displayio_palette_type) &&
           KS_OBJ_TO_PTR<displayio_palette_t>(shader)->needs_refresh;
}

void displayio_shader_finish_refresh(ks_obj_t shader) {
    if (ks_obj_is_exact_type(shader, &displayio_palette_type)) {
        KS_OBJ_TO_PTR<displayio_palette_t>(shader)->needs_refresh = false;
    }
}
