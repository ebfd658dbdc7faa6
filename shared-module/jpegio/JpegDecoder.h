// jpegio.JpegDecoder: baseline JPEG images from a file or a buffer decoded by lib/jpeg into a
// 16-bit bitmap (RGB565 values), reduced by 2^scale and clipped to a window.
#pragma once

#include "lib/jpeg/jpeg.h"
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

struct jpegio_window_t {
    int16_t x1, y1, x2, y2;  // in scaled image coordinates, x2 and y2 exclusive
};

struct jpegio_jpegdecoder_obj_t {
    ks_obj_base_t base;
    jpeg_decoder decoder;
    uint32_t workspace[(JPEG_WORK_SIZE + 3) / 4];
    ks_obj_t data_obj;          // the open source, null when none
    size_t buffer_offset;       // a buffer source's read position (its buffer is fetched anew at each read)
    bool is_file, own_file;
    displayio_bitmap_t *dest;   // the target during a decode
    int16_t x, y;               // where the window's top-left corner lands
    jpegio_window_t lim;
    uint32_t skip_source_index, skip_dest_index;
    bool skip_source_index_none, skip_dest_index_none;
    uint8_t scale;
};

extern const ks_obj_type_t jpegio_jpegdecoder_type;

// Opens `source` (a stream with a read function, or a readable buffer); returns false when it is neither.
bool common_hal_jpegio_jpegdecoder_open(jpegio_jpegdecoder_obj_t *self, ks_obj_t source, bool own_file);
void common_hal_jpegio_jpegdecoder_decode(jpegio_jpegdecoder_obj_t *self, displayio_bitmap_t *bitmap, int scale,
                                          int16_t x, int16_t y, const jpegio_window_t *window);
