// gifio.GifWriter: an animated GIF written frame by frame through lib/gif's encoder, each
// part staged in one buffer and sent to the stream with a single write.
#pragma once

#include "py/obj.h"
#include "py/stream.h"

struct gifio_gifwriter_t {
    ks_obj_base_t base;
    ks_obj_t file;                   // null once closed
    const ks_stream_p_t *file_proto;
    uint8_t colorspace;              // displayio_colorspace_kind_t
    uint16_t width, height;
    int error;                       // the first stream error, raised again by every later operation
    uint8_t *data;                   // the staging buffer (not scanned)
    size_t cur, size;
    bool own_file, byteswap, dither;
};

extern const ks_obj_type_t gifio_gifwriter_type;

void common_hal_gifio_gifwriter_construct(gifio_gifwriter_t *self, ks_obj_t file, ks_int_t width, ks_int_t height,
                                          int colorspace, bool loop, bool dither, bool own_file);
void common_hal_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const ks_buffer_info_t *buf, uint16_t delay_cs);
void common_hal_gifio_gifwriter_deinit(gifio_gifwriter_t *self);
inline bool common_hal_gifio_gifwriter_deinited(const gifio_gifwriter_t *self) { return self->file == KS_OBJ_NULL; }
