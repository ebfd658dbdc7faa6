// The secure random source over a raw hardware bit (the RP2040's ring-oscillator sample): the bits
// are debiased (von Neumann: of each pair of unequal samples the first is kept, equal pairs are
// dropped), checked for health, and conditioned through SHA-256 before any byte is handed out.
// Portable: the board gives the bit, the host tests give fake ones.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bare {

// One raw sample a call, in bit 0 (the other bits are ignored).
struct entropy_bit_source {
    uint32_t (*sample)(void *ctx);
    void *ctx;
};

// Debiased bits conditioned into each 32-byte output block: four input bits an output bit.
constexpr unsigned ENTROPY_BITS_PER_BLOCK = 1024;
// Health limits. Equal pairs in a row before the source counts as stuck (a fair source drops a
// pair with probability 1/2, so 256 in a row is a 2^-256 event; a heavily biased one still gets
// through: at 99% ones an unequal pair comes every 50 pairs on average).
constexpr unsigned ENTROPY_MAX_DROPPED_PAIRS = 8192;
// Equal debiased bits in a row that mean the source has fallen into a pattern (01 01 01 ...).
constexpr unsigned ENTROPY_MAX_RUN = 64;
// Ones among a block's debiased bits must lie within this distance of half (about 10 sigma).
constexpr unsigned ENTROPY_MAX_SKEW = 160;

// Fills `dst` with `len` conditioned bytes: 0, or -RTOS_EIO when the source fails a health check
// (nothing of the failed block is handed out; `dst` is then zeroed).
int entropy_fill(const entropy_bit_source &source, uint8_t *dst, size_t len);

}  // namespace bare
