// The RP2040's raw random bit: RANDOMBIT, a sample of the ring oscillator's output. The oscillator
// runs at about 6 MHz against the core's 125 MHz, so samples are spaced out by a short delay; the
// conditioner (entropy.h) debiases and hashes them, and counts a dead oscillator as stuck.
#include "rtos/bare/entropy.h"
#include "rtos/bare/rp2040/rp2040.h"

namespace bare {

namespace {

constexpr uintptr_t ROSC = 0x40060000;
constexpr uintptr_t ROSC_CTRL = ROSC + 0x00, ROSC_STATUS = ROSC + 0x18, ROSC_RANDOMBIT = ROSC + 0x1C;
constexpr uint32_t ROSC_CTRL_ENABLE = 0xFABu << 12, ROSC_CTRL_FREQ_RANGE_LOW = 0xFA4;
constexpr uint32_t ROSC_STATUS_STABLE = 1u << 31, ROSC_STATUS_ENABLED = 1u << 12;
constexpr unsigned SAMPLE_SPACING = 16;  // delay-loop rounds between samples: a few oscillator periods
constexpr unsigned STABLE_POLLS = 100000;

bool started;

void rosc_start() {
    if ((reg(ROSC_STATUS) & ROSC_STATUS_ENABLED) == 0) {
        reg(ROSC_CTRL) = ROSC_CTRL_ENABLE | ROSC_CTRL_FREQ_RANGE_LOW;
    }
    // Bounded: a part that never comes up gives constant samples, which the health checks refuse.
    for (unsigned i = 0; i < STABLE_POLLS && (reg(ROSC_STATUS) & ROSC_STATUS_STABLE) == 0; i++) {
    }
    started = true;
}

uint32_t rosc_sample(void *) {
    for (unsigned i = 0; i < SAMPLE_SPACING; i++) {
        __asm__ volatile("");
    }
    return reg(ROSC_RANDOMBIT);
}

const entropy_bit_source rosc_source = {rosc_sample, nullptr};

}  // namespace

const entropy_bit_source *board_entropy_source() {
    if (!started) {
        rosc_start();
    }
    return &rosc_source;
}

}  // namespace bare
