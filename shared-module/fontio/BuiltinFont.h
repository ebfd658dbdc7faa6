// fontio.BuiltinFont: a fixed-cell font whose glyphs lie side by side in one read-only bitmap,
// ASCII 32-126 first, then the code points listed in `unicode_characters`.
#pragma once

#include "shared-module/displayio/Bitmap.h"

struct fontio_builtinfont_t {
    ks_obj_base_t base;
    const displayio_bitmap_t *bitmap;
    uint8_t width, height;
    const uint8_t *unicode_characters;   // UTF-8
    uint16_t unicode_characters_len;
};

extern const ks_obj_type_t fontio_builtinfont_type;
// The console's font: 6 x 12 cells, 95 glyphs for code points 32 to 126.
extern const fontio_builtinfont_t supervisor_terminal_font;
extern const displayio_bitmap_t supervisor_terminal_font_bitmap;

// 0 to 254, or 255 when the font has no glyph for the code point.
uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, uint32_t codepoint);
