// Colour measures and the conversion of 0xRRGGBB to a display pixel: RGB565, RGB332, 4-bit
// colour, grayscale and the e-paper reductions, with optional ordered noise dithering.
#include "shared-module/displayio/colorspace.h"

static inline uint8_t red(uint32_t c) { return uint8_t(c >> 16); }
static inline uint8_t green(uint32_t c) { return uint8_t(c >> 8); }
static inline uint8_t blue(uint32_t c) { return uint8_t(c); }

uint8_t displayio_colorconverter_compute_luma(uint32_t c) {
    // The weights add up to 255, so white gives exactly 255 and the sum cannot overflow the byte.
    return uint8_t((red(c) * 19 + green(c) * 182 + blue(c) * 54) / 255);
}

static uint8_t max3(uint8_t a, uint8_t b, uint8_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
static uint8_t min3(uint8_t a, uint8_t b, uint8_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

uint8_t displayio_colorconverter_compute_chroma(uint32_t c) {
    return uint8_t(max3(red(c), green(c), blue(c)) - min3(red(c), green(c), blue(c)));
}

// Hue on a circle of 240 steps, 40 for each sixth: red is 0, yellow 40, green 80, blue 160. Grey
// has no hue and returns 0, the same as red, which is why callers look at the chroma as well.
uint8_t displayio_colorconverter_compute_hue(uint32_t c) {
    int32_t r = red(c), g = green(c), b = blue(c);
    int32_t max = max3(uint8_t(r), uint8_t(g), uint8_t(b));
    int32_t chroma = max - min3(uint8_t(r), uint8_t(g), uint8_t(b));
    if (chroma == 0) {
        return 0;
    }
    int32_t hue;
    if (max == r) {
        hue = ((g - b) * 40 / chroma) % 240;
    } else if (max == g) {
        hue = ((b - r) + 2 * chroma) * 40 / chroma;
    } else {
        hue = ((r - g) + 4 * chroma) * 40 / chroma;
    }
    // Between blue and red the first case goes negative: 0xFF00FF gives -255 * 40 / 255 = -40,
    // which wraps to 200.
    if (hue < 0) {
        hue += 240;
    }
    return uint8_t(hue);
}

uint16_t displayio_colorconverter_compute_rgb565(uint32_t c) {
    return uint16_t((red(c) >> 3) << 11 | (green(c) >> 2) << 5 | blue(c) >> 3);
}

static uint8_t compute_rgb332(uint32_t c) { return uint8_t((red(c) >> 5) << 5 | (green(c) >> 5) << 2 | blue(c) >> 6); }

// Keeps the top bit of each channel in bits 3 to 1 and leaves bit 0 clear: pure red gives 8, white
// 14.
static uint8_t compute_rgbd(uint32_t c) {
    return uint8_t((red(c) >> 7) << 3 | (green(c) >> 7) << 2 | (blue(c) >> 7) << 1);
}

// Large differences count as near because the hue circle wraps at 240: hue 235 against reference 5
// gives d = -230, though the two are only 10 steps apart.
static bool hue_near(uint8_t hue, uint8_t reference) {
    int16_t d = int16_t(reference - hue);
    return (d >= -10 && d <= 10) || d < -219 || d > 219;
}

// A repeatable hash rather than a random source: the same n gives the same value in 0..255. The
// products rely on unsigned wraparound.
static uint32_t noise1(uint32_t n) {
    n ^= n >> 13;
    uint32_t m = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7FFFFFFFu;
    return uint32_t(float(m) * (1.0f / 2147483648.0f) * 255.0f);
}

static uint32_t noise2(uint32_t x, uint32_t y) { return noise1(x + y * 65535u); }

// Weak colours become 0 or 1 by luma, split at 128. The rest are sorted by hue into panel codes,
// and the first and last bands share a code because red lies on both sides of the wrap.
static uint8_t six_color(uint8_t luma, uint8_t chroma, uint8_t hue) {
    if (chroma < 64) return uint8_t(luma >> 7);
    if (hue <= 9) return 3;
    if (hue <= 62) return 2;
    if (hue <= 126) return 6;
    if (hue <= 211) return 5;
    return 3;
}

// Works like six_color with its own codes and one more band, hues 10 to 30, between the red and
// yellow ranges.
static uint8_t seven_color(uint8_t luma, uint8_t chroma, uint8_t hue) {
    if (chroma < 64) return uint8_t(luma >> 7);
    if (hue <= 9) return 4;
    if (hue <= 30) return 6;
    if (hue <= 62) return 5;
    if (hue <= 126) return 2;
    if (hue <= 211) return 3;
    return 4;
}

static uint32_t cap(uint32_t v) { return v > 255 ? 255 : v; }

void displayio_convert_color(const _displayio_colorspace_t *cs, bool dither, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output) {
    uint32_t p = input->pixel;
    if (dither) {
        // The noise depends on the position in the tile alone, so redrawing a pixel gives the same
        // result. The offsets of 33 give each channel a different pattern.
        uint32_t rr = noise2(input->tile_x, input->tile_y);
        uint32_t rg = noise2(input->tile_x + 33u, input->tile_y);
        uint32_t rb = noise2(input->tile_x, input->tile_y + 33u);
        uint32_t r = red(p), g = green(p), b = blue(p);
        // The noise spans just the bits that RGB565 drops, three for red and blue and two for
        // green. Red 12 becomes 12..19, which lands on level 1 or 2.
        if (cs->depth == 16) {
            r = cap(r + (rr & 7));
            g = cap(g + (rg & 3));
            b = cap(b + (rb & 7));
        } else {
            // Shallower formats drop more bits and get more noise: up to 127 at depth 1, up to 15
            // at depth 4.
            uint32_t mask = 255u >> cs->depth;
            r = cap(r + (rr & mask));
            g = cap(g + (rg & mask));
            b = cap(b + (rb & mask));
        }
        p = r << 16 | g << 8 | b;
    }
    output->opaque = true;
    if (cs->depth == 16) {
        uint16_t v = displayio_colorconverter_compute_rgb565(p);
        // Swaps the two bytes, so pure red 0xF800 becomes 0x00F8.
        output->pixel = cs->reverse_bytes_in_word ? uint16_t(v << 8 | v >> 8) : v;
        return;
    }
    // Has to come before the plain grayscale case, since a tricolor display can have grayscale set
    // too and would then lose its accent colour.
    if (cs->tricolor || cs->fourcolor) {
        uint8_t luma = displayio_colorconverter_compute_luma(p);
        uint8_t chroma = displayio_colorconverter_compute_chroma(p);
        uint8_t hue = displayio_colorconverter_compute_hue(p);
        uint32_t out = uint32_t(luma >> (8 - cs->depth));
        if (cs->tricolor) {
            // The chroma test keeps greys, whose hue is reported as 0, from matching a reference
            // close to red.
            bool colored = chroma > 16 && hue_near(hue, cs->tricolor_hue);
            if (cs->grayscale) {
                out = colored ? 0 : out;
            } else {
                out = colored ? 1 : 0;
            }
        } else {
            // At depth 2 this turns the luma levels 0..3 into 0 or 1 and frees the codes 2 and 3
            // for the two accent hues. If both hues match, the later test wins with 3.
            out >>= 1;
            if (chroma > 16) {
                if (hue_near(hue, cs->tricolor_hue)) out = 2;
                if (hue_near(hue, cs->fourcolor_hue)) out = 3;
            }
        }
        output->pixel = out;
        return;
    }
    if (cs->grayscale && cs->depth <= 8) {
        uint8_t luma = displayio_colorconverter_compute_luma(p);
        // The mask matters when grayscale_bit is smaller than 8 - depth: it then cuts off the
        // higher luma bits and selects a lower group of them.
        output->pixel = uint32_t(luma >> cs->grayscale_bit) & ((1u << cs->depth) - 1);
        return;
    }
    switch (cs->depth) {
        case 24:
        case 32: output->pixel = p; return;
        case 8: output->pixel = compute_rgb332(p); return;
        case 4: {
            uint8_t luma = displayio_colorconverter_compute_luma(p);
            uint8_t chroma = displayio_colorconverter_compute_chroma(p);
            uint8_t hue = displayio_colorconverter_compute_hue(p);
            output->pixel = cs->sixcolor ? six_color(luma, chroma, hue)
                            : cs->sevencolor ? seven_color(luma, chroma, hue)
                                             : compute_rgbd(p);
            return;
        }
        // No conversion exists for this depth, so the pixel is reported as transparent and its
        // value is left unset.
        default: output->opaque = false; return;
    }
}

void displayio_store_pixel(const _displayio_colorspace_t *cs, void *buffer, int32_t offset, int16_t area_width,
                           uint32_t pixel) {
    switch (cs->depth) {
        case 16: static_cast<uint16_t *>(buffer)[offset] = uint16_t(pixel); return;
        case 32: static_cast<uint32_t *>(buffer)[offset] = pixel; return;
        case 24: {
            // offset counts pixels, hence the factor of three. The low byte goes first, which puts
            // blue first for 0xRRGGBB.
            uint8_t *b = static_cast<uint8_t *>(buffer) + offset * 3;
            b[0] = uint8_t(pixel);
            b[1] = uint8_t(pixel >> 8);
            b[2] = uint8_t(pixel >> 16);
            return;
        }
        case 8: static_cast<uint8_t *>(buffer)[offset] = uint8_t(pixel); return;
        case 1:
        case 2:
        case 4: {
            int32_t ppb = 8 / cs->depth;
            if (!cs->pixels_in_byte_share_row) {
                // A byte holds vertically adjacent pixels (page-addressed panels).
                int32_t row = offset / area_width, col = offset % area_width;
                // Renumbers the pixel so that vertical neighbours follow each other. At depth 1
                // and width 10, offset 93 is row 9, column 3: 24 + 80 + 1 = 105, so byte 13, bit
                // 1.
                offset = col * ppb + (row / ppb) * ppb * area_width + row % ppb;
            }
            int32_t shift = (offset % ppb) * cs->depth;
            if (cs->reverse_pixels_in_byte) {
                // Puts the first pixel into the high bits: at depth 1 pixel 0 moves from shift 0
                // to shift 7.
                shift = (ppb - 1) * cs->depth - shift;
            }
            // The bits are only ORed in, so the buffer must start out zeroed and storing a pixel
            // twice merges both values. The pixel must also fit in depth bits, or it spills into
            // its neighbours.
            static_cast<uint8_t *>(buffer)[offset / ppb] |= uint8_t(pixel << shift);
            return;
        }
        default: return;
    }
}
