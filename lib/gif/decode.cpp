// The GIF decoder: header, blocks and extensions, the LZW image data and interlaced rows.
//
// Input goes through a 256-byte buffer refilled by the read callback. A file that ends in the
// middle of a frame ends that frame (the lines decoded so far were drawn); an LZW code that is
// not yet defined fails the frame. Disposal "restore to background" repaints the previous
// frame's rectangle with the background colour before the next frame; "restore to previous"
// would need a copy of the canvas and is played as "leave in place".
#include "lib/gif/gif.h"

#include <string.h>

namespace {

// Returns the next input byte, or -1 when the callback delivers nothing. d->pos is the file offset
// of inbuf[0], so d->pos + d->in_pos is the offset of the next unread byte; code that saves a
// position relies on this sum.
int next_byte(gif_decoder *d) {
    if (d->in_pos == d->in_len) {
        d->pos += d->in_len;
        // Emptying the buffer before the read keeps pos right when the read fails: a repeated call
        // adds zero to it.
        d->in_pos = d->in_len = 0;
        int32_t n = d->read(d->ctx, d->inbuf, sizeof d->inbuf);
        if (n <= 0) {
            return -1;
        }
        // Clamped so that a callback reporting more than it was asked for cannot move in_pos past
        // inbuf.
        d->in_len = uint16_t(n > int32_t(sizeof d->inbuf) ? sizeof d->inbuf : n);
    }
    return d->inbuf[d->in_pos++];
}

int next_u16(gif_decoder *d) {
    // Declarators are evaluated left to right, so the low byte is read first: 0x40 then 0x01 gives
    // 320.
    int lo = next_byte(d), hi = next_byte(d);
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
}

// On success the buffered bytes are dropped, since they belong to the old position; the next
// next_byte refills from pos.
bool seek_to(gif_decoder *d, int32_t pos) {
    if (d->seek(d->ctx, pos) != pos) {
        return false;
    }
    d->pos = pos;
    d->in_pos = d->in_len = 0;
    return true;
}

bool read_table(gif_decoder *d, uint8_t *rgb, int entries) {
    // The whole table is cleared, so rgb must hold 768 bytes, and pixel indices beyond a short
    // table show as black. With entries 0 nothing is read and the table is all black.
    memset(rgb, 0, 256 * 3);
    for (int i = 0; i < entries * 3; i++) {
        int c = next_byte(d);
        if (c < 0) {
            return false;
        }
        rgb[i] = uint8_t(c);
    }
    return true;
}

// Skips a chain of sub-blocks up to and including its terminator.
bool skip_sub_blocks(gif_decoder *d) {
    for (;;) {
        int n = next_byte(d);
        if (n <= 0) {
            return n == 0;
        }
        while (n--) {
            if (next_byte(d) < 0) {
                return false;
            }
        }
    }
}

// Makes rgb the active palette in both colour forms. rgb may be frame888 itself, when a local
// table was read straight into it; the copy is then skipped, as memcpy must not overlap.
void set_frame_palette(gif_decoder *d, const uint8_t *rgb) {
    if (rgb != d->frame888) {
        memcpy(d->frame888, rgb, sizeof d->frame888);
    }
    for (int i = 0; i < 256; i++) {
        const uint8_t *c = d->frame888 + 3 * i;
        // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 0xFC00.
        d->frame565[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
    }
    d->palette_changed = true;
}

// Sends one line, clipped to the canvas.
void draw_line(gif_decoder *d, int left, int top, int row, int width, bool has_t, uint8_t t) {
    // row counts from the frame's top, while left and top are canvas positions. Pixels come from
    // d->line.
    int w = width;
    if (w > GIF_MAX_WIDTH) {
        w = GIF_MAX_WIDTH;
    }
    // On a canvas 320 wide, left 300 and width 100 leave 20 pixels; a frame starting beyond the
    // right edge gives zero or less and is not sent.
    if (left + w > d->width) {
        w = d->width - left;
    }
    if (w <= 0 || top + row >= d->height) {
        return;
    }
    gif_line line = {left, row, top, w, d->line, d->frame565, d->frame888, has_t, t, d->palette_changed};
    // Cleared only after a line has carried the flag, so a clipped-away line does not lose the
    // palette change.
    d->palette_changed = false;
    d->draw(d->ctx, &line);
}

void dispose_previous(gif_decoder *d) {
    if (d->prev_disposal != 2) {
        return;
    }
    // The background index refers to the global table, so that palette must be active here. This
    // overwrites frame888 and d->line, so it has to run before the next frame's palette and pixels
    // are loaded.
    set_frame_palette(d, d->global888);
    memset(d->line, d->background, sizeof d->line);
    for (int row = 0; row < d->prev_h; row++) {
        draw_line(d, d->prev_left, d->prev_top, row, d->prev_w, false, 0);
    }
    d->prev_disposal = 0;
}

// The rows of a frame in the order they are stored: 4 passes when interlaced.
struct row_order {
    int height, row, pass;
    bool interlaced;
    // Moves to the next stored row, false after the last. Interlaced with height 10, the order is
    // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    bool advance() {
        static constexpr uint8_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (!interlaced) {
            return ++row < height;
        }
        row += step[pass];
        // A loop, because in a low frame a whole pass may have no row: with height 1, passes 1 to
        // 3 are all skipped.
        while (row >= height) {
            if (++pass == 4) {
                return false;
            }
            row = start[pass];
        }
        return true;
    }
};

// Position and size as stored in the file, not clipped; t has meaning only when has_t is set.
struct frame {
    int left, top, width, height;
    bool has_t;
    uint8_t t;
};

// LZW-decodes one frame's image data, drawing each row as it completes.
int decode_image(gif_decoder *d, const frame &f, bool interlaced) {
    int min_size = next_byte(d);
    if (min_size < 1 || min_size > 8) {
        return GIF_ERR_DATA;
    }
    // With min_size 8, clear is 256, eoi is 257, the first free code is 258 and codes start 9 bits
    // wide.
    const int clear = 1 << min_size, eoi = clear + 1;
    for (int i = 0; i < clear; i++) {
        d->prefix[i] = 0;
        d->suffix[i] = uint8_t(i);
    }
    int width = min_size + 1, next = clear + 2, old = -1, first = 0;
    uint32_t bits = 0;
    int nbits = 0, block_left = 0, x = 0;
    // A frame without area draws nothing, but its codes are still read.
    bool rows_left = f.height > 0 && f.width > 0;
    row_order rows = {f.height, 0, 0, interlaced};
    for (;;) {
        // Codes are packed from the lowest bit up and may straddle bytes and sub-blocks. At most
        // 11 bits are left over before a byte is added, so 32 bits are ample.
        while (nbits < width) {
            if (block_left == 0) {
                block_left = next_byte(d);
                if (block_left <= 0) {
                    return GIF_OK;  // the data ended early: the rows so far stay drawn
                }
            }
            int c = next_byte(d);
            if (c < 0) {
                return GIF_OK;
            }
            block_left--;
            bits |= uint32_t(c) << nbits;
            nbits += 8;
        }
        // Bytes 0x00, 0x51 at width 9 give code 256, leaving 7 bits with the value 40.
        int code = int(bits & ((1u << width) - 1));
        bits >>= width;
        nbits -= width;
        if (code == clear) {
            width = min_size + 1;
            next = clear + 2;
            old = -1;
            continue;
        }
        if (code == eoi) {
            break;
        }
        int sp = 0, in = code;
        // The first code after a clear has no predecessor: it must be a plain pixel value, and it
        // adds no table entry.
        if (old < 0) {
            if (code >= clear) {
                return GIF_ERR_DATA;
            }
            d->stack[sp++] = uint8_t(code);
            first = code;
        } else {
            // code == next names the entry about to be made below, which is legal unless the table
            // is full and no entry will follow.
            if (code > next || (code == next && next == 4096)) {
                return GIF_ERR_DATA;
            }
            // The entry being made is the previous string plus its own first pixel. That last
            // pixel is pushed first, as the stack is emptied in reverse. With min_size 2, codes 4,
            // 1, 6 yield pixel 1, then 1, 1.
            if (code == next) {
                d->stack[sp++] = uint8_t(first);
                code = old;
            }
            while (code >= clear) {  // chains only go to smaller codes, so sp stays below 4096
                d->stack[sp++] = d->suffix[code];
                code = d->prefix[code];
            }
            first = code;
            d->stack[sp++] = uint8_t(first);
            // The new entry is the previous string plus this string's first pixel. Width grows
            // once next no longer fits: at width 3, filling entry 7 makes next 8 and width 4. A
            // full table stays in use unchanged until a clear.
            if (next < 4096) {
                d->prefix[next] = uint16_t(old);
                d->suffix[next] = uint8_t(first);
                if (++next == 1 << width && width < 12) {
                    width++;
                }
            }
        }
        // The walk above changed code, so the code as read is kept in in.
        old = in;
        while (sp > 0 && rows_left) {
            uint8_t px = d->stack[--sp];
            // Pixels beyond the line buffer are counted but not stored, so that rows still break
            // at f.width.
            if (x < GIF_MAX_WIDTH) {
                d->line[x] = px;
            }
            if (++x == f.width) {
                draw_line(d, f.left, f.top, rows.row, f.width, f.has_t, f.t);
                x = 0;
                rows_left = rows.advance();
            }
        }
    }
    (void)skip_sub_blocks(d);  // a file cut after the end code still showed its frame
    return GIF_OK;
}

// Reads blocks up to the next image descriptor, collecting its control extension.
// Returns 1 at an image, 0 at the trailer or the file's end, negative on damage.
int find_image(gif_decoder *d, int *delay_cs, int *disposal, bool *has_t, uint8_t *t) {
    *delay_cs = 0;
    *disposal = 0;
    *has_t = false;
    for (;;) {
        int b = next_byte(d);
        if (b == 0x2C) {
            return 1;
        }
        if (b < 0 || b == 0x3B) {
            return 0;
        }
        if (b != 0x21) {
            return GIF_ERR_DATA;
        }
        int label = next_byte(d);
        if (label == 0xF9) {
            int len = next_byte(d);
            if (len < 4) {
                return GIF_ERR_DATA;
            }
            // Flags 0x09 mean disposal 2 with a transparent index. If several control extensions
            // precede an image, the last one counts.
            int flags = next_byte(d), delay = next_u16(d), index = next_byte(d);
            if (flags < 0 || delay < 0 || index < 0) {
                return 0;
            }
            // Consumes the rest of a longer block, so that the skip below starts at a length byte.
            for (int i = 4; i < len; i++) {
                next_byte(d);
            }
            *delay_cs = delay;
            *disposal = (flags >> 2) & 7;
            *has_t = flags & 1;
            *t = uint8_t(index);
        }
        if (!skip_sub_blocks(d)) {
            return 0;
        }
    }
}

}  // namespace

void gif_begin(gif_decoder *d, gif_palette_form form) {
    // Clears just the members declared before inbuf; inbuf and what follows it keep their
    // contents.
    memset(d, 0, offsetof(gif_decoder, inbuf));
    d->palette_form = form;
}

int gif_open(gif_decoder *d, gif_read_fn read, gif_seek_fn seek, gif_line_fn draw, void *ctx,
             int32_t file_size) {
    d->read = read;
    d->seek = seek;
    d->draw = draw;
    d->ctx = ctx;
    d->file_size = file_size;
    if (!seek_to(d, 0)) {
        return GIF_ERR_IO;
    }
    uint8_t sig[6];
    for (uint8_t &c : sig) {
        int b = next_byte(d);
        if (b < 0) {
            return GIF_ERR_FORMAT;
        }
        c = uint8_t(b);
    }
    if (memcmp(sig, "GIF87a", 6) != 0 && memcmp(sig, "GIF89a", 6) != 0) {
        return GIF_ERR_FORMAT;
    }
    int w = next_u16(d), h = next_u16(d), flags = next_byte(d), bg = next_byte(d);
    // The last header byte is read only to step over it.
    if (w <= 0 || h <= 0 || flags < 0 || bg < 0 || next_byte(d) < 0) {
        return GIF_ERR_FORMAT;
    }
    // Guarantees that every accepted canvas is at most GIF_MAX_WIDTH wide, which draw_line's
    // clipping builds on.
    if (w > GIF_MAX_WIDTH) {
        return GIF_ERR_TOO_WIDE;
    }
    d->width = uint16_t(w);
    d->height = uint16_t(h);
    d->background = uint8_t(bg);
    // The low three bits give the size: 0 means 2 entries, 7 means 256.
    d->global_size = flags & 0x80 ? uint16_t(2 << (flags & 7)) : 0;
    if (!read_table(d, d->global888, d->global_size)) {
        return GIF_ERR_FORMAT;
    }
    // Offset of the first byte after the global table, where looping and gif_get_info restart.
    d->first_block = d->pos + d->in_pos;
    d->prev_disposal = 0;
    return GIF_OK;
}

int gif_get_info(gif_decoder *d, gif_info *info) {
    // The scan moves the shared input position, so the place is saved and restored; palettes and
    // the line buffer are not touched, and playback can go on afterwards.
    int32_t resume = d->pos + d->in_pos;
    *info = {0, 0, 0, 0};
    if (!seek_to(d, d->first_block)) {
        return GIF_ERR_IO;
    }
    int delay, disposal;
    bool has_t;
    uint8_t t;
    while (find_image(d, &delay, &disposal, &has_t, &t) == 1) {
        // Steps over left, top, width and height, two bytes each.
        for (int i = 0; i < 8; i++) {
            next_byte(d);
        }
        int flags = next_byte(d);
        if (flags < 0) {
            break;
        }
        if (flags & 0x80) {
            for (int i = 0; i < 3 * (2 << (flags & 7)); i++) {
                next_byte(d);
            }
        }
        next_byte(d);  // LZW minimum code size
        int32_t ms = delay * 10;
        // The first frame sets the minimum, which would otherwise stay at its initial 0.
        if (info->frame_count == 0 || ms < info->min_delay_ms) {
            info->min_delay_ms = ms;
        }
        if (ms > info->max_delay_ms) {
            info->max_delay_ms = ms;
        }
        info->duration_ms += ms;
        info->frame_count++;
        // The frame is already counted here, so one with cut-off data is still included. Damage
        // ends the scan but keeps the totals gathered so far.
        if (!skip_sub_blocks(d)) {
            break;
        }
    }
    return seek_to(d, resume) ? GIF_OK : GIF_ERR_IO;
}

int gif_play_frame(gif_decoder *d, int32_t *delay_ms) {
    int delay, disposal, found = 0;
    bool has_t;
    uint8_t t = 0;
    // Two passes at most: the second follows a rewind, so a file without any image ends in
    // GIF_ERR_EMPTY instead of looping forever.
    for (int pass = 0; pass < 2 && found != 1; pass++) {
        found = find_image(d, &delay, &disposal, &has_t, &t);
        if (found < 0) {
            return found;
        }
        if (found == 0) {  // the animation's end: start again from the first frame
            if (!seek_to(d, d->first_block)) {
                return GIF_ERR_DATA;
            }
            // The last frame's rectangle is not repainted when the animation wraps round.
            d->prev_disposal = 0;
        }
    }
    if (found != 1) {
        return GIF_ERR_EMPTY;
    }
    int left = next_u16(d), top = next_u16(d), w = next_u16(d), h = next_u16(d), flags = next_byte(d);
    if (left < 0 || top < 0 || w < 0 || h < 0 || flags < 0) {
        return GIF_ERR_DATA;
    }
    // Must come before the palette is loaded, because it replaces frame888 with the global table.
    dispose_previous(d);
    if (flags & 0x80) {
        if (!read_table(d, d->frame888, 2 << (flags & 7))) {
            return GIF_ERR_DATA;
        }
        set_frame_palette(d, d->frame888);
    } else {
        set_frame_palette(d, d->global888);
    }
    frame f = {left, top, w, h, has_t, t};
    int status = decode_image(d, f, flags & 0x40);
    // Recorded even when decoding failed, as rows may already have been drawn. The rectangle is
    // unclipped; draw_line clips it when it is repainted.
    d->prev_left = uint16_t(left);
    d->prev_top = uint16_t(top);
    d->prev_w = uint16_t(w);
    d->prev_h = uint16_t(h);
    d->prev_disposal = uint8_t(disposal);
    *delay_ms = delay * 10;
    return status;
}
