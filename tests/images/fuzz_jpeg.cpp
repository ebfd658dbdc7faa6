// Fuzz target: damaged and arbitrary files through the JPEG decoder at every scale, from an
// exact-size copy of the input and into a work area of exactly JPEG_WORK_SIZE bytes, so any
// read or write outside them is an AddressSanitizer report. Every block handed out must lie
// inside the scaled image, and its pixels are all read.
#include "lib/jpeg/jpeg.h"

#include <cstdlib>
#include <cstring>

namespace {

struct source {
    const uint8_t *data;
    size_t len, pos;
    int width, height;
    unsigned sum;
};

size_t input(jpeg_decoder *d, uint8_t *buf, size_t n) {
    auto *s = static_cast<source *>(d->ctx);
    size_t k = s->len - s->pos < n ? s->len - s->pos : n;
    if (buf) {
        memcpy(buf, s->data + s->pos, k);
    }
    s->pos += k;
    return k;
}

int output(jpeg_decoder *d, const uint16_t *px, int left, int top, int right, int bottom) {
    auto *s = static_cast<source *>(d->ctx);
    if (left < 0 || top < 0 || left > right || top > bottom || right >= s->width || bottom >= s->height) {
        abort();
    }
    for (int i = 0; i < (right - left + 1) * (bottom - top + 1); i++) {
        s->sum += px[i];
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t len) {
    int scale = int(len & 3);  // the file's length picks the scale, so seeds stay plain files
    uint8_t *copy = static_cast<uint8_t *>(malloc(len ? len : 1));
    memcpy(copy, data, len);
    void *work = malloc(JPEG_WORK_SIZE);
    source s = {copy, len, 0, 0, 0, 0};
    jpeg_decoder d;
    if (jpeg_prepare(&d, input, work, JPEG_WORK_SIZE, &s) == JPEG_OK) {
        s.width = (d.width + (1 << scale) - 1) >> scale;
        s.height = (d.height + (1 << scale) - 1) >> scale;
        if (uint32_t(d.width) * d.height <= 1u << 20) {  // keep each run short
            (void)jpeg_decompress(&d, output, scale);
        }
    }
    free(work);
    free(copy);
    return 0;
}
