// The RP2040's peripheral registers that the pin and bus drivers use, and the helpers they share.
// Writes go through the chip's atomic set and clear aliases where only some bits may change.
#pragma once

#include "rtos/bare/bare.h"

namespace bare::rp2040 {

constexpr uintptr_t ALIAS_XOR = 0x1000, ALIAS_SET = 0x2000, ALIAS_CLR = 0x3000;

constexpr uintptr_t RESETS_RESET = 0x4000C000, RESETS_DONE = 0x4000C008;
constexpr uint32_t RESET_I2C0 = 1u << 3, RESET_IO_BANK0 = 1u << 5, RESET_PADS_BANK0 = 1u << 8,
                   RESET_SPI0 = 1u << 16, RESET_UART1 = 1u << 23;

// IO_BANK0: per pin a status and a control word; four interrupt bits per pin (level low, level
// high, edge low, edge high), eight pins a register.
constexpr uintptr_t IO_BANK0 = 0x40014000;
constexpr uintptr_t gpio_ctrl(unsigned pin) { return IO_BANK0 + 0x004 + 8 * pin; }
constexpr uintptr_t IO_INTR0 = IO_BANK0 + 0x0F0, IO_PROC0_INTE0 = IO_BANK0 + 0x100, IO_PROC0_INTS0 = IO_BANK0 + 0x120;
constexpr uint32_t FUNC_SPI = 1, FUNC_UART = 2, FUNC_I2C = 3, FUNC_SIO = 5;
constexpr unsigned IO_IRQ_BANK0 = 13;

// PADS_BANK0: per pin output disable, input enable, drive, pull-up and pull-down enables.
constexpr uintptr_t PADS_BANK0 = 0x4001C000;
constexpr uintptr_t gpio_pad(unsigned pin) { return PADS_BANK0 + 0x004 + 4 * pin; }
constexpr uint32_t PAD_OD = 1u << 7, PAD_IE = 1u << 6, PAD_PUE = 1u << 3, PAD_PDE = 1u << 2;

// SIO: the processor's single-cycle GPIO registers.
constexpr uintptr_t SIO = 0xD0000000;
constexpr uintptr_t SIO_GPIO_IN = SIO + 0x004, SIO_GPIO_OUT_SET = SIO + 0x014, SIO_GPIO_OUT_CLR = SIO + 0x018,
                    SIO_GPIO_OE_SET = SIO + 0x024, SIO_GPIO_OE_CLR = SIO + 0x028;

constexpr uint32_t CLK_PERI_HZ = 125000000;  // clk_peri runs from clk_sys (board.cpp)

// Reads a register for its side effect (clearing an interrupt, draining a FIFO).
inline void reg_read(uintptr_t address) {
    uint32_t value = reg(address);
    (void)value;
}

inline void unreset(uint32_t mask) {
    reg(RESETS_RESET + ALIAS_CLR) = mask;
    while ((reg(RESETS_DONE) & mask) != mask) {
    }
}

// Hands a pin to a peripheral function, with its input on and a pull-up where the bus needs one.
inline void pin_function(unsigned pin, uint32_t function, bool pull_up) {
    reg(gpio_pad(pin)) = PAD_IE | (1u << 4) | (pull_up ? PAD_PUE : 0) | (1u << 1);  // 4 mA, Schmitt trigger
    reg(gpio_ctrl(pin)) = function;
}

// Milliseconds of kernel time, for the drivers' bounded waits.
inline int64_t now_ms() { return k_uptime_get(); }

}  // namespace bare::rp2040
