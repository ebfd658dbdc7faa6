// The framings' checksums: Adler-32 (zlib) and CRC-32 (gzip, reflected polynomial 0xEDB88320).
// The CRC goes four bits a step through a 16-entry table: 64 bytes of flash instead of 1 KB.
#include "lib/inflate/inflate.h"

uint32_t inflate_adler32(const uint8_t *data, size_t len) {
    constexpr uint32_t BASE = 65521;
    constexpr size_t NMAX = 5552;  // the longest run whose sums cannot overflow 32 bits
    uint32_t a = 1, b = 0;
    while (len > 0) {
        size_t n = len < NMAX ? len : NMAX;
        len -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= BASE;
        b %= BASE;
    }
    return b << 16 | a;
}

static constexpr uint32_t crc_nibble(uint32_t n) {
    for (int k = 0; k < 4; k++) {
        n = n & 1 ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    }
    return n;
}

static constexpr uint32_t crc_table[16] = {
    crc_nibble(0),  crc_nibble(1),  crc_nibble(2),  crc_nibble(3),  crc_nibble(4),  crc_nibble(5),
    crc_nibble(6),  crc_nibble(7),  crc_nibble(8),  crc_nibble(9),  crc_nibble(10), crc_nibble(11),
    crc_nibble(12), crc_nibble(13), crc_nibble(14), crc_nibble(15),
};

uint32_t inflate_crc32(uint32_t crc, const uint8_t *data, size_t len) {
    crc = ~crc;
    while (len--) {
        crc ^= *data++;
        crc = crc_table[crc & 15] ^ (crc >> 4);
        crc = crc_table[crc & 15] ^ (crc >> 4);
    }
    return ~crc;
}
