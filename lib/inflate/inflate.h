// A DEFLATE decoder (RFC 1951) with the zlib (RFC 1950) and gzip (RFC 1952) framings.
//
// The whole compressed input is in memory; the output goes into a buffer of the caller's that
// also serves as the history window, so no 32 KB window is kept. When the output buffer is full
// the decoder stops with INFLATE_NEED_OUTPUT and resumes where it stopped once it is called with a
// larger buffer holding the same bytes (the buffer may have moved: the state records positions,
// never pointers into it). Nothing is allocated; the state is one record of about 800 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum inflate_format : uint8_t { INFLATE_RAW, INFLATE_ZLIB, INFLATE_GZIP };

enum inflate_status : int {
    INFLATE_DONE = 0,          // the stream and its trailer are complete
    INFLATE_NEED_OUTPUT = 1,   // the output buffer is full: call again with a larger one
    INFLATE_DATA_ERROR = -3,   // bad header, invalid or truncated data
    INFLATE_CHECK_ERROR = -4,  // the framing's checksum does not match the output
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
template <int N>
struct inflate_code {
    uint16_t count[16];
    uint16_t symbol[N];
};

struct inflate_state {
    const uint8_t *in;
    size_t in_len, in_pos;
    uint32_t bits;   // input bits not yet used, the next one lowest
    uint8_t nbits;
    uint8_t format;  // inflate_format
    uint8_t phase;   // where the decoder resumes (inflate.cpp)
    bool last_block;
    uint32_t stored_left;          // bytes still to copy of a stored block
    uint16_t match_len, match_dist;  // the rest of a match that did not fit
    size_t out_len;                // bytes written so far
    inflate_code<288> lit;         // the literal/length code of the current block
    inflate_code<32> dist;         // its distance code
};

void inflate_init(inflate_state *s, inflate_format format, const uint8_t *in, size_t in_len);
// Decodes into out[s->out_len .. capacity); out[0 .. s->out_len) must hold the output so far.
inflate_status inflate_run(inflate_state *s, uint8_t *out, size_t capacity);

uint32_t inflate_adler32(const uint8_t *data, size_t len);
uint32_t inflate_crc32(uint32_t crc, const uint8_t *data, size_t len);
