// The framings around the DEFLATE data: the zlib header (method 8, window at most 32 KB, check
// bits, no preset dictionary) with its big-endian Adler-32 trailer, and the gzip header (method 8,
// optional extra field, name, comment and header CRC; reserved flags refused) with its
// little-endian CRC-32 trailer. The gzip size field is read but not compared.
#include "lib/inflate/inflate_internal.h"

namespace {

constexpr uint8_t GZIP_FHCRC = 0x02, GZIP_FEXTRA = 0x04, GZIP_FNAME = 0x08, GZIP_FCOMMENT = 0x10;
constexpr uint8_t GZIP_RESERVED = 0xE0;

// Hands out a pointer into the input, not a copy, and moves nothing on failure. Comparing n with
// the remainder avoids an overflow in in_pos + n. The bit buffer must be empty, since in_pos is
// already past any bytes loaded there.
bool take(inflate_state *s, size_t n, const uint8_t **bytes) {
    if (s->in_len - s->in_pos < n) {
        return false;
    }
    *bytes = s->in + s->in_pos;
    s->in_pos += n;
    return true;
}

bool skip_zero_terminated(inflate_state *s) {
    while (s->in_pos < s->in_len) {
        if (s->in[s->in_pos++] == 0) {
            return true;
        }
    }
    return false;
}

inflate_status read_zlib_header(inflate_state *s) {
    const uint8_t *h;
    if (!take(s, 2, &h)) {
        return INFLATE_DATA_ERROR;
    }
    // The two bytes, read as a big-endian number, must be a multiple of 31: 0x78 0x9C is 30876 =
    // 31 * 996.
    bool ok = (h[0] & 0x0F) == 8 && (h[0] >> 4) <= 7 && (h[0] * 256u + h[1]) % 31 == 0 && !(h[1] & 0x20);
    return ok ? INFLATE_DONE : INFLATE_DATA_ERROR;
}

inflate_status read_gzip_header(inflate_state *s) {
    // The optional header CRC covers everything from the first magic byte, so the start is kept.
    size_t start = s->in_pos;
    const uint8_t *h;
    if (!take(s, 10, &h) || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & GZIP_RESERVED)) {
        return INFLATE_DATA_ERROR;
    }
    uint8_t flags = h[3];
    const uint8_t *b;
    if (flags & GZIP_FEXTRA) {
        // The length in b is evaluated before the second take overwrites b with the start of the
        // extra field, which is then ignored.
        if (!take(s, 2, &b) || !take(s, size_t(b[0] | b[1] << 8), &b)) {
            return INFLATE_DATA_ERROR;
        }
    }
    if ((flags & GZIP_FNAME) && !skip_zero_terminated(s)) {
        return INFLATE_DATA_ERROR;
    }
    if ((flags & GZIP_FCOMMENT) && !skip_zero_terminated(s)) {
        return INFLATE_DATA_ERROR;
    }
    if (flags & GZIP_FHCRC) {
        // Computed before take moves in_pos, so that the CRC does not cover its own two bytes.
        // Only the low 16 bits are stored in the file.
        uint32_t crc = inflate_crc32(0, s->in + start, s->in_pos - start) & 0xFFFF;
        if (!take(s, 2, &b) || uint32_t(b[0] | b[1] << 8) != crc) {
            return INFLATE_DATA_ERROR;
        }
    }
    return INFLATE_DONE;
}

}  // namespace

inflate_status inflate_read_header(inflate_state *s) {
    switch (s->format) {
        case INFLATE_ZLIB:
            return read_zlib_header(s);
        case INFLATE_GZIP:
            return read_gzip_header(s);
        default:
            return INFLATE_DONE;
    }
}

// The checksum runs over the whole output in one go, so out must still hold every byte from the
// first. A trailer cut short is a data error; a complete one that differs is a check error.
inflate_status inflate_check_trailer(inflate_state *s, const uint8_t *out) {
    // The bit reader may have loaded trailer bytes ahead; they must go back to the input before
    // take reads it.
    inflate_align_to_byte(s);
    const uint8_t *t;
    if (s->format == INFLATE_ZLIB) {
        if (!take(s, 4, &t)) {
            return INFLATE_DATA_ERROR;
        }
        uint32_t expected = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
        return inflate_adler32(out, s->out_len) == expected ? INFLATE_DONE : INFLATE_CHECK_ERROR;
    }
    if (s->format == INFLATE_GZIP) {
        if (!take(s, 8, &t)) {
            return INFLATE_DATA_ERROR;
        }
        uint32_t expected = uint32_t(t[3]) << 24 | uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0];
        return inflate_crc32(0, out, s->out_len) == expected ? INFLATE_DONE : INFLATE_CHECK_ERROR;
    }
    return INFLATE_DONE;
}
