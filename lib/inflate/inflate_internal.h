// What the block decoder and the framing share: the phases and the bit reader.
//
// Bits are taken from the input least significant first (RFC 1951, 3.1.1). The reader keeps up
// to 32 bits; a read that needs more bits than the input has left fails, which is how truncated
// data ends in INFLATE_DATA_ERROR.
#pragma once

#include "lib/inflate/inflate.h"

enum inflate_phase : uint8_t {
    PHASE_HEADER,   // the framing's header
    PHASE_BLOCK,    // a block header
    PHASE_STORED,   // copying a stored block
    PHASE_CODES,    // decoding a Huffman-coded block
    PHASE_TRAILER,  // the framing's trailer
    PHASE_DONE,
    PHASE_FAILED,   // an error was reported; it is reported again
};

// Tops the bit buffer up with whole input bytes while at least one fits.
inline void inflate_refill(inflate_state *s) {
    while (s->nbits <= 24 && s->in_pos < s->in_len) {
        s->bits |= uint32_t(s->in[s->in_pos++]) << s->nbits;
        s->nbits += 8;
    }
}

// The next n bits (n ≤ 16) as a number, or false when the input ends first.
inline bool inflate_bits(inflate_state *s, unsigned n, uint32_t *value) {
    inflate_refill(s);
    if (s->nbits < n) {
        return false;
    }
    *value = s->bits & ((uint32_t(1) << n) - 1);
    s->bits = n < 32 ? s->bits >> n : 0;
    s->nbits = uint8_t(s->nbits - n);
    return true;
}

// Drops the bits up to the next byte boundary and hands the whole bytes still in the bit buffer
// back to the input, so that byte-aligned data (stored blocks, trailers) is read from `in` directly.
inline void inflate_align_to_byte(inflate_state *s) {
    s->in_pos -= s->nbits / 8;
    s->bits = 0;
    s->nbits = 0;
}

inflate_status inflate_read_header(inflate_state *s);
inflate_status inflate_check_trailer(inflate_state *s, const uint8_t *out);
