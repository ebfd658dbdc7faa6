// The writer's staging and stream handling. The staging buffer holds the larger of the file
// header and one whole frame, sized exactly from the encoder's counts in 64 bits, and the header
// is sent before any frame is staged, so no image size can overrun it.
#include "shared-module/gifio/GifWriter.h"

#include "lib/gif/gif.h"
#include "py/argcheck.h"
#include "py/malloc.h"
#include "py/runtime.h"
#include "shared-module/displayio/colorspace.h"

// Turns frames of pixels into a GIF stream by encoding one part at a time into a single buffer and
// writing it out before the next part is encoded. Construction checks the stream and format, sizes
// the buffer and sends the header; each added frame then reuses the buffer from its start, and
// closing sends a final byte. The first stream error is stored and blocks later writes. Closing
// releases the buffer, so frames must be added before it. Swapped and unswapped colour spaces
// share one encoder form here, because byte order travels separately in byteswap.
static gif_pixels pixel_form(int colorspace) {
    switch (colorspace) {
    case DISPLAYIO_COLORSPACE_RGB565:
    case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        return GIF_PIXELS_RGB565;
    case DISPLAYIO_COLORSPACE_BGR565:
    case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        return GIF_PIXELS_BGR565;
    case DISPLAYIO_COLORSPACE_L8:
        return GIF_PIXELS_L8;
    default:
        ks_raise_TypeError(KS_ERROR_TEXT("unsupported colorspace for GifWriter"));
    }
}

static void check_error(gifio_gifwriter_t *self) {
    if (self->error != 0) ks_raise_OSError(self->error);
}

// Sends the staged bytes; a stream error is kept for this and every later operation.
static void flush(gifio_gifwriter_t *self) {
    int err = 0;
    // Once an error is stored nothing more is written, so the stream does not receive later parts
    // after a broken one.
    if (self->cur != 0 && self->error == 0) {
        ks_stream_write_exactly(self->file, self->data, self->cur, &err);
        if (err != 0) self->error = err;
    }
    // The count is cleared before the check can raise, so a failed part is dropped and not sent
    // again.
    self->cur = 0;
    check_error(self);
}

void common_hal_gifio_gifwriter_construct(gifio_gifwriter_t *self, ks_obj_t file, ks_int_t width, ks_int_t height,
                                          int colorspace, bool loop, bool dither, bool own_file) {
    self->file_proto = ks_get_stream_raise(file, KS_STREAM_OP_WRITE | KS_STREAM_OP_IOCTL);
    if (self->file_proto->is_text) {
        ks_raise_TypeError(KS_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    gif_pixels form = pixel_form(colorspace);
    self->width = uint16_t(ks_arg_validate_int_range(width, 1, 65535, KS_QSTR_width));
    self->height = uint16_t(ks_arg_validate_int_range(height, 1, 65535, KS_QSTR_height));
    self->colorspace = uint8_t(colorspace);
    self->byteswap = colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    self->dither = dither;
    self->own_file = own_file;
    // The product is taken in 32 bits, which is enough: 65535 x 65535 is 4294836225, just below
    // 2^32.
    uint64_t frame = gif_frame_size(uint32_t(self->width) * self->height);
    uint64_t size = frame > gif_header_size(true) ? frame : gif_header_size(true);
    if (size > 0x7FFFFFFF) m_malloc_fail(SIZE_MAX);
    self->data = static_cast<uint8_t *>(m_malloc_helper(size_t(size), M_MALLOC_RAISE_ERROR));
    self->size = size_t(size);
    // Set only once the buffer exists, because a non-null file marks the writer as open and deinit
    // then writes into data.
    self->file = file;
    self->cur = gif_encode_header(self->data, self->width, self->height, form, loop);
    flush(self);
}

void common_hal_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const ks_buffer_info_t *buf, uint16_t delay_cs) {
    check_error(self);
    gif_pixels form = pixel_form(self->colorspace);
    // A 320 x 240 frame needs 153600 bytes in a 565 form and 76800 in L8. A longer buffer is
    // accepted and its tail ignored.
    size_t need = size_t(self->width) * self->height * (form == GIF_PIXELS_L8 ? 1 : 2);
    if (buf->len < need) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_index));
    }
    self->cur = gif_encode_frame(self->data, static_cast<const uint8_t *>(buf->buf), self->width, self->height, form,
                                 self->byteswap, self->dither, delay_cs);
    flush(self);
}

void common_hal_gifio_gifwriter_deinit(gifio_gifwriter_t *self) {
    if (common_hal_gifio_gifwriter_deinited(self)) return;
    self->data[0] = 0x3B;  // the trailer
    self->cur = 1;
    // The write is repeated here instead of calling flush, which would raise on an error and skip
    // the close and the release below.
    int err = 0;
    if (self->error == 0) {
        ks_stream_write_exactly(self->file, self->data, self->cur, &err);
        if (err != 0) self->error = err;
    }
    self->cur = 0;
    err = 0;
    self->file_proto->ioctl(self->file, self->own_file ? KS_STREAM_CLOSE : KS_STREAM_FLUSH, 0, &err);
    // A close or flush error is kept only if nothing failed earlier, so the first cause is the one
    // reported.
    if (err != 0 && self->error == 0) self->error = err;
    self->file = KS_OBJ_NULL;
    m_free(self->data);
    self->data = nullptr;
    // Raises last, when the file and buffer are already let go; a second deinit returns early and
    // does not raise again.
    check_error(self);
}
