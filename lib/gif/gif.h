// A GIF87a/GIF89a decoder that plays an animation frame by frame, and the writer's encoder.
//
// The decoder reads its file through the caller's read and seek callbacks and hands every
// decoded line to a line callback; it keeps no canvas of its own, so the caller's bitmap is the
// canvas. Nothing is allocated: the whole state (LZW tables, the current palette in both forms,
// one line of indices and a small input buffer) is one record of about 18 KB that the caller
// places where it likes (inside a Python object on the board). Canvases up to GIF_MAX_WIDTH
// pixels wide are played; every length and code read from the file is checked before use.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int GIF_MAX_WIDTH = 320;

enum gif_status : int {
    GIF_OK = 0,
    GIF_ERR_FORMAT = 1,     // not a GIF, or a damaged header
    GIF_ERR_TOO_WIDE = 2,   // the canvas is wider than GIF_MAX_WIDTH
    GIF_ERR_IO = 3,         // the read or seek callback failed
    GIF_ERR_DATA = -1,      // a damaged frame (negative: playing failed)
    GIF_ERR_EMPTY = -2,     // a file without frames
};

enum gif_palette_form : uint8_t { GIF_PALETTE_RGB565, GIF_PALETTE_RGB888 };

// One decoded line of a frame. x and width are on the canvas; y counts from the frame's top.
struct gif_line {
    int x, y, frame_top, width;
    const uint8_t *pixels;         // palette indices
    const uint16_t *palette565;    // 256 entries, little-endian RGB565 values
    const uint8_t *palette888;     // 256 entries of red, green, blue
    bool has_transparent;
    uint8_t transparent;
    bool new_palette;              // the first line since the palette changed
};

// The callbacks return the bytes read (negative on error) and the new position (negative on error).
typedef int32_t (*gif_read_fn)(void *ctx, uint8_t *buf, int32_t len);
typedef int32_t (*gif_seek_fn)(void *ctx, int32_t pos);
typedef void (*gif_line_fn)(void *ctx, const gif_line *line);

struct gif_info {
    int32_t duration_ms, frame_count, min_delay_ms, max_delay_ms;
};

struct gif_decoder {
    gif_read_fn read;
    gif_seek_fn seek;
    gif_line_fn draw;
    void *ctx;
    int32_t file_size;
    int32_t first_block;       // file offset of the first block after the global table
    int32_t pos;               // file offset of inbuf[0]
    uint16_t in_len, in_pos;   // bytes buffered, next byte
    uint16_t width, height;    // the canvas
    uint8_t palette_form;
    uint8_t background;
    uint16_t global_size;      // entries of the global table, 0 when there is none
    // The previous frame, for its disposal before the next frame is drawn.
    uint16_t prev_left, prev_top, prev_w, prev_h;
    uint8_t prev_disposal;
    bool palette_changed;      // no line has been drawn with the current palette yet
    uint8_t inbuf[256];
    uint8_t global888[256 * 3];
    uint8_t frame888[256 * 3];
    uint16_t frame565[256];
    uint8_t line[GIF_MAX_WIDTH];
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t stack[4096];
};

void gif_begin(gif_decoder *d, gif_palette_form form);
// Reads the header and the global colour table. Returns GIF_OK or a gif_status.
int gif_open(gif_decoder *d, gif_read_fn read, gif_seek_fn seek, gif_line_fn draw, void *ctx,
             int32_t file_size);
// Scans the whole file for its frames and delays; the play position is kept.
int gif_get_info(gif_decoder *d, gif_info *info);
// Decodes the next frame (after the last, the first again), calling draw for every line; stores
// the frame's delay. Returns GIF_OK, or a negative gif_status.
int gif_play_frame(gif_decoder *d, int32_t *delay_ms);

// ---- the writer's encoder: a fixed 128-colour table and uncompressed LZW data -------------

enum gif_pixels : uint8_t { GIF_PIXELS_L8, GIF_PIXELS_RGB565, GIF_PIXELS_BGR565 };

// Bytes of the file header (signature, screen, table, looping extension) and of one frame.
constexpr size_t gif_header_size(bool loop) { return 13 + 384 + (loop ? 19 : 0); }
constexpr uint64_t gif_frame_size(uint32_t pixels) {
    return 8 + 11 + uint64_t(pixels) + 2 * ((uint64_t(pixels) + 125) / 126) + 3;
}
size_t gif_encode_header(uint8_t *out, uint16_t width, uint16_t height, gif_pixels pixels, bool loop);
// Encodes one frame of width x height pixels (1 byte each for L8, 2 for the 16-bit forms).
size_t gif_encode_frame(uint8_t *out, const uint8_t *src, uint16_t width, uint16_t height,
                        gif_pixels pixels, bool byteswap, bool dither, uint16_t delay_cs);
