// The decoder's callbacks over a drive file, and its lines drawn straight into the canvas.
// Reads stop at the file's end; a read or seek error raises OSError 5 through the decoder,
// whose frames hold nothing that needs unwinding.
#include "shared-module/gifio/OnDiskGif.h"

#include "py/runtime.h"
#include "py/stream.h"

// Plays a GIF from a stream into a bitmap, with the decoder pulling bytes and pushing finished
// lines through callbacks that receive the object as their context. Construction opens the file
// first, because the bitmap takes its size from the decoded header. Each frame request then runs
// the decoder, which draws line by line into that bitmap, and marks the canvas as changed. The
// choice of palette made at construction decides whether the canvas stores indices or RGB565
// values.
static gifio_ondiskgif_t *gif_of(void *ctx) { return static_cast<gifio_ondiskgif_t *>(ctx); }

static int32_t read_file(void *ctx, uint8_t *buf, int32_t len) {
    gifio_ondiskgif_t *self = gif_of(ctx);
    int err = 0;
    // Seeking by 0 from the current position just reports where the stream stands. With a file
    // size of 1000 and a position of 990, a request for 64 bytes is cut to 10.
    intptr_t pos = ks_stream_seek(self->file, 0, 1, &err);
    if (err != 0) ks_raise_OSError(5);
    int32_t left = self->gif.file_size - int32_t(pos);
    if (len > left) len = left;
    if (len <= 0) return 0;
    size_t got = ks_stream_read_exactly(self->file, buf, size_t(len), &err);
    if (err != 0) ks_raise_OSError(5);
    return int32_t(got);
}

static int32_t seek_file(void *ctx, int32_t pos) {
    int err = 0;
    intptr_t at = ks_stream_seek(gif_of(ctx)->file, pos, 0, &err);
    if (err != 0) ks_raise_OSError(5);
    return int32_t(at);
}

static void draw_line(void *ctx, const gif_line *line) {
    gifio_ondiskgif_t *self = gif_of(ctx);
    displayio_bitmap_t *bm = self->bitmap;
    int y = line->y + line->frame_top;
    int width = line->width;
    // Clips the line to the canvas: at x 90 with width 20 on a 100-pixel bitmap, 10 pixels remain.
    // A line wholly outside is dropped by the next test.
    if (line->x + width > bm->width) width = bm->width - line->x;
    if (y >= bm->height || line->x >= bm->width || width <= 0) return;
    // The stride counts 32-bit words, so the row is found before the pointer is cast to the pixel
    // size.
    uint32_t *row = bm->data + uint32_t(y) * bm->stride;
    if (self->palette != nullptr) {
        if (line->new_palette) {
            for (uint32_t i = 0; i < 256; i++) {
                const uint8_t *c = line->palette888 + 3 * i;
                common_hal_displayio_palette_set_color(self->palette, i, uint32_t(c[0]) << 16 | c[1] << 8 | c[2]);
                // Every entry is made opaque first, so the transparent index of an earlier palette
                // does not linger.
                common_hal_displayio_palette_make_transparent(self->palette, i, false);
            }
            if (line->has_transparent) common_hal_displayio_palette_make_transparent(self->palette, line->transparent, true);
        }
        uint8_t *dst = reinterpret_cast<uint8_t *>(row) + line->x;
        // Indices are copied without a transparency test; the palette entry carries the
        // transparency in this mode.
        for (int i = 0; i < width; i++) dst[i] = line->pixels[i];
        return;
    }
    uint16_t *dst = reinterpret_cast<uint16_t *>(row) + line->x;
    for (int i = 0; i < width; i++) {
        uint8_t p = line->pixels[i];
        // A transparent pixel is skipped, leaving what earlier frames drew there.
        if (!line->has_transparent || p != line->transparent) dst[i] = line->palette565[p];
    }
}

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, ks_obj_t file, bool use_palette, bool own_file) {
    // Must be set before gif_open, whose callbacks reach the stream through self->file.
    self->file = file;
    self->own_file = own_file;
    gif_begin(&self->gif, use_palette ? GIF_PALETTE_RGB888 : GIF_PALETTE_RGB565);
    int err = 0;
    // Seeking to the end yields the file size that gif_open is given.
    intptr_t size = ks_stream_seek(file, 0, 2, &err);
    if (err != 0) ks_raise_OSError(5);
    int status = gif_open(&self->gif, read_file, seek_file, draw_line, self, int32_t(size));
    if (status == GIF_ERR_TOO_WIDE) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be <= %d"), unsigned(KS_QSTR_width), GIF_MAX_WIDTH);
    }
    if (status != GIF_OK) ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_file));
    if (use_palette) {
        self->palette = ks_obj_malloc<displayio_palette_t>(&displayio_palette_type);
        common_hal_displayio_palette_construct(self->palette, 256, false);
    }
    self->bitmap = ks_obj_malloc<displayio_bitmap_t>(&displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(self->bitmap, self->gif.width, self->gif.height, use_palette ? 8 : 16);
    gif_info info;
    if (gif_get_info(&self->gif, &info) != GIF_OK) ks_raise_OSError(5);
    self->duration = info.duration_ms;
    self->frame_count = info.frame_count;
    self->min_delay = info.min_delay_ms;
    self->max_delay = info.max_delay_ms;
}

int32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self) {
    int32_t delay = 0;
    if (gif_play_frame(&self->gif, &delay) >= 0) {
        // The whole canvas is marked dirty, even if the frame covered just part of it. A negative
        // result from the decoder marks nothing.
        displayio_area_t whole = {0, 0, int16_t(self->bitmap->width), int16_t(self->bitmap->height), nullptr};
        displayio_bitmap_set_dirty_area(self->bitmap, &whole);
    }
    return delay;
}

void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self) {
    if (common_hal_gifio_ondiskgif_deinited(self)) return;
    ks_obj_t file = self->file;
    // Cleared before the close, so the object already counts as closed if closing raises, and a
    // second deinit does not close the file twice.
    self->file = KS_OBJ_NULL;
    if (self->own_file) ks_stream_close(file);
    self->bitmap = nullptr;
    self->palette = nullptr;
}
