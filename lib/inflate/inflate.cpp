// The block decoder: stored, fixed-code and dynamic-code blocks (RFC 1951, 3.2).
//
// Codes are decoded canonically, a bit at a time against the count of codes of each length; the
// tables are only the counts and the symbols in code order. Code sets follow zlib's rules: an
// over-subscribed set is refused everywhere, an incomplete one is allowed for the literal/length
// and distance codes only when it is a single code of one bit, and a dynamic block must have an
// end-of-block code. A distance may reach back to the first byte of the output, never before it.
//
// The decoder stops only where the output is full: before decoding a literal or a match, inside
// a match and inside a stored block. Everything else (headers, code tables) runs to its end on
// the input that is all present.
#include <string.h>

#include "lib/inflate/inflate_internal.h"

namespace {

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int MAX_BITS = 15;
constexpr int END_OF_BLOCK = 256;

// Builds the canonical code of `n` symbols from their lengths. The result is 0 for a complete
// set (or one with no codes at all), the number of unused codes (> 0) for an incomplete set and
// a negative number for an over-subscribed one.
template <int N>
int build_code(inflate_code<N> *code, const uint8_t *lengths, int n) {
    memset(code->count, 0, sizeof code->count);
    for (int sym = 0; sym < n; sym++) {
        code->count[lengths[sym]]++;
    }
    if (code->count[0] == n) {
        return 0;
    }
    int left = 1;
    for (int len = 1; len <= MAX_BITS; len++) {
        left = (left << 1) - code->count[len];
        if (left < 0) {
            return left;
        }
    }
    uint16_t offset[MAX_BITS + 1];
    offset[1] = 0;
    for (int len = 1; len < MAX_BITS; len++) {
        offset[len + 1] = uint16_t(offset[len] + code->count[len]);
    }
    for (int sym = 0; sym < n; sym++) {
        if (lengths[sym] != 0) {
            code->symbol[offset[lengths[sym]]++] = uint16_t(sym);
        }
    }
    return left;
}

// zlib's rule for the literal/length and distance codes: complete, or a single one-bit code.
template <int N>
bool acceptable(const inflate_code<N> *code, int result, int n) {
    return result == 0 || (result > 0 && code->count[1] == 1 && n - code->count[0] == 1);
}

// The next symbol of `code`, or -1 for input that ends early or a code the set does not have.
template <int N>
int decode(inflate_state *s, const inflate_code<N> *code) {
    inflate_refill(s);
    uint32_t bits = s->bits;
    unsigned left = s->nbits;
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= MAX_BITS; len++) {
        if (left == 0) {
            return -1;
        }
        value |= int(bits & 1);
        bits >>= 1;
        left--;
        int count = code->count[len];
        if (value - first < count) {
            s->bits = bits;
            s->nbits = uint8_t(left);
            return code->symbol[index + value - first];
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

void build_fixed_codes(inflate_state *s) {
    uint8_t lengths[288];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 112);
    memset(lengths + 256, 7, 24);
    memset(lengths + 280, 8, 8);
    build_code(&s->lit, lengths, 288);
    memset(lengths, 5, 30);
    build_code(&s->dist, lengths, 30);
}

inflate_status build_dynamic_codes(inflate_state *s) {
    uint32_t hlit, hdist, hclen;
    if (!inflate_bits(s, 5, &hlit) || !inflate_bits(s, 5, &hdist) || !inflate_bits(s, 4, &hclen)) {
        return INFLATE_DATA_ERROR;
    }
    int nlen = int(hlit) + 257, ndist = int(hdist) + 1, ncode = int(hclen) + 4;
    if (nlen > 286 || ndist > 30) {
        return INFLATE_DATA_ERROR;
    }
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < ncode; i++) {
        uint32_t len;
        if (!inflate_bits(s, 3, &len)) {
            return INFLATE_DATA_ERROR;
        }
        lengths[CODE_LENGTH_ORDER[i]] = uint8_t(len);
    }
    // The code-length code goes in the distance code's room, which is not built yet.
    if (build_code(&s->dist, lengths, 19) != 0) {
        return INFLATE_DATA_ERROR;
    }
    memset(lengths, 0, 19);
    for (int i = 0; i < nlen + ndist;) {
        int sym = decode(s, &s->dist);
        if (sym < 0) {
            return INFLATE_DATA_ERROR;
        }
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        // 16: the previous length 3 to 6 times; 17: zeros 3 to 10 times; 18: zeros 11 to 138 times.
        static constexpr uint8_t REPEAT_BITS[3] = {2, 3, 7}, REPEAT_BASE[3] = {3, 3, 11};
        if (sym == 16 && i == 0) {
            return INFLATE_DATA_ERROR;
        }
        uint8_t repeated = sym == 16 ? lengths[i - 1] : 0;
        uint32_t times;
        bool ok = inflate_bits(s, REPEAT_BITS[sym - 16], &times);
        times += REPEAT_BASE[sym - 16];
        if (!ok || i + int(times) > nlen + ndist) {
            return INFLATE_DATA_ERROR;
        }
        memset(lengths + i, repeated, times);
        i += int(times);
    }
    if (lengths[END_OF_BLOCK] == 0) {
        return INFLATE_DATA_ERROR;
    }
    int lit = build_code(&s->lit, lengths, nlen);
    int dist = build_code(&s->dist, lengths + nlen, ndist);
    if (!acceptable(&s->lit, lit, nlen) || !acceptable(&s->dist, dist, ndist)) {
        return INFLATE_DATA_ERROR;
    }
    return INFLATE_DONE;
}

inflate_status read_block_header(inflate_state *s) {
    uint32_t header;
    if (!inflate_bits(s, 3, &header)) {
        return INFLATE_DATA_ERROR;
    }
    s->last_block = header & 1;
    switch (header >> 1) {
        case 0: {
            inflate_align_to_byte(s);
            if (s->in_len - s->in_pos < 4) {
                return INFLATE_DATA_ERROR;
            }
            const uint8_t *p = s->in + s->in_pos;
            uint32_t len = p[0] | p[1] << 8, nlen = p[2] | p[3] << 8;
            if (len != (~nlen & 0xFFFF)) {
                return INFLATE_DATA_ERROR;
            }
            s->in_pos += 4;
            s->stored_left = len;
            s->phase = PHASE_STORED;
            return INFLATE_DONE;
        }
        case 1:
            build_fixed_codes(s);
            s->phase = PHASE_CODES;
            return INFLATE_DONE;
        case 2:
            s->phase = PHASE_CODES;
            return build_dynamic_codes(s);
        default:
            return INFLATE_DATA_ERROR;
    }
}

// The phase after a block: the next block, or the trailer after the last.
void end_block(inflate_state *s) { s->phase = s->last_block ? PHASE_TRAILER : PHASE_BLOCK; }

inflate_status copy_stored(inflate_state *s, uint8_t *out, size_t capacity) {
    size_t room = capacity - s->out_len, available = s->in_len - s->in_pos;
    size_t n = s->stored_left < room ? s->stored_left : room;
    if (n > available) {
        n = available;
    }
    memcpy(out + s->out_len, s->in + s->in_pos, n);
    s->out_len += n;
    s->in_pos += n;
    s->stored_left -= uint32_t(n);
    if (s->stored_left == 0) {
        end_block(s);
        return INFLATE_DONE;
    }
    return n == room ? INFLATE_NEED_OUTPUT : INFLATE_DATA_ERROR;
}

// Copies what fits of the pending match; true when it is all copied.
bool copy_match(inflate_state *s, uint8_t *out, size_t capacity) {
    uint8_t *to = out + s->out_len;
    const uint8_t *from = to - s->match_dist;
    size_t n = capacity - s->out_len;
    if (n > s->match_len) {
        n = s->match_len;
    }
    for (size_t i = 0; i < n; i++) {
        to[i] = from[i];  // byte by byte: a match may overlap the bytes it makes
    }
    s->out_len += n;
    s->match_len = uint16_t(s->match_len - n);
    return s->match_len == 0;
}

inflate_status decode_codes(inflate_state *s, uint8_t *out, size_t capacity) {
    for (;;) {
        if (s->match_len != 0 && !copy_match(s, out, capacity)) {
            return INFLATE_NEED_OUTPUT;
        }
        if (s->out_len == capacity) {
            return INFLATE_NEED_OUTPUT;
        }
        int sym = decode(s, &s->lit);
        if (sym < 0) {
            return INFLATE_DATA_ERROR;
        }
        if (sym < 256) {
            out[s->out_len++] = uint8_t(sym);
            continue;
        }
        if (sym == END_OF_BLOCK) {
            end_block(s);
            return INFLATE_DONE;
        }
        sym -= 257;
        if (sym >= 29) {
            return INFLATE_DATA_ERROR;
        }
        uint32_t extra, dist_extra;
        if (!inflate_bits(s, LENGTH_EXTRA[sym], &extra)) {
            return INFLATE_DATA_ERROR;
        }
        int dsym = decode(s, &s->dist);
        if (dsym < 0 || dsym >= 30 || !inflate_bits(s, DIST_EXTRA[dsym], &dist_extra)) {
            return INFLATE_DATA_ERROR;
        }
        uint32_t dist = DIST_BASE[dsym] + dist_extra;
        if (dist > s->out_len) {
            return INFLATE_DATA_ERROR;
        }
        s->match_len = uint16_t(LENGTH_BASE[sym] + extra);
        s->match_dist = uint16_t(dist);
    }
}

inflate_status step(inflate_state *s, uint8_t *out, size_t capacity) {
    switch (s->phase) {
        case PHASE_HEADER:
            s->phase = PHASE_BLOCK;
            return inflate_read_header(s);
        case PHASE_BLOCK:
            return read_block_header(s);
        case PHASE_STORED:
            return copy_stored(s, out, capacity);
        case PHASE_CODES:
            return decode_codes(s, out, capacity);
        default: {
            inflate_status status = inflate_check_trailer(s, out);
            s->phase = PHASE_DONE;
            return status;
        }
    }
}

}  // namespace

void inflate_init(inflate_state *s, inflate_format format, const uint8_t *in, size_t in_len) {
    memset(s, 0, sizeof *s);
    s->format = format;
    s->in = in;
    s->in_len = in_len;
    s->phase = PHASE_HEADER;
}

inflate_status inflate_run(inflate_state *s, uint8_t *out, size_t capacity) {
    if (s->phase == PHASE_FAILED) {
        return INFLATE_DATA_ERROR;
    }
    while (s->phase != PHASE_DONE) {
        inflate_status status = step(s, out, capacity);
        if (status == INFLATE_NEED_OUTPUT) {
            return status;
        }
        if (status != INFLATE_DONE) {
            s->phase = PHASE_FAILED;
            return status;
        }
    }
    return INFLATE_DONE;
}
