// lvfontio.OnDiskFont: a font in the LVGL binary format, read from a file on demand; glyphs
// are drawn once into slots of a cache bitmap and shared by reference count.
#pragma once

#include "lib/fat/fat.h"
#include "shared-module/displayio/Bitmap.h"

struct lvfontio_header_t {
    uint16_t font_size, ascent, default_advance_width;
    uint8_t index_to_loc_format, bits_per_pixel, glyph_bbox_xy_bits, glyph_bbox_wh_bits, glyph_advance_bits;
};

struct lvfontio_cmap_range_t {
    uint32_t range_start, range_end;   // end exclusive
    uint16_t glyph_offset;
    uint8_t format_type;
    uint16_t entries_count;
    uint32_t data_offset;              // absolute
};

struct lvfontio_ondiskfont_t {
    ks_obj_base_t base;
    displayio_bitmap_t *bitmap;
    ks_obj_t file_path;
    uint32_t *codepoints;
    uint16_t *reference_counts;
    uint16_t max_glyphs;
    bool use_gc_allocator;
    uint8_t half_width_px;
    ks_obj_t file;                     // a Python file object (fonts of Python code)
    FIL fil;                           // or a file of the internal drive (the console's font)
    bool file_is_open;
    lvfontio_header_t header;
    lvfontio_cmap_range_t *cmap_ranges;
    uint16_t cmap_range_count;
    uint32_t loca_table_offset, glyf_table_offset;
    uint32_t max_cid;
};

extern const ks_obj_type_t lvfontio_ondiskfont_type;

// Raises ValueError "File not found" or "Invalid file" (the font is then deinitialised). With
// `use_gc_allocator` the file is opened as Python opens it and the memory comes from the
// collected heap; without, the file is one of the internal drive, opened outside the heap, and
// the memory comes from the port's allocator, so the font outlives program runs.
void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, ks_obj_t file_path, uint16_t max_glyphs,
                                              bool use_gc_allocator);
// The console's font: a file of the internal drive, memory from the port's allocator.
void lvfontio_ondiskfont_construct_from_drive(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs);
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self);
inline bool common_hal_lvfontio_ondiskfont_deinited(const lvfontio_ondiskfont_t *self) { return !self->file_is_open; }
// The slot of the glyph (counted once more), or -1 when it is missing or no slot is free.
int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t codepoint, bool *is_full_width);
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot);
