// SPI0 of the RP2040 (an ARM PL022) on GP18 (SCK), GP19 (MOSI) and GP16 (MISO), controller
// mode, polled: the transfer runs to its end inside the call, keeping the 8-entry FIFOs full, and
// then raises the signal. Chip selects are plain GPIO pins driven by the caller.
#include "rtos/bare/rp2040/rp2040.h"

namespace bare::rp2040 {

namespace {

constexpr uintptr_t SPI0 = 0x4003C000;
constexpr uintptr_t SSPCR0 = SPI0 + 0x00, SSPCR1 = SPI0 + 0x04, SSPDR = SPI0 + 0x08, SSPSR = SPI0 + 0x0C,
                    SSPCPSR = SPI0 + 0x10;
constexpr uint32_t SR_TNF = 1u << 1, SR_RNE = 1u << 2, SR_BSY = 1u << 4;
constexpr unsigned SCK = 18, MOSI = 19, MISO = 16;
constexpr size_t FIFO_DEPTH = 8;

bool started;
spi_config applied;

void start() {
    if (started) return;
    unreset(RESET_SPI0);
    pin_function(SCK, FUNC_SPI, false);
    pin_function(MOSI, FUNC_SPI, false);
    pin_function(MISO, FUNC_SPI, true);
    started = true;
}

// The clock: prescale (even, 2-254) times (1 + SCR) divides clk_peri to at most the rate asked.
void apply(const spi_config &c) {
    if (applied.frequency == c.frequency && applied.operation == c.operation) return;
    uint32_t hz = c.frequency ? c.frequency : 1;
    uint32_t prescale = 2;
    while (prescale < 254 && uint64_t(CLK_PERI_HZ) >= uint64_t(prescale + 2) * 256 * hz) prescale += 2;
    uint32_t postdiv = 256;
    while (postdiv > 1 && CLK_PERI_HZ / (prescale * (postdiv - 1)) <= hz) postdiv--;
    reg(SSPCR1) = 0;
    reg(SSPCPSR) = prescale;
    unsigned bits = SPI_WORD_SIZE_GET(c.operation);
    reg(SSPCR0) = ((postdiv - 1) << 8) | ((c.operation & SPI_MODE_CPHA) ? 1u << 7 : 0) |
                  ((c.operation & SPI_MODE_CPOL) ? 1u << 6 : 0) | ((bits ? bits : 8) - 1);
    reg(SSPCR1) = 1u << 1;  // enabled, controller
    applied = c;
}

// The byte at `offset` of a buffer set, or the slot for one there (null past its end or in a
// null buffer).
uint8_t *at(const spi_buf_set *set, size_t offset) {
    for (size_t i = 0; set && i < set->count; i++) {
        if (offset < set->buffers[i].len) {
            return set->buffers[i].buf ? static_cast<uint8_t *>(set->buffers[i].buf) + offset : nullptr;
        }
        offset -= set->buffers[i].len;
    }
    return nullptr;
}

size_t total(const spi_buf_set *set) {
    size_t n = 0;
    for (size_t i = 0; set && i < set->count; i++) n += set->buffers[i].len;
    return n;
}

int transceive_signal(const device *, const spi_config *config, const spi_buf_set *tx, const spi_buf_set *rx,
                      k_poll_signal *sig) {
    if (SPI_WORD_SIZE_GET(config->operation) != 8) return -RTOS_ENOTSUP;
    start();
    apply(*config);
    size_t len = total(tx) > total(rx) ? total(tx) : total(rx);
    size_t sent = 0, received = 0;
    while (received < len) {
        if (sent < len && sent - received < FIFO_DEPTH && (reg(SSPSR) & SR_TNF)) {
            const uint8_t *out = at(tx, sent++);
            reg(SSPDR) = out ? *out : 0;
        }
        if (reg(SSPSR) & SR_RNE) {
            uint8_t b = uint8_t(reg(SSPDR));
            if (uint8_t *in = at(rx, received)) *in = b;
            received++;
        }
    }
    while (reg(SSPSR) & SR_BSY) {
    }
    k_poll_signal_raise(sig, 0);
    return 0;
}

int release(const device *, const spi_config *) { return 0; }

const spi_driver_api spi0_api = {transceive_signal, release};

}  // namespace

extern const device spi0_device = {"spi0", &spi0_api, nullptr};

}  // namespace bare::rp2040
