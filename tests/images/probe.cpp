// The decoders and the encoder driven from files, for corpus.py to compare with the peers.
//   probe jpeg FILE SCALE      -> "W H\n" or "error N\n", then the scaled image as RGB565 (LE)
//   probe gif FILE             -> "W H FRAMES DURATION MIN MAX\n", then per frame
//                                 "DELAY\n" and the canvas as RGB565; or "error N\n"
//   probe gifwrite OUT W H FORM LOOP DITHER DELAY_CS... < pixels
//                              -> a GIF of one frame per delay, all from the same pixels
// The GIF canvas starts at 0 and keeps the pixels of transparent indices, as OnDiskGif does.
#include "lib/gif/gif.h"
#include "lib/jpeg/jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reaches both callbacks as d->ctx: jpeg_input pulls bytes from in, jpeg_output stores pixels in
// image. jpeg_prepare needs only in; width and image must be set before jpeg_decompress, because
// jpeg_output takes width as its row stride.
struct jpeg_sink {
    FILE *in;
    std::vector<uint16_t> image;
    int width;
};

size_t jpeg_input(jpeg_decoder *d, uint8_t *buf, size_t n) {
    FILE *f = static_cast<jpeg_sink *>(d->ctx)->in;
    // A null buffer asks for n bytes to be skipped. fseek can pass the end of a file without
    // failing, so too long a skip still reports n and the shortage shows at the next fread.
    if (!buf) {
        return fseek(f, long(n), SEEK_CUR) == 0 ? n : 0;
    }
    return fread(buf, 1, n, f);
}

int jpeg_output(jpeg_decoder *d, const uint16_t *px, int left, int top, int right, int bottom) {
    auto *s = static_cast<jpeg_sink *>(d->ctx);
    // px is packed to the block, image to the whole picture, and the corners are inclusive. With
    // left 8 and right 15, w is 8, so x 9 on the block's second row is px[1 * 8 + 1], or px[9].
    int w = right - left + 1;
    for (int y = top; y <= bottom; y++) {
        for (int x = left; x <= right; x++) {
            s->image[size_t(y) * s->width + x] = px[(y - top) * w + (x - left)];
        }
    }
    return 1;
}

// Status 2 means the file could not be opened. A decoder's refusal is a result like any other: an
// error line on stdout and status 0.
int run_jpeg(const char *path, int scale) {
    jpeg_sink s = {fopen(path, "rb"), {}, 0};
    if (!s.in) {
        return 2;
    }
    alignas(4) static uint8_t work[JPEG_WORK_SIZE];
    jpeg_decoder d;
    int r = jpeg_prepare(&d, jpeg_input, work, sizeof work, &s);
    if (r == JPEG_OK) {
        // Rounds up, so a partial last column or row still gets a pixel: 17 wide at scale 2 gives
        // (17 + 3) >> 2 = 5.
        s.width = (d.width + (1 << scale) - 1) >> scale;
        int h = (d.height + (1 << scale) - 1) >> scale;
        s.image.assign(size_t(s.width) * h, 0);
        r = jpeg_decompress(&d, jpeg_output, scale);
        // Nothing is printed until the whole image is decoded, so a failure halfway gives the
        // error line alone.
        if (r == JPEG_OK) {
            printf("%d %d\n", s.width, h);
            fwrite(s.image.data(), 2, s.image.size(), stdout);
        }
    }
    if (r != JPEG_OK) {
        printf("error %d\n", r);
    }
    fclose(s.in);
    return 0;
}

struct gif_sink {
    FILE *in;
    std::vector<uint16_t> canvas;
    int width, height;
};

int32_t gif_read(void *ctx, uint8_t *buf, int32_t len) {
    return int32_t(fread(buf, 1, size_t(len), static_cast<gif_sink *>(ctx)->in));
}

int32_t gif_seek(void *ctx, int32_t pos) {
    return fseek(static_cast<gif_sink *>(ctx)->in, pos, SEEK_SET) == 0 ? pos : -1;
}

void gif_draw(void *ctx, const gif_line *line) {
    auto *s = static_cast<gif_sink *>(ctx);
    int y = line->y + line->frame_top;
    uint16_t *row = &s->canvas[size_t(y) * s->width];
    for (int i = 0; i < line->width; i++) {
        uint8_t p = line->pixels[i];
        // The flag is needed because the value of transparent alone could equal an index the frame
        // really paints.
        if (!line->has_transparent || p != line->transparent) {
            row[line->x + i] = line->palette565[p];
        }
    }
}

int run_gif(const char *path) {
    gif_sink s = {fopen(path, "rb"), {}, 0, 0};
    if (!s.in) {
        return 2;
    }
    static gif_decoder d;
    gif_begin(&d, GIF_PALETTE_RGB565);
    fseek(s.in, 0, SEEK_END);
    int32_t size = int32_t(ftell(s.in));
    int r = gif_open(&d, gif_read, gif_seek, gif_draw, &s, size);
    gif_info info;
    if (r == GIF_OK) {
        r = gif_get_info(&d, &info);
    }
    if (r != GIF_OK) {
        printf("error %d\n", r);
        return 0;
    }
    s.width = d.width;
    s.height = d.height;
    s.canvas.assign(size_t(s.width) * s.height, 0);
    printf("%d %d %d %d %d %d\n", s.width, s.height, int(info.frame_count), int(info.duration_ms),
           int(info.min_delay_ms), int(info.max_delay_ms));
    for (int i = 0; i < info.frame_count; i++) {
        int32_t delay = 0;
        r = gif_play_frame(&d, &delay);
        // Only negative values are errors. Frames already written stay on stdout, so the error
        // line may follow several complete frames.
        if (r < 0) {
            printf("error %d\n", r);
            return 0;
        }
        printf("%d\n", int(delay));
        fwrite(s.canvas.data(), 2, s.canvas.size(), stdout);
    }
    return 0;
}

int run_gifwrite(int argc, char **argv) {
    FILE *out = fopen(argv[2], "wb");
    uint16_t w = uint16_t(atoi(argv[3])), h = uint16_t(atoi(argv[4]));
    auto form = gif_pixels(atoi(argv[5]));
    bool loop = atoi(argv[6]), dither = atoi(argv[7]), swap = false;
    std::vector<uint8_t> pixels(size_t(w) * h * (form == GIF_PIXELS_L8 ? 1 : 2));
    if (fread(pixels.data(), 1, pixels.size(), stdin) != pixels.size()) {
        return 2;
    }
    // Header and frames take turns in this one buffer, each written out before the next is encoded
    // from offset 0.
    std::vector<uint8_t> buf(gif_header_size(loop) + gif_frame_size(uint32_t(w) * h));
    fwrite(buf.data(), 1, gif_encode_header(buf.data(), w, h, form, loop), out);
    for (int i = 8; i < argc; i++) {
        size_t n = gif_encode_frame(buf.data(), pixels.data(), w, h, form, swap, dither, uint16_t(atoi(argv[i])));
        fwrite(buf.data(), 1, n, out);
    }
    // 0x3B is the GIF trailer. With no delays given (argc 8) it directly follows the header.
    fputc(0x3B, out);
    fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 4 && !strcmp(argv[1], "jpeg")) {
        return run_jpeg(argv[2], atoi(argv[3]));
    }
    if (argc >= 3 && !strcmp(argv[1], "gif")) {
        return run_gif(argv[2]);
    }
    if (argc >= 8 && !strcmp(argv[1], "gifwrite")) {
        return run_gifwrite(argc, argv);
    }
    fprintf(stderr, "usage: probe jpeg FILE SCALE | gif FILE | gifwrite OUT W H FORM LOOP DITHER DELAY...\n");
    return 2;
}
