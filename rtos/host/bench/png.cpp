// A PNG writer with no library: the image data goes into stored (uncompressed) DEFLATE
// blocks, which every PNG reader accepts. Panels are small, so the files stay small enough.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/host/bench/panel.h"

namespace bench {
namespace {

// Turns packed pixels into a truecolour PNG: write_png lays out the scanlines, wraps them in a
// zlib stream, then emits the signature and three chunks through chunk, which frames and checksums
// each. The CRC table is shared state, filled on the first write_png call, and must be ready
// before chunk runs.
uint32_t crc_table[256];

void make_crc_table(void) {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

// Takes and returns the raw running state, leaving both inversions to the caller, so chunk can
// chain the type and the data into one CRC.
uint32_t crc(uint32_t c, const uint8_t *buf, size_t len) {
    for (size_t i = 0; i < len; i++) c = crc_table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return c;
}

void put32(uint8_t *b, uint32_t v) {
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// The length counts only the data, while the CRC covers type and data but not the length. With len
// 0, data is never read, so IEND can pass null.
bool chunk(FILE *f, const char *type, const uint8_t *data, size_t len) {
    uint8_t head[8];
    put32(head, uint32_t(len));
    memcpy(head + 4, type, 4);
    uint32_t c = crc(0xFFFFFFFFu, head + 4, 4);
    c = crc(c, data, len) ^ 0xFFFFFFFFu;
    uint8_t tail[4];
    put32(tail, c);
    return fwrite(head, 1, 8, f) == 8 && (len == 0 || fwrite(data, 1, len, f) == len) && fwrite(tail, 1, 4, f) == 4;
}

}  // namespace

bool write_png(const char *path, const uint32_t *pixels, int width, int height) {
    // Entry 0 is zero even in a filled table, so entry 1 serves as the "not built yet" mark.
    if (crc_table[1] == 0) make_crc_table();
    size_t row = size_t(width) * 3 + 1;
    size_t raw_len = row * size_t(height);
    uint8_t *raw = static_cast<uint8_t *>(malloc(raw_len));
    for (int y = 0; y < height; y++) {
        uint8_t *r = raw + size_t(y) * row;
        r[0] = 0;   // no filter
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            r[1 + 3 * x] = uint8_t(p >> 16);
            r[2 + 3 * x] = uint8_t(p >> 8);
            r[3 + 3 * x] = uint8_t(p);
        }
    }
    // zlib stream: header, stored blocks of at most 65535 bytes, Adler-32.
    size_t blocks = raw_len / 65535 + 1;
    // An upper bound: 65535 raw bytes reserve two block headers though the loop writes one, so n,
    // not z_len, is the stream's length.
    size_t z_len = 2 + raw_len + blocks * 5 + 4;
    uint8_t *z = static_cast<uint8_t *>(malloc(z_len));
    size_t n = 0;
    z[n++] = 0x78;
    z[n++] = 0x01;
    // The off == 0 test gives empty input its one final block; the break below then ends the loop.
    for (size_t off = 0; off < raw_len || off == 0;) {
        size_t len = raw_len - off > 65535 ? 65535 : raw_len - off;
        z[n++] = off + len == raw_len ? 1 : 0;
        // Length and its complement go low byte first, unlike PNG's big-endian fields.
        z[n++] = uint8_t(len);
        z[n++] = uint8_t(len >> 8);
        z[n++] = uint8_t(~len);
        z[n++] = uint8_t(~len >> 8);
        memcpy(z + n, raw + off, len);
        n += len;
        off += len;
        if (raw_len == 0) break;
    }
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < raw_len; i++) {
        a = (a + raw[i]) % 65521;
        b = (b + a) % 65521;
    }
    put32(z + n, b << 16 | a);
    n += 4;
    uint8_t ihdr[13];
    put32(ihdr, uint32_t(width));
    put32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;    // bits a channel
    ihdr[9] = 2;    // RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    // Written beside the target and renamed, so a reader never sees half a file.
    char tmp[4096];
    snprintf(tmp, sizeof(tmp), "%s.tmp", path);
    FILE *f = fopen(tmp, "wb");
    bool ok = f != nullptr;
    if (ok) {
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ok = fwrite(signature, 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13) && chunk(f, "IDAT", z, n) &&
             chunk(f, "IEND", nullptr, 0);
        // Closing comes before the && so it happens even after a failed write, and a failed final
        // flush prevents the rename.
        ok = fclose(f) == 0 && ok;
        ok = ok && rename(tmp, path) == 0;
    }
    free(raw);
    free(z);
    return ok;
}

}  // namespace bench
