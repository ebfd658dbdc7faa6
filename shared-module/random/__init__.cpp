// The yasmarang generator. The pad's initial value doubles as "not seeded yet": the first
// draw after power-up, and the first after seed(0xEDA4BABA), seeds it from the board's
// random source, which this board lacks, so from the millisecond tick counter; two runs
// started at different times since boot therefore differ, while seed() repeats a run.
#include "shared-module/random/__init__.h"

#include <bit>

#include "supervisor/shared/tick.h"

constexpr uint32_t UNSEEDED_PAD = 0xEDA4BABA;

static uint32_t yasmarang_pad = UNSEEDED_PAD;
static uint32_t yasmarang_n = 69;
static uint32_t yasmarang_d = 233;
static uint8_t yasmarang_dat = 0;

void shared_modules_random_seed(uint32_t seed) {
    yasmarang_pad = seed;
    yasmarang_n = 69;
    yasmarang_d = 233;
    yasmarang_dat = 0;
}

uint32_t shared_modules_random_draw(void) {
    if (yasmarang_pad == UNSEEDED_PAD) {
        yasmarang_pad = supervisor_ticks_ms32();
    }
    uint32_t s = yasmarang_pad + yasmarang_dat + yasmarang_d * yasmarang_n;
    yasmarang_pad = std::rotl(s, 3);
    yasmarang_n = yasmarang_pad | 2;
    yasmarang_d ^= std::rotr(yasmarang_pad, 1);
    yasmarang_dat = uint8_t(yasmarang_dat ^ (yasmarang_d >> 8) ^ yasmarang_pad ^ 1);
    return yasmarang_pad ^ (yasmarang_pad >> 18) ^ (yasmarang_d << 5) ^ (uint32_t(yasmarang_dat) << 1);
}

uint32_t shared_modules_random_below(uint64_t n) {
    if (n > UINT32_MAX) {
        return shared_modules_random_draw();  // 2^32: every draw is in range
    }
    uint32_t mask = 1;
    while ((uint32_t(n) & mask) != n) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    do {
        r = shared_modules_random_draw() & mask;
    } while (r >= n);
    return r;
}

float shared_modules_random_float(void) {
    uint32_t bits = 0x3F800000u | (shared_modules_random_draw() & 0x7FFFFFu);
    return std::bit_cast<float>(bits) - 1.0f;
}
