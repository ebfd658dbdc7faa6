// The conditioner of the bare-metal secure source: fake raw bits in, conditioned bytes or -EIO out.
#include "rtos/bare/entropy.h"

#include <gtest/gtest.h>
#include <string.h>

#include "mbedtls/sha256.h"
#include "rtos_errno.h"

namespace {

using bare::entropy_bit_source;

// A raw source with a settable share of ones, from a fixed-seed generator, counting its samples.
struct biased {
    uint64_t state;
    uint32_t ones_per_1024;
    size_t samples = 0;
};

uint32_t biased_sample(void *ctx) {
    biased *b = static_cast<biased *>(ctx);
    b->samples++;
    b->state = b->state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(b->state >> 54) < b->ones_per_1024 ? 1u : 0u;
}

// A raw source repeating a bit pattern (low bit first), counting its samples.
struct pattern {
    uint32_t bits;
    unsigned period;
    size_t samples = 0;
};

uint32_t pattern_sample(void *ctx) {
    pattern *p = static_cast<pattern *>(ctx);
    unsigned i = unsigned(p->samples++ % p->period);
    return (p->bits >> i) & 1;
}

unsigned popcount(const uint8_t *p, size_t n) {
    unsigned c = 0;
    for (size_t i = 0; i < n; i++) c += unsigned(__builtin_popcount(p[i]));
    return c;
}

TEST(Entropy, BiasedSourcesGiveBalancedBytes) {
    for (uint32_t share : {512u, 700u, 900u, 990u, 20u}) {
        biased b{0x1234 + share, share};
        entropy_bit_source src{biased_sample, &b};
        uint8_t out[4096];
        ASSERT_EQ(bare::entropy_fill(src, out, sizeof out), 0) << share;
        unsigned ones = popcount(out, sizeof out);
        // 32768 bits: sigma about 90.
        EXPECT_NEAR(double(ones), 16384.0, 800.0) << share;
        unsigned counts[256] = {};
        for (uint8_t v : out) counts[v]++;
        for (unsigned v = 0; v < 256; v++) EXPECT_LT(counts[v], 50u) << share << " byte " << v;
    }
}

TEST(Entropy, OutputIsTheHashOfTheDebiasedBits) {
    // 01 pairs give 0, 10 pairs 1: the pattern 10 01 01 10 debiases to 1 0 0 1 repeated, and the
    // block must be SHA-256 of the label, the sequence number and those bits.
    pattern p{0b01101001u, 8};  // samples 1,0,0,1,0,1,1,0 -> pairs (1,0)(0,1)(0,1)(1,0)
    entropy_bit_source src{pattern_sample, &p};
    uint8_t first[32], second[32];
    ASSERT_EQ(bare::entropy_fill(src, first, sizeof first), 0);
    ASSERT_EQ(bare::entropy_fill(src, second, sizeof second), 0);
    EXPECT_NE(memcmp(first, second, 32), 0) << "the sequence number separates equal pools";
    EXPECT_EQ(p.samples, 2u * 2 * bare::ENTROPY_BITS_PER_BLOCK);

    uint8_t pool[bare::ENTROPY_BITS_PER_BLOCK / 8];
    memset(pool, 0x99, sizeof pool);  // 1001 1001
    static const uint8_t label[] = "quillon csrand v1";
    uint8_t digest[32];
    bool matched = false;  // the sequence number runs on from earlier calls
    for (uint32_t seq = 0; seq < (1u << 14) && !matched; seq++) {
        uint8_t s[4] = {uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
        mbedtls_sha256_context sha;
        mbedtls_sha256_init(&sha);
        mbedtls_sha256_starts_ret(&sha, 0);
        mbedtls_sha256_update_ret(&sha, label, sizeof label);
        mbedtls_sha256_update_ret(&sha, s, 4);
        mbedtls_sha256_update_ret(&sha, pool, sizeof pool);
        mbedtls_sha256_finish_ret(&sha, digest);
        mbedtls_sha256_free(&sha);
        matched = memcmp(digest, second, 32) == 0;
    }
    EXPECT_TRUE(matched);
}

TEST(Entropy, LengthsThatAreNotWholeBlocks) {
    for (size_t len : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(100)}) {
        biased b{len + 7, 600};
        entropy_bit_source src{biased_sample, &b};
        uint8_t out[128];
        memset(out, 0xEE, sizeof out);
        ASSERT_EQ(bare::entropy_fill(src, out, len), 0) << len;
        for (size_t i = len; i < sizeof out; i++) ASSERT_EQ(out[i], 0xEE) << "written past " << len;
    }
}

// Stuck and patterned sources fail with -EIO, in a bounded number of samples, and leave zeros.
TEST(Entropy, BrokenSourcesAreErrors) {
    struct broken {
        const char *what;
        uint32_t bits;
        unsigned period;
    } cases[] = {
        {"stuck at 0", 0, 1},
        {"stuck at 1", 1, 1},
        {"bit 0 of a stuck word", 0xFFFFFFFEu, 1},
        {"00 11 00 11", 0b1100, 4},
        {"01 01: always 0", 0b10, 2},
        {"10 10: always 1", 0b01, 2},
        {"a quarter ones after debiasing", 0b10101001, 8},
    };
    for (const broken &c : cases) {
        pattern p{c.bits, c.period};
        entropy_bit_source src{pattern_sample, &p};
        uint8_t out[64];
        memset(out, 0xAA, sizeof out);
        EXPECT_EQ(bare::entropy_fill(src, out, sizeof out), -RTOS_EIO) << c.what;
        EXPECT_LE(p.samples, 2u * bare::ENTROPY_MAX_DROPPED_PAIRS + 2u * bare::ENTROPY_BITS_PER_BLOCK) << c.what;
        for (uint8_t v : out) ASSERT_EQ(v, 0) << c.what;
    }
}

// A source that dies part-way: the blocks already made are withdrawn too.
TEST(Entropy, SourceDyingMidwayIsAnError) {
    struct dying {
        biased live;
        size_t until;
    } d{{99, 512}, 3 * 4 * bare::ENTROPY_BITS_PER_BLOCK};
    auto sample = [](void *ctx) -> uint32_t {
        dying *x = static_cast<dying *>(ctx);
        return x->live.samples < x->until ? biased_sample(&x->live) : 0u;
    };
    entropy_bit_source src{sample, &d};
    uint8_t out[256];
    EXPECT_EQ(bare::entropy_fill(src, out, sizeof out), -RTOS_EIO);
    for (uint8_t v : out) ASSERT_EQ(v, 0);
}

}  // namespace
