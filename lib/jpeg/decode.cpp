// The baseline JPEG decoder: markers and tables, Huffman-coded blocks, the inverse DCT, colour
// conversion and the reduction by 2^scale, one MCU at a time.
//
// Every table index, code length and coefficient position read from the file is checked
// before use; a code that matches no table entry, a run past the 64th coefficient or a DC
// category above 11 is a format error. Entropy data that meets a marker early reads on as
// zero bits, as other decoders do.
#include "lib/jpeg/jpeg.h"

#include <string.h>

// No codes are stored: decode_huffman derives them from the counts while it reads bits.
struct jpeg_huffman {
    uint8_t counts[16];  // codes of each length 1..16
    uint8_t values[162]; // the symbols in code order (162 is the most a baseline AC table has)
};

// Lives in the memory the caller gives to jpeg_prepare. Samples are filled in scan order, luma
// blocks first, so the chroma blocks sit at hmax * vmax and the one after it. out has room for the
// largest MCU at full size.
struct jpeg_work {
    uint8_t in[512];
    jpeg_huffman huff[4];        // DC 0, DC 1, AC 0, AC 1
    uint16_t quant[4][64];       // in zigzag order
    uint8_t samples[6][64];      // one MCU: up to four luma blocks and two chroma blocks
    uint16_t out[16 * 16];
};
static_assert(sizeof(jpeg_work) <= JPEG_WORK_SIZE, "the work area holds the decoder's tables");

namespace {

// Maps a coefficient's place in the file to row * 8 + column: entry 2 is 8, which is row 1, column
// 0.
constexpr uint8_t ZIGZAG[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// IDCT[x][u] = C(u)/2 * cos((2x + 1) u pi / 16), times 4096.
constexpr int16_t IDCT[8][8] = {
    {1448, 2009, 1892, 1703, 1448, 1138, 784, 400},
    {1448, 1703, 784, -400, -1448, -2009, -1892, -1138},
    {1448, 1138, -784, -2009, -1448, 400, 1892, 1703},
    {1448, 400, -1892, -1138, 1448, 1703, -784, -2009},
    {1448, -400, -1892, 1138, 1448, -1703, -784, 2009},
    {1448, -1138, -784, 2009, -1448, -400, 1892, -1703},
    {1448, -1703, 784, 400, -1448, 2009, -1892, 1138},
    {1448, -2009, 1892, -1703, 1448, -1138, 784, -400}};

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---- input ----------------------------------------------------------------------------

int next_byte(jpeg_decoder *d) {
    // A failure is lasting: both positions stay 0, so later calls come back here, skip the
    // callback and return -1 again. Callers may therefore read several bytes and test only the
    // last.
    if (d->in_pos == d->in_len) {
        d->in_pos = 0;
        d->in_len = uint16_t(d->input_failed ? 0 : d->input(d, d->work->in, sizeof d->work->in));
        if (d->in_len == 0) {
            d->input_failed = true;
            return -1;
        }
    }
    return d->work->in[d->in_pos++];
}

int next_u16(jpeg_decoder *d) {
    int hi = next_byte(d), lo = next_byte(d);
    return hi < 0 || lo < 0 ? -1 : hi << 8 | lo;
}

// Uses up the buffered bytes first, then asks the callback to pass over the rest by giving it a
// null buffer. With 100 bytes buffered, a skip of 700 requests 600.
bool skip(jpeg_decoder *d, size_t n) {
    size_t buffered = size_t(d->in_len - d->in_pos);
    if (n <= buffered) {
        d->in_pos = uint16_t(d->in_pos + n);
        return true;
    }
    n -= buffered;
    d->in_pos = d->in_len;
    return d->input(d, nullptr, n) == n;
}

// ---- tables ---------------------------------------------------------------------------

int read_quant(jpeg_decoder *d, int len) {
    // One segment may hold several tables, each of 65 bytes, or 129 with 16-bit entries. The
    // remaining length is checked before each table is read.
    while (len > 0) {
        int pq = next_byte(d);
        if (pq < 0) {
            return JPEG_ERR_INPUT;
        }
        int precision = pq >> 4, id = pq & 15;
        if (precision > 1 || id > 3 || len < 1 + 64 * (precision + 1)) {
            return JPEG_ERR_FORMAT;
        }
        for (int k = 0; k < 64; k++) {
            int q = precision ? next_u16(d) : next_byte(d);
            if (q < 0) {
                return JPEG_ERR_INPUT;
            }
            d->work->quant[id][k] = uint16_t(q);
        }
        // Records that the table exists; read_scan refuses a component whose table was never
        // defined.
        d->have_qt |= uint8_t(1 << id);
        len -= 1 + 64 * (precision + 1);
    }
    return len == 0 ? JPEG_OK : JPEG_ERR_FORMAT;
}

int read_huffman(jpeg_decoder *d, int len) {
    while (len > 0) {
        int tc = next_byte(d);
        if (tc < 0) {
            return JPEG_ERR_INPUT;
        }
        int cls = tc >> 4, id = tc & 15;
        if (cls > 1 || id > 1 || len < 17) {
            return JPEG_ERR_FORMAT;
        }
        // The slot order DC 0, DC 1, AC 0, AC 1 is shared by the have_ht bits and by the td and ta
        // numbers set in read_scan.
        jpeg_huffman &h = d->work->huff[cls * 2 + id];
        int total = 0;
        for (uint8_t &c : h.counts) {
            int n = next_byte(d);
            if (n < 0) {
                return JPEG_ERR_INPUT;
            }
            c = uint8_t(n);
            total += n;
        }
        // Must come before the symbols are stored, as 16 counts of up to 255 could add up to far
        // more than values can hold.
        if (total > int(sizeof h.values) || len < 17 + total) {
            return JPEG_ERR_FORMAT;
        }
        for (int i = 0; i < total; i++) {
            int v = next_byte(d);
            if (v < 0) {
                return JPEG_ERR_INPUT;
            }
            h.values[i] = uint8_t(v);
        }
        d->have_ht |= uint8_t(1 << (cls * 2 + id));
        len -= 17 + total;
    }
    return len == 0 ? JPEG_OK : JPEG_ERR_FORMAT;
}

int read_frame(jpeg_decoder *d, int len) {
    // Separate declarators are evaluated left to right, so the fields are read in file order.
    // Since input failures last, testing n covers all four.
    int precision = next_byte(d), h = next_u16(d), w = next_u16(d), n = next_byte(d);
    if (n < 0) {
        return JPEG_ERR_INPUT;
    }
    if (precision != 8 || (n != 1 && n != 3)) {
        return JPEG_ERR_FEATURE;
    }
    if (w == 0 || h == 0 || len != 6 + 3 * n) {
        return JPEG_ERR_FORMAT;
    }
    d->width = uint16_t(w);
    d->height = uint16_t(h);
    d->ncomp = uint8_t(n);
    for (int i = 0; i < n; i++) {
        jpeg_component &c = d->comp[i];
        int id = next_byte(d), hv = next_byte(d), tq = next_byte(d);
        if (tq < 0) {
            return JPEG_ERR_INPUT;
        }
        c = {uint8_t(id), uint8_t(hv >> 4), uint8_t(hv & 15), uint8_t(tq), 0, 0, 0};
        if (tq > 3 || c.h == 0 || c.v == 0) {
            return JPEG_ERR_FORMAT;
        }
        // Only the first component may have factors of 2. This limits an MCU to four luma and two
        // chroma blocks, the size of samples, and convert_mcu relies on chroma being one block
        // each.
        if (c.h > 2 || c.v > 2 || (i > 0 && (c.h != 1 || c.v != 1))) {
            return JPEG_ERR_FEATURE;
        }
    }
    // A grey image is one block an MCU whatever its factors say.
    d->hmax = n == 1 ? 1 : d->comp[0].h;
    d->vmax = n == 1 ? 1 : d->comp[0].v;
    // The component's own factors must be reset too, because jpeg_decompress takes the number of
    // blocks from them.
    if (n == 1) {
        d->comp[0].h = d->comp[0].v = 1;
    }
    return JPEG_OK;
}

int read_scan(jpeg_decoder *d, int len) {
    int n = next_byte(d);
    if (n < 0) {
        return JPEG_ERR_INPUT;
    }
    if (d->ncomp == 0 || len != 4 + 2 * n) {
        return JPEG_ERR_FORMAT;
    }
    if (n != d->ncomp) {
        return JPEG_ERR_FEATURE;  // one scan per component
    }
    // Components must appear in the same order as in the frame header, since they are matched by
    // position and the id is only compared.
    for (int i = 0; i < n; i++) {
        int id = next_byte(d), t = next_byte(d);
        if (t < 0) {
            return JPEG_ERR_INPUT;
        }
        jpeg_component &c = d->comp[i];
        if (id != c.id || (t >> 4) > 1 || (t & 15) > 1) {
            return JPEG_ERR_FORMAT;
        }
        c.td = uint8_t(t >> 4);
        // The 2 makes ta a direct index into huff: a selector byte of 0x11 gives td = 1 and ta =
        // 3.
        c.ta = uint8_t(2 + (t & 15));
        if (!(d->have_ht & (1 << c.td)) || !(d->have_ht & (1 << c.ta)) || !(d->have_qt & (1 << c.tq))) {
            return JPEG_ERR_FORMAT;
        }
    }
    // A sequential scan covers all coefficients, 0 to 63, at full precision; other values belong
    // to progressive files.
    int ss = next_byte(d), se = next_byte(d), a = next_byte(d);
    if (a < 0) {
        return JPEG_ERR_INPUT;
    }
    return ss == 0 && se == 63 && a == 0 ? JPEG_OK : JPEG_ERR_FORMAT;
}

// ---- entropy decoding -----------------------------------------------------------------

// Tops up the bit buffer to at least 25 bits, removing stuffed zero bytes.
void fill_bits(jpeg_decoder *d) {
    // Valid bits sit at the top of the word, the next one in bit 31. With 10 bits held, a new byte
    // is shifted left by 14, just below them, then another by 6, which leaves 26.
    while (d->nbits <= 24) {
        int b = 0;
        if (!d->marker) {
            b = next_byte(d);
            if (b < 0) {
                b = 0;
                d->marker = 0xD9;  // no more input: read on as zeros
            } else if (b == 0xFF) {
                // FF 00 stands for a data byte FF. FF followed by another value is a marker: it is
                // remembered, nothing past it is consumed, and zero bytes are supplied until
                // restart clears it.
                int m = next_byte(d);
                while (m == 0xFF) {
                    m = next_byte(d);
                }
                if (m != 0) {
                    d->marker = uint8_t(m < 0 ? 0xD9 : m);
                    b = 0;
                }
            }
        }
        d->bits |= uint32_t(b) << (24 - d->nbits);
        d->nbits = uint8_t(d->nbits + 8);
    }
}

// n must be at least 1, since a shift by 32 is undefined; decode_block calls this for a value only
// when its size is not zero.
int get_bits(jpeg_decoder *d, int n) {
    if (d->nbits < n) {  // n is at most 16 and a fill leaves at least 25 bits
        fill_bits(d);
    }
    int v = int(d->bits >> (32 - n));
    d->bits <<= n;
    d->nbits = uint8_t(d->nbits - n);
    return v;
}

// Canonical Huffman decoding a bit at a time: the codes of each length follow the previous
// length's, so "first" is the first code of the current length.
int decode_huffman(jpeg_decoder *d, const jpeg_huffman &h) {
    // Counts of 0, 2 and 1 for lengths 1 to 3 give the codes 00, 01 and 100. Reading 100, first is
    // 4 and index is 2 at length 3, so the result is values[2]. The position stays below the sum
    // of the counts, which read_huffman has limited.
    int code = 0, first = 0, index = 0;
    for (int len = 0; len < 16; len++) {
        code |= get_bits(d, 1);
        int count = h.counts[len];
        if (code - first < count) {
            return h.values[index + code - first];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Turns s raw bits into a signed value; the lower half of the range stands for negatives. With s =
// 3, 4 to 7 stay as they are and 0 to 3 become -7 to -4. s must be at least 1.
int extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

// Two one-dimensional passes, rows then columns. A lone DC of 80 gives (80 * 1448 + 512) >> 10 =
// 113 in the first row, then (113 * 1448 + 8192) >> 14 = 10, and 138 after the shift by 128.
// Inputs must lie within 16 bits: the factors for one output add up to 10822 in magnitude, so the
// sums then fit 32 bits.
void idct(const int32_t *coef, uint8_t *out) {
    int32_t tmp[64];
    for (int y = 0; y < 8; y++) {  // rows: 2 fraction bits kept
        const int32_t *row = coef + 8 * y;
        // The shortcut gives the same values as the full sum, because the first factor is 1448 for
        // every x.
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {  // most rows: DC only
            int32_t v = clamp((row[0] * IDCT[0][0] + 512) >> 10, -32768, 32767);
            for (int x = 0; x < 8; x++) {
                tmp[8 * y + x] = v;
            }
            continue;
        }
        for (int x = 0; x < 8; x++) {
            int32_t s = 0;
            for (int u = 0; u < 8; u++) {
                s += row[u] * IDCT[x][u];
            }
            tmp[8 * y + x] = clamp((s + 512) >> 10, -32768, 32767);
        }
    }
    for (int x = 0; x < 8; x++) {
        for (int y = 0; y < 8; y++) {
            int32_t s = 0;
            for (int v = 0; v < 8; v++) {
                s += tmp[8 * v + x] * IDCT[y][v];
            }
            // The 2 fraction bits of the row pass and the 12 of the factors make the 14 removed
            // here. Adding 128 undoes the level shift of the stored samples.
            out[8 * y + x] = uint8_t(clamp(((s + 8192) >> 14) + 128, 0, 255));
        }
    }
}

// Reads one block and writes its 64 samples to out. It uses the tables without checking that they
// exist, which read_scan has done.
int decode_block(jpeg_decoder *d, jpeg_component &c, uint8_t *out) {
    jpeg_work &w = *d->work;
    const uint16_t *q = w.quant[c.tq];
    int32_t coef[64] = {};
    int t = decode_huffman(d, w.huff[c.td]);
    if (t < 0 || t > 11) {
        return JPEG_ERR_FORMAT;
    }
    int diff = t ? extend(get_bits(d, t), t) : 0;
    // DC is coded as the difference from the same component's previous block, so pred must survive
    // between calls. The clamp keeps it in 16 bits, and its product with a 16-bit quantizer then
    // still fits an int.
    c.pred = int16_t(clamp(c.pred + diff, -32768, 32767));
    coef[0] = clamp(c.pred * q[0], -32768, 32767);
    for (int k = 1; k < 64;) {
        int rs = decode_huffman(d, w.huff[c.ta]);
        if (rs < 0) {
            return JPEG_ERR_FORMAT;
        }
        // The high half is the number of zeros to skip, the low half the size of the value: 0x23
        // skips two and reads three bits. With size 0, a run of 15 means sixteen zeros and
        // anything else ends the block.
        int r = rs >> 4, s = rs & 15;
        if (s == 0) {
            if (r != 15) {
                break;
            }
            k += 16;
            continue;
        }
        k += r;
        if (k > 63) {
            return JPEG_ERR_FORMAT;
        }
        // q is indexed by k because the tables stay in zigzag order, while coef is in the row
        // order idct expects.
        coef[ZIGZAG[k]] = clamp(extend(get_bits(d, s), s) * q[k], -32768, 32767);
        k++;
    }
    idct(coef, out);
    return JPEG_OK;
}

// At a restart interval's end: drop the partial byte, find the RSTn marker, reset predictors.
void restart(jpeg_decoder *d) {
    // Dropping the buffer loses nothing of the next interval, because fill_bits stops consuming at
    // a marker. If it has already met one, the search below is skipped.
    d->bits = 0;
    d->nbits = 0;
    while (!d->marker) {
        int b = next_byte(d);
        if (b < 0) {
            d->marker = 0xD9;
        } else if (b == 0xFF) {
            int m = next_byte(d);
            if (m > 0 && m != 0xFF) {
                d->marker = uint8_t(m);
            }
        }
    }
    if (d->marker >= 0xD0 && d->marker <= 0xD7) {
        d->marker = 0;  // a marker that is not a restart stays: the data reads on as zeros
    }
    // The first block after a restart is coded against a DC of zero.
    for (jpeg_component &c : d->comp) {
        c.pred = 0;
    }
}

// ---- colour and output ----------------------------------------------------------------

uint16_t rgb565(int y, int cb, int cr) {
    // Chroma is centred on 128. The factors are scaled by 65536, 91881 being 1.402: y = 100 with
    // cr = 228 gives a red of 100 + 140 = 240.
    cb -= 128;
    cr -= 128;
    int r = clamp(y + ((91881 * cr + 32768) >> 16), 0, 255);
    int g = clamp(y + ((-22554 * cb - 46802 * cr + 32768) >> 16), 0, 255);
    int b = clamp(y + ((116130 * cb + 32768) >> 16), 0, 255);
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Converts the MCU's samples into w x h output pixels, each the mean of a 2^scale square.
void convert_mcu(jpeg_decoder *d, int scale, int w, int h) {
    jpeg_work &k = *d->work;
    const int hmax = d->hmax, vmax = d->vmax, n = 1 << scale;
    const uint8_t *cb = k.samples[hmax * vmax], *cr = k.samples[hmax * vmax + 1];
    for (int oy = 0; oy < h; oy++) {
        for (int ox = 0; ox < w; ox++) {
            int sy = 0, scb = 0, scr = 0;
            for (int j = 0; j < n; j++) {
                for (int i = 0; i < n; i++) {
                    // px and py are full-size positions within the MCU. With two luma blocks
                    // across, px = 9 and py = 3 fall in block 1, sample 25.
                    int px = (ox << scale) + i, py = (oy << scale) + j;
                    sy += k.samples[(py >> 3) * hmax + (px >> 3)][(py & 7) * 8 + (px & 7)];
                    if (d->ncomp == 3) {
                        // Subsampled chroma is repeated, not interpolated: with hmax = 2, columns
                        // 8 and 9 both read chroma column 4.
                        int c = (py / vmax) * 8 + px / hmax;
                        scb += cb[c];
                        scr += cr[c];
                    }
                }
            }
            int area = n * n, half = area / 2;
            int y = (sy + half) / area;
            // Rows are packed w pixels apart, so a clipped MCU at the right edge has a shorter
            // stride than the others.
            k.out[oy * w + ox] = d->ncomp == 3
                ? rgb565(y, (scb + half) / area, (scr + half) / area)
                : uint16_t((y >> 3) << 11 | (y >> 2) << 5 | y >> 3);
        }
    }
}

}  // namespace

// Reads everything up to and including the scan header, leaving the input at the first
// entropy-coded byte for jpeg_decompress. The record is cleared first, so after a refused
// parameter or work area d->work is null and decompression is refused as well.
int jpeg_prepare(jpeg_decoder *d, jpeg_input_fn input, void *work, size_t work_size, void *ctx) {
    memset(d, 0, sizeof *d);
    d->input = input;
    d->ctx = ctx;
    if (!input || !work || (reinterpret_cast<uintptr_t>(work) & 3)) {
        return JPEG_ERR_PARAMETER;
    }
    if (work_size < sizeof(jpeg_work)) {
        return JPEG_ERR_MEMORY;
    }
    d->work = static_cast<jpeg_work *>(work);
    if (next_byte(d) != 0xFF || next_byte(d) != 0xD8) {
        return d->input_failed ? JPEG_ERR_INPUT : JPEG_ERR_FORMAT;
    }
    for (;;) {
        int b = next_byte(d);
        while (b == 0xFF) {  // fill bytes before a marker
            int m = next_byte(d);
            if (m != 0xFF) {
                // The 0x100 bit tells a marker from an ordinary byte, which is an error at this
                // place.
                b = m < 0 ? -1 : 0x100 | m;
                break;
            }
        }
        if (b < 0) {
            return JPEG_ERR_INPUT;
        }
        if (b < 0x100) {
            return JPEG_ERR_FORMAT;
        }
        int marker = b & 0xFF;
        // These markers carry no length field, so they cannot be handled as segments here.
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            return JPEG_ERR_FORMAT;
        }
        int len = next_u16(d);
        if (len < 0) {
            return JPEG_ERR_INPUT;
        }
        if (len < 2) {
            return JPEG_ERR_FORMAT;
        }
        // The stored length includes its own two bytes.
        len -= 2;
        int r = JPEG_OK;
        switch (marker) {
        case 0xC0:
        case 0xC1:
            // A non-zero ncomp means a frame header has already been read; a second one is
            // refused.
            r = d->ncomp ? JPEG_ERR_FORMAT : read_frame(d, len);
            break;
        case 0xC2:
        case 0xC6:
        case 0xCA:
        case 0xCE:
            return JPEG_ERR_PROGRESSIVE;
        case 0xC3: case 0xC5: case 0xC7: case 0xC9: case 0xCB: case 0xCD: case 0xCF: case 0xCC:
            return JPEG_ERR_FEATURE;
        case 0xC4:
            r = read_huffman(d, len);
            break;
        case 0xDB:
            r = read_quant(d, len);
            break;
        case 0xDD:
            if (len != 2) {
                return JPEG_ERR_FORMAT;
            }
            r = next_u16(d);
            d->restart_interval = uint16_t(r < 0 ? 0 : r);
            r = r < 0 ? JPEG_ERR_INPUT : JPEG_OK;
            break;
        case 0xDA:
            r = read_scan(d, len);
            return d->input_failed ? JPEG_ERR_INPUT : r;
        default:  // application data and comments
            r = skip(d, size_t(len)) ? JPEG_OK : JPEG_ERR_INPUT;
        }
        // Tested before r, so that an input failure is reported as such even when a reader
        // returned another status.
        if (d->input_failed) {
            return JPEG_ERR_INPUT;
        }
        if (r != JPEG_OK) {
            return r;
        }
    }
}

// Works once per jpeg_prepare, as it consumes the input and advances the bit buffer and
// predictors.
int jpeg_decompress(jpeg_decoder *d, jpeg_output_fn output, int scale) {
    if (!d->work || d->ncomp == 0 || scale < 0 || scale > 3 || !output) {
        return JPEG_ERR_PARAMETER;
    }
    // Example: 100 x 50 pixels with 16 x 16 MCUs at scale 1 give ow = 8, sw = 50, sh = 25, cols =
    // 7 and rows = 4. The last MCU starts at 48, 24 and is clipped to 2 x 1 pixels.
    const int mw = 8 * d->hmax, mh = 8 * d->vmax;
    const int ow = mw >> scale, oh = mh >> scale;
    const int sw = (d->width + (1 << scale) - 1) >> scale, sh = (d->height + (1 << scale) - 1) >> scale;
    const int cols = (d->width + mw - 1) / mw, rows = (d->height + mh - 1) / mh;
    int until_restart = d->restart_interval;
    for (int my = 0; my < rows; my++) {
        for (int mx = 0; mx < cols; mx++) {
            // With an interval of 4, MCUs 0 to 3 count down to 0 and MCU 4 restarts. The counter
            // is then set to 3 because MCU 4 already belongs to the new interval.
            if (d->restart_interval && until_restart-- == 0) {
                restart(d);
                until_restart = d->restart_interval - 1;
            }
            int block = 0;
            for (int ci = 0; ci < d->ncomp; ci++) {
                jpeg_component &c = d->comp[ci];
                for (int i = 0; i < c.h * c.v; i++) {
                    int r = decode_block(d, c, d->work->samples[block++]);
                    if (r != JPEG_OK) {
                        return r;
                    }
                }
            }
            // fill_bits hides the end of the input behind zeros, so the flag is tested here before
            // the MCU's pixels are handed out.
            if (d->input_failed) {
                return JPEG_ERR_INPUT;
            }
            int left = mx * ow, top = my * oh;
            int w = sw - left < ow ? sw - left : ow, h = sh - top < oh ? sh - top : oh;
            convert_mcu(d, scale, w, h);
            // The right and bottom coordinates are inclusive. A false result stops decoding at
            // once.
            if (!output(d, d->work->out, left, top, left + w - 1, top + h - 1)) {
                return JPEG_INTERRUPTED;
            }
        }
    }
    return JPEG_OK;
}
