// Conditioning of the raw hardware bit (entropy.h). Each output block is SHA-256 over a label, the
// block's sequence number and ENTROPY_BITS_PER_BLOCK debiased bits; the sequence number runs on
// across calls, so no two blocks ever hash the same prefix.
#include "rtos/bare/entropy.h"

#include <string.h>

#include "mbedtls/platform_util.h"
#include "mbedtls/sha256.h"
#include "rtos_errno.h"

namespace bare {

namespace {

uint32_t block_sequence;

struct debiaser {
    const entropy_bit_source &source;
    unsigned run = 0;       // equal debiased bits in a row
    unsigned last = 2;      // the previous debiased bit (2: none yet)

    // The next debiased bit, or -1 when the source is stuck or in a pattern.
    int next() {
        for (unsigned dropped = 0; dropped < ENTROPY_MAX_DROPPED_PAIRS; dropped++) {
            unsigned a = source.sample(source.ctx) & 1;
            unsigned b = source.sample(source.ctx) & 1;
            if (a == b) {
                continue;
            }
            run = a == last ? run + 1 : 1;
            last = a;
            return run > ENTROPY_MAX_RUN ? -1 : int(a);
        }
        return -1;
    }
};

// One block's debiased bits, packed, and whether they passed the checks.
bool gather(debiaser &bits, uint8_t (&pool)[ENTROPY_BITS_PER_BLOCK / 8]) {
    unsigned ones = 0;
    for (unsigned i = 0; i < ENTROPY_BITS_PER_BLOCK / 8; i++) {
        unsigned byte = 0;
        for (unsigned k = 0; k < 8; k++) {
            int bit = bits.next();
            if (bit < 0) {
                return false;
            }
            byte = byte << 1 | unsigned(bit);
            ones += unsigned(bit);
        }
        pool[i] = uint8_t(byte);
    }
    unsigned half = ENTROPY_BITS_PER_BLOCK / 2;
    return ones + ENTROPY_MAX_SKEW >= half && ones <= half + ENTROPY_MAX_SKEW;
}

}  // namespace

int entropy_fill(const entropy_bit_source &source, uint8_t *dst, size_t len) {
    static const uint8_t label[] = "quillon csrand v1";
    debiaser bits{source};
    uint8_t pool[ENTROPY_BITS_PER_BLOCK / 8];
    uint8_t digest[32];
    int result = 0;
    size_t done = 0;
    while (done < len) {
        if (!gather(bits, pool)) {
            result = -RTOS_EIO;
            break;
        }
        uint8_t sequence[4] = {uint8_t(block_sequence), uint8_t(block_sequence >> 8), uint8_t(block_sequence >> 16),
                               uint8_t(block_sequence >> 24)};
        block_sequence++;
        mbedtls_sha256_context sha;
        mbedtls_sha256_init(&sha);
        bool ok = mbedtls_sha256_starts_ret(&sha, 0) == 0 && mbedtls_sha256_update_ret(&sha, label, sizeof label) == 0 &&
                  mbedtls_sha256_update_ret(&sha, sequence, sizeof sequence) == 0 &&
                  mbedtls_sha256_update_ret(&sha, pool, sizeof pool) == 0 && mbedtls_sha256_finish_ret(&sha, digest) == 0;
        mbedtls_sha256_free(&sha);
        if (!ok) {
            result = -RTOS_EIO;
            break;
        }
        size_t n = len - done < sizeof digest ? len - done : sizeof digest;
        memcpy(dst + done, digest, n);
        done += n;
    }
    mbedtls_platform_zeroize(pool, sizeof pool);
    mbedtls_platform_zeroize(digest, sizeof digest);
    if (result != 0) {
        mbedtls_platform_zeroize(dst, len);
    }
    return result;
}

}  // namespace bare
