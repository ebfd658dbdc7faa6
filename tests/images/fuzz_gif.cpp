// Fuzz target: damaged and arbitrary files played through the GIF decoder from an exact-size
// copy of the input, into a canvas of exactly the reported size; the decoder's state is its own
// allocation of exactly sizeof(gif_decoder). Any read or write outside them is an
// AddressSanitizer report; every line handed out must lie inside the canvas.
#include "lib/gif/gif.h"

#include <cstdlib>
#include <cstring>

namespace {

struct source {
    const uint8_t *data;
    int32_t len, pos;
    uint16_t *canvas;
    int width, height;
};

int32_t read(void *ctx, uint8_t *buf, int32_t n) {
    auto *s = static_cast<source *>(ctx);
    int32_t k = s->len - s->pos < n ? s->len - s->pos : n;
    memcpy(buf, s->data + s->pos, size_t(k));
    s->pos += k;
    return k;
}

int32_t seek(void *ctx, int32_t pos) {
    auto *s = static_cast<source *>(ctx);
    if (pos < 0 || pos > s->len) {
        return -1;
    }
    return s->pos = pos;
}

void draw(void *ctx, const gif_line *line) {
    auto *s = static_cast<source *>(ctx);
    int y = line->y + line->frame_top;
    if (line->x < 0 || line->width <= 0 || line->x + line->width > s->width || y < 0 || y >= s->height) {
        abort();
    }
    for (int i = 0; i < line->width; i++) {
        s->canvas[y * s->width + line->x + i] = line->palette565[line->pixels[i]] ^ line->palette888[line->pixels[i] * 3];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t len) {
    uint8_t *copy = static_cast<uint8_t *>(malloc(len ? len : 1));
    memcpy(copy, data, len);
    source s = {copy, int32_t(len), 0, nullptr, 0, 0};
    auto *d = static_cast<gif_decoder *>(malloc(sizeof(gif_decoder)));
    gif_begin(d, GIF_PALETTE_RGB565);
    if (gif_open(d, read, seek, draw, &s, int32_t(len)) == GIF_OK) {
        s.width = d->width;
        s.height = d->height;
        s.canvas = static_cast<uint16_t *>(malloc(size_t(s.width) * s.height * 2));
        gif_info info;
        if (gif_get_info(d, &info) == GIF_OK) {
            int32_t delay;
            for (int i = 0; i < 3 * info.frame_count + 2 && i < 64; i++) {
                (void)gif_play_frame(d, &delay);
            }
        }
        free(s.canvas);
    }
    free(d);
    free(copy);
    return 0;
}
