// gifio.OnDiskGif: a GIF file on the drive played frame by frame into a bitmap by lib/gif's
// decoder, whose whole state lives in the object.
#pragma once

#include "lib/gif/gif.h"
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"

struct gifio_ondiskgif_t {
    ks_obj_base_t base;
    gif_decoder gif;
    ks_obj_t file;                  // null after deinit
    displayio_bitmap_t *bitmap;     // the canvas: palette indices, or RGB565 values
    displayio_palette_t *palette;   // 256 entries with use_palette, else null
    int32_t duration, frame_count, min_delay, max_delay;  // milliseconds, and a count
    bool own_file;                  // opened from a path: closed by deinit
};

extern const ks_obj_type_t gifio_ondiskgif_type;

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, ks_obj_t file, bool use_palette, bool own_file);
// The delay until the following frame, in milliseconds.
int32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self);
void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self);
inline bool common_hal_gifio_ondiskgif_deinited(const gifio_ondiskgif_t *self) { return self->file == KS_OBJ_NULL; }
