// The decoder's input over a stream or a buffer, and its blocks copied into the target bitmap
// through the clip window. A buffer source is fetched again at every read, so a bytearray that
// grows or moves between open() and decode() is read where it is now.
#include "shared-module/jpegio/JpegDecoder.h"

#include <string.h>

#include "py/runtime.h"
#include "py/stream.h"

// Opening checks the source, drops any earlier one and lets jpeg_prepare read the start of the
// image through input(). Decoding stores the target, position and window in the object, then
// jpeg_decompress pulls more bytes through input() and hands decoded blocks to output(). Both
// callbacks get back to the object through the decoder's ctx pointer. A decode drops the source
// whether it succeeds or fails, so each one needs its own open.
static jpegio_jpegdecoder_obj_t *owner(jpeg_decoder *d) { return static_cast<jpegio_jpegdecoder_obj_t *>(d->ctx); }

// A null `buf` means skip `n` bytes. They are read and thrown away in pieces, so the stream need
// not support seeking; 1300 bytes go as 512, 512 and 276.
static size_t file_input(jpegio_jpegdecoder_obj_t *self, uint8_t *buf, size_t n) {
    int err = 0;
    if (buf != nullptr) {
        size_t got = ks_stream_read_exactly(self->data_obj, buf, n, &err);
        if (err != 0) ks_raise_OSError(err);
        return got;
    }
    uint8_t scratch[512];
    for (size_t left = n; left > 0;) {
        size_t got = ks_stream_read_exactly(self->data_obj, scratch, left < sizeof scratch ? left : sizeof scratch, &err);
        if (err != 0) ks_raise_OSError(err);
        if (got == 0) break;
        left -= got;
    }
    return n;
}

static size_t input(jpeg_decoder *d, uint8_t *buf, size_t n) {
    jpegio_jpegdecoder_obj_t *self = owner(d);
    if (self->is_file) return file_input(self, buf, n);
    ks_buffer_info_t info;
    ks_get_buffer_raise(self->data_obj, &info, KS_BUFFER_READ);
    // A buffer that has shrunk below the read position counts as having nothing left, which keeps
    // the unsigned subtraction from wrapping.
    size_t left = info.len > self->buffer_offset ? info.len - self->buffer_offset : 0;
    if (n > left) n = left;
    if (buf != nullptr) memcpy(buf, static_cast<const uint8_t *>(info.buf) + self->buffer_offset, n);
    self->buffer_offset += n;
    return n;
}

// Copies the part of a decoded block inside the window into the target, skipping the given
// source and target values; the target's dirty area grows by what was written.
static int output(jpeg_decoder *d, const uint16_t *pixels, int left, int top, int right, int bottom) {
    jpegio_jpegdecoder_obj_t *self = owner(d);
    displayio_bitmap_t *bm = self->dest;
    // `right` and `bottom` are inclusive, hence the + 1.
    const int w = right - left + 1, h = bottom - top + 1;
    // Distance from the block's corner to the window's: positive when the block starts before the
    // window, negative when it starts inside. With lim.x1 = 10, a block at left = 8 gives dx = 2,
    // so source column 2 lands on self->x; a block at left = 16 gives dx = -6, so its column 0
    // lands on self->x + 6.
    const int dx = self->lim.x1 - left, dy = self->lim.y1 - top;
    const int sx0 = dx > 0 ? dx : 0, sy0 = dy > 0 ? dy : 0;
    const int sx1 = self->lim.x2 - left < w ? self->lim.x2 - left : w;
    const int sy1 = self->lim.y2 - top < h ? self->lim.y2 - top : h;
    const int ox = self->x + (dx < 0 ? -dx : 0) - sx0, oy = self->y + (dy < 0 ? -dy : 0) - sy0;
    // The bounds start inverted, so a block that writes no pixel leaves min_x above max_x and
    // marks nothing dirty.
    int16_t min_x = INT16_MAX, min_y = INT16_MAX, max_x = INT16_MIN, max_y = INT16_MIN;
    for (int sy = sy0; sy < sy1; sy++) {
        int ty = oy + sy;
        if (ty < 0 || ty >= bm->height) continue;
        for (int sx = sx0; sx < sx1; sx++) {
            int tx = ox + sx;
            if (tx < 0 || tx >= bm->width) continue;
            // Rows are `w` pixels apart in the source even when the window cuts the block.
            uint32_t v = pixels[sy * w + sx];
            if (!self->skip_source_index_none && v == self->skip_source_index) continue;
            if (!self->skip_dest_index_none &&
                common_hal_displayio_bitmap_get_pixel(bm, int16_t(tx), int16_t(ty)) == self->skip_dest_index) {
                continue;
            }
            displayio_bitmap_write_pixel(bm, int16_t(tx), int16_t(ty), v);
            if (tx < min_x) min_x = int16_t(tx);
            if (tx > max_x) max_x = int16_t(tx);
            if (ty < min_y) min_y = int16_t(ty);
            if (ty > max_y) max_y = int16_t(ty);
        }
    }
    if (min_x <= max_x) {
        displayio_area_t area = {min_x, min_y, int16_t(max_x + 1), int16_t(max_y + 1), nullptr};
        displayio_bitmap_set_dirty_area(bm, &area);
    }
    return 1;
}

// The result code is the index into the table. Slot 0 stands for success and has no text; a code
// outside the table raises RuntimeError without a message.
[[noreturn]] static void raise_result(int result) {
    static const ks_rom_error_text_t messages[] = {
        nullptr,
        KS_ERROR_TEXT("Interrupted by output function"),
        KS_ERROR_TEXT("Device error or wrong termination of input stream"),
        KS_ERROR_TEXT("Insufficient memory pool for the image"),
        KS_ERROR_TEXT("Insufficient stream input buffer"),
        KS_ERROR_TEXT("Parameter error"),
        KS_ERROR_TEXT("Data format error (may be broken data)"),
        KS_ERROR_TEXT("Right format but not supported"),
        KS_ERROR_TEXT("Unsupported JPEG (may be progressive)"),
    };
    if (result > 0 && result < int(sizeof messages / sizeof messages[0])) ks_raise_RuntimeError(messages[result]);
    ks_raise_msg_str(&ks_type_RuntimeError, nullptr);
}

// Forgets the source, closing a file the decoder opened itself.
static void drop_source(jpegio_jpegdecoder_obj_t *self) {
    // The fields are copied and cleared before the close, so the object no longer refers to the
    // file should closing raise.
    ks_obj_t source = self->data_obj;
    bool close = self->own_file;
    self->data_obj = KS_OBJ_NULL;
    self->own_file = false;
    self->dest = nullptr;
    if (close && source != KS_OBJ_NULL) ks_stream_close(source);
}

// Runs `step` with the source dropped when it fails or raises; returns its result.
template <typename F>
static int guarded(jpegio_jpegdecoder_obj_t *self, F step) {
    nlr_buf_t nlr;
    int result;
    // Only a raise reaches the else branch, which passes the exception on. An error code comes
    // back as the result and is left to the caller.
    if (nlr_push(&nlr) == 0) {
        result = step();
        nlr_pop();
    } else {
        drop_source(self);
        nlr_jump(nlr.ret_val);
    }
    return result;
}

bool common_hal_jpegio_jpegdecoder_open(jpegio_jpegdecoder_obj_t *self, ks_obj_t source, bool own_file) {
    const ks_stream_p_t *proto = ks_get_stream(source);
    ks_buffer_info_t info;
    bool is_file = proto != nullptr && proto->read != nullptr && !proto->is_text;
    // Tested before drop_source(), so a refused source leaves the one already open in place.
    if (!is_file && !ks_get_buffer(source, &info, KS_BUFFER_READ)) return false;
    drop_source(self);
    self->data_obj = source;
    self->is_file = is_file;
    self->own_file = own_file;
    self->buffer_offset = 0;
    int result = guarded(self, [self] {
        return jpeg_prepare(&self->decoder, input, self->workspace, sizeof self->workspace, self);
    });
    if (result != JPEG_OK) {
        drop_source(self);
        raise_result(result);
    }
    return true;
}

void common_hal_jpegio_jpegdecoder_decode(jpegio_jpegdecoder_obj_t *self, displayio_bitmap_t *bitmap, int scale,
                                          int16_t x, int16_t y, const jpegio_window_t *window) {
    if (bitmap->read_only) {
        drop_source(self);
        ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
    }
    self->dest = bitmap;
    self->scale = uint8_t(scale);
    self->x = x;
    self->y = y;
    self->lim = *window;
    int result = guarded(self, [self] { return jpeg_decompress(&self->decoder, output, self->scale); });
    // Comes before raise_result(), which does not return.
    drop_source(self);
    if (result != JPEG_OK && result != JPEG_INTERRUPTED) raise_result(result);
}
