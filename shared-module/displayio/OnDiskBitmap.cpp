// BMP files: the 40, 108 and 124-byte Windows headers and the 12-byte OS/2 header, depths 1,
// 2, 4, 8, 16 (bit fields or 5-5-5), 24 and 32, uncompressed. Every field read from the file
// is checked before it is used: sizes in 16 bits, the data within the file, palettes no
// larger than the depth allows.
#include "shared-module/displayio/OnDiskBitmap.h"

#include <string.h>

#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/displayio/Palette.h"

static uint32_t le16(const uint8_t *b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8; }
static uint32_t le32(const uint8_t *b) { return le16(b) | le16(b + 2) << 16; }

[[noreturn]] static void invalid_file(void) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_file));
}

// Reads `len` bytes at `offset`; returns how many arrived, raising OSError EIO on a read error.
static size_t read_at(ks_obj_t file, uint32_t offset, void *buf, size_t len) {
    int err = 0;
    ks_stream_seek(file, intptr_t(offset), 0, &err);
    if (err != 0) ks_raise_OSError(5);
    size_t got = ks_stream_read_exactly(file, buf, len, &err);
    if (err != 0) ks_raise_OSError(5);
    return got;
}

static uint32_t file_size(ks_obj_t file) {
    int err = 0;
    intptr_t end = ks_stream_seek(file, 0, 2, &err);
    if (err != 0) ks_raise_OSError(5);
    return uint32_t(end);
}

static void read_palette(displayio_ondiskbitmap_t *self, uint32_t header_end, uint32_t colors_used,
                         uint32_t entry_bytes) {
    uint32_t max = 1u << self->bits_per_pixel;
    uint32_t count = colors_used >= 1 && colors_used <= max ? colors_used : max;
    if (count < 2) count = 2;
    displayio_palette_t *palette = ks_obj_malloc<displayio_palette_t>(&displayio_palette_type);
    common_hal_displayio_palette_construct(palette, count, false);
    self->pixel_shader = KS_OBJ_FROM_PTR(palette);
    if (colors_used == 1) {
        // One declared colour: black and white, as a monochrome image expects.
        common_hal_displayio_palette_set_color(palette, 0, 0x000000);
        common_hal_displayio_palette_set_color(palette, 1, 0xFFFFFF);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint8_t e[4] = {0, 0, 0, 0};
        if (read_at(self->file, header_end + i * entry_bytes, e, entry_bytes) != entry_bytes) {
            ks_raise_ValueError(KS_ERROR_TEXT("Unable to read color palette data"));
        }
        common_hal_displayio_palette_set_color(palette, i, uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
}

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, ks_obj_t file) {
    self->file = file;
    uint8_t h[14 + 124 + 12];
    memset(h, 0, sizeof(h));
    if (read_at(file, 0, h, 26) < 26 || h[0] != 'B' || h[1] != 'M') invalid_file();
    uint32_t header_size = le32(h + 14);
    bool os2 = header_size == 12;
    if (!os2 && header_size != 40 && header_size != 108 && header_size != 124) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
                                 int(header_size));
    }
    if (!os2 && read_at(file, 26, h + 26, header_size - 12) != header_size - 12) invalid_file();
    int32_t width, height;
    uint32_t depth, compression = 0, colors_used = 0;
    if (os2) {
        width = int32_t(le16(h + 18));
        height = int32_t(le16(h + 20));
        depth = le16(h + 24);
    } else {
        width = int32_t(le32(h + 18));
        height = int32_t(le32(h + 22));
        depth = le16(h + 28);
        compression = le32(h + 30);
        colors_used = le32(h + 46);
    }
    if (compression != 0 && compression != 3) ks_raise_ValueError(KS_ERROR_TEXT("RLE-compressed BMP not supported"));
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        invalid_file();
    }
    self->top_down = height < 0;
    if (height < 0) height = -height;
    if (width <= 0 || width > 32767 || height <= 0 || height > 32767) invalid_file();
    uint32_t stride = depth <= 8 ? (uint32_t(width) * depth + 31) / 32 * 4 : (uint32_t(width) * (depth / 8) + 3) / 4 * 4;
    if (stride > 0xFFFF) invalid_file();
    uint32_t data_offset = le32(h + 10);
    uint64_t data_end = uint64_t(data_offset) + uint64_t(stride) * uint32_t(height);
    if (data_offset < 14 + header_size || data_end > file_size(file)) invalid_file();
    self->width = uint16_t(width);
    self->height = uint16_t(height);
    self->stride = uint16_t(stride);
    self->data_offset = data_offset;
    self->bits_per_pixel = uint8_t(depth);
    self->bitfield_compressed = compression == 3;
    self->r_bitmask = 0x7C00;
    self->g_bitmask = 0x03E0;
    self->b_bitmask = 0x001F;
    uint32_t header_end = 14 + header_size;
    if (compression == 3 && header_size == 40) {
        // The masks follow a 40-byte header, and the palette (if any) follows the masks.
        if (read_at(file, 54, h + 54, 12) != 12) invalid_file();
        header_end += 12;
    }
    if (depth == 16 && (header_size >= 56 || compression == 3)) {
        self->r_bitmask = le32(h + 54);
        self->g_bitmask = le32(h + 58);
        self->b_bitmask = le32(h + 62);
    }
    if (depth <= 8) {
        read_palette(self, header_end, os2 ? 0 : colors_used, os2 ? 3 : 4);
    } else {
        displayio_colorconverter_t *cc = ks_obj_malloc<displayio_colorconverter_t>(&displayio_colorconverter_type);
        common_hal_displayio_colorconverter_construct(cc, false, DISPLAYIO_COLORSPACE_RGB888);
        self->pixel_shader = KS_OBJ_FROM_PTR(cc);
    }
}

uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height || self->file == KS_OBJ_NULL) return 0;
    uint32_t row = self->top_down ? uint32_t(y) : uint32_t(self->height - 1 - y);
    uint32_t offset = self->data_offset + self->stride * row;
    uint8_t depth = self->bits_per_pixel;
    int err = 0;
    uint8_t b[4] = {0, 0, 0, 0};
    if (depth < 8) {
        uint32_t per_byte = 8 / depth;
        ks_stream_seek(self->file, intptr_t(offset + uint32_t(x) / per_byte), 0, &err);
        if (err != 0 || ks_stream_read_exactly(self->file, b, 1, &err) != 1 || err != 0) return 0;
        uint32_t shift = depth * (per_byte - 1 - uint32_t(x) % per_byte);
        return (b[0] >> shift) & ((1u << depth) - 1);
    }
    uint32_t bytes = depth / 8;
    ks_stream_seek(self->file, intptr_t(offset + uint32_t(x) * bytes), 0, &err);
    if (err != 0 || ks_stream_read_exactly(self->file, b, bytes, &err) != bytes || err != 0) return 0;
    uint32_t p = le32(b);
    if (depth == 16) {
        uint32_t r5, g, b5 = p & self->b_bitmask;
        if (self->g_bitmask == 0x07E0) {
            r5 = (p & self->r_bitmask) >> 11;
            g = (p & self->g_bitmask) >> 5;
        } else {
            r5 = (p & self->r_bitmask) >> 10;
            g = (p & self->g_bitmask) >> 4;
        }
        return (r5 & 0x1F) << 19 | (g & 0x3F) << 10 | (b5 & 0x1F) << 3;
    }
    if (depth == 32 && self->bitfield_compressed) return p & 0xFFFFFF;
    return p;
}

uint32_t displayio_ondiskbitmap_source_pixel(ks_obj_t source, int16_t x, int16_t y) {
    if (!ks_obj_is_exact_type(source, &displayio_ondiskbitmap_type)) return 0;
    return common_hal_displayio_ondiskbitmap_get_pixel(KS_OBJ_TO_PTR<displayio_ondiskbitmap_t>(source), x, y);
}
