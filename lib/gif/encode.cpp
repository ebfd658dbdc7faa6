// The writer's encoder: a fixed 128-colour table and image data that an LZW decoder reads as
// literals. Each sub-block starts with the clear code and holds at most 126 indices, so a
// decoder's code width never grows past 8 bits and every index is one byte: no compression
// state and no tables beyond the screen's colours.
#include "lib/gif/gif.h"

#include <string.h>

namespace {

// Stores v low byte first, the order GIF uses for its 16-bit fields, and moves the caller's
// pointer on by two.
void put16(uint8_t *&p, unsigned v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}

// Ordered-dither thresholds, indexed [column * 4 + row].
constexpr uint8_t RB[16] = {0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21};
// Green keeps three bits, a step of 32, so its thresholds stop at 31; red and blue keep two bits,
// a step of 64, and go up to 63.
constexpr uint8_t G[16] = {0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10};

int clamp0(int v) { return v < 0 ? 0 : v; }

// Packs the pixel into seven bits, two for the top field, three for green and two for the low
// field. gif_encode_header must lay its table out in the same order. x and y only choose the
// dither threshold.
uint8_t index_of(const uint8_t *src, uint32_t i, int x, int y, gif_pixels pixels, bool byteswap,
                 bool dither) {
    if (pixels == GIF_PIXELS_L8) {
        return src[i] >> 1;
    }
    unsigned lo = src[2 * i], hi = src[2 * i + 1];
    unsigned p = byteswap ? lo << 8 | hi : hi << 8 | lo;
    if (!dither) {
        return uint8_t((p >> 14) << 5 | ((p >> 8) & 7) << 2 | ((p >> 3) & 3));
    }
    // Each field is widened to 8 bits, lowered by its threshold and cut to its top bits: 128 in
    // the top field gives level 2 at threshold 0 but level 1 at threshold 33. The green and
    // low-field patterns are shifted by two cells so that the channels do not all step at the same
    // pixels.
    int a = clamp0(int((p >> 8) & 0xF8) - RB[(x & 3) * 4 + (y & 3)]);
    int c = clamp0(int((p >> 3) & 0xFC) - G[(x & 3) * 4 + ((y + 2) & 3)]);
    int e = clamp0(int((p & 0x1F) << 3) - RB[((x + 2) & 3) * 4 + (y & 3)]);
    return uint8_t((a >> 6) << 5 | (c >> 5) << 2 | (e >> 6));
}

}  // namespace

// Needs gif_header_size(loop) bytes at out and returns the number written.
size_t gif_encode_header(uint8_t *out, uint16_t width, uint16_t height, gif_pixels pixels, bool loop) {
    uint8_t *p = out;
    memcpy(p, "GIF89a", 6);
    p += 6;
    put16(p, width);
    put16(p, height);
    *p++ = 0xF6;
    *p++ = 0;
    *p++ = 0;
    for (int i = 0; i < 128; i++) {
        if (pixels == GIF_PIXELS_L8) {
            uint8_t v = uint8_t((255 * i * 2 + 127) / 254);  // floor((255 i + 63.5) / 127)
            *p++ = v;
            *p++ = v;
            *p++ = v;
            continue;
        }
        int r = i >> 5, g = (i >> 2) & 7, b = i & 3;
        // Spreads the levels over 0 to 255 with rounding: r = 1 gives 513 / 6 = 85. For BGR565 the
        // outer two are swapped below, because index_of packs the top field first whatever its
        // colour.
        uint8_t r8 = uint8_t((255 * r * 2 + 3) / 6), g8 = uint8_t((255 * g * 2 + 7) / 14),
                b8 = uint8_t((255 * b * 2 + 3) / 6);
        *p++ = pixels == GIF_PIXELS_BGR565 ? b8 : r8;
        *p++ = g8;
        *p++ = pixels == GIF_PIXELS_BGR565 ? r8 : b8;
    }
    if (loop) {
        static constexpr uint8_t netscape[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                                 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        memcpy(p, netscape, sizeof netscape);
        p += sizeof netscape;
    }
    return size_t(p - out);
}

// Needs gif_frame_size(width * height) bytes at out; a zero delay leaves out the 8-byte control
// extension, so the result is then shorter. Rows in src follow each other without padding.
size_t gif_encode_frame(uint8_t *out, const uint8_t *src, uint16_t width, uint16_t height,
                        gif_pixels pixels, bool byteswap, bool dither, uint16_t delay_cs) {
    uint8_t *p = out;
    if (delay_cs) {
        *p++ = 0x21;
        *p++ = 0xF9;
        *p++ = 0x04;
        *p++ = 0x04;
        put16(p, delay_cs);
        *p++ = 0;
        *p++ = 0;
    }
    *p++ = 0x2C;
    put16(p, 0);
    put16(p, 0);
    put16(p, width);
    put16(p, height);
    *p++ = 0;
    *p++ = 7;
    uint32_t count = uint32_t(width) * height;
    int x = 0, y = 0;
    // With 7-bit data the clear code is 128, the end code 129 and new entries start at 130. 126
    // indices add 125 entries, up to 254, so codes stay 8 bits wide. 200 pixels make sub-blocks of
    // 126 and 74.
    for (uint32_t i = 0; i < count;) {
        uint32_t n = count - i < 126 ? count - i : 126;
        *p++ = uint8_t(n + 1);
        *p++ = 0x80;
        for (uint32_t k = 0; k < n; k++, i++) {
            *p++ = index_of(src, i, x, y, pixels, byteswap, dither);
            if (++x == width) {
                x = 0;
                y++;
            }
        }
    }
    *p++ = 0x01;
    *p++ = 0x81;
    *p++ = 0x00;
    return size_t(p - out);
}
