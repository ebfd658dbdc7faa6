// The board: RP2040 at 125 MHz from its 12 MHz crystal, console and debug log on UART0 (GPIO 0 TX,
// GPIO 1 RX, 115 200 baud, 8N1).
//
// The reset handler runs this after the second-stage boot loader has set up the flash interface,
// with the core still on the ring oscillator. Clocks: crystal on, clk_ref from the crystal, the
// system PLL to 125 MHz (12 MHz × 125 = 1500 MHz VCO, divided by 6 and 2) for clk_sys, clk_peri
// from clk_sys, clk_usb at 48 MHz from the USB PLL. The watchdog's tick generator is given the crystal's 12 cycles per microsecond for
// the chip's timer, whose microsecond count keeps the kernel's time. Registers are written through the chip's atomic set and clear aliases
// where only some bits may change.
#include "rtos/bare/bare.h"

#include <string.h>

namespace bare {

const uint32_t cpu_hz = 125000000;
const uint32_t counts_per_tick = 100;  // the chip's timer counts microseconds

namespace {

constexpr uintptr_t ALIAS_SET = 0x2000, ALIAS_CLR = 0x3000;

constexpr uintptr_t RESETS = 0x4000C000;
constexpr uintptr_t RESETS_RESET = RESETS + 0x0, RESETS_DONE = RESETS + 0x8;
constexpr uint32_t RESET_IO_BANK0 = 1u << 5, RESET_PADS_BANK0 = 1u << 8, RESET_PLL_SYS = 1u << 12,
                   RESET_PLL_USB = 1u << 13, RESET_TIMER = 1u << 21, RESET_UART0 = 1u << 22;

constexpr uintptr_t CLOCKS = 0x40008000;
constexpr uintptr_t CLK_REF_CTRL = CLOCKS + 0x30, CLK_REF_SELECTED = CLOCKS + 0x38;
constexpr uintptr_t CLK_SYS_CTRL = CLOCKS + 0x3C, CLK_SYS_SELECTED = CLOCKS + 0x44;
constexpr uintptr_t CLK_PERI_CTRL = CLOCKS + 0x48, CLK_USB_CTRL = CLOCKS + 0x54, CLK_USB_DIV = CLOCKS + 0x58,
                    CLK_SYS_RESUS_CTRL = CLOCKS + 0x78;
constexpr uint32_t CLK_ENABLE = 1u << 11;

constexpr uintptr_t XOSC = 0x40024000;
constexpr uintptr_t XOSC_CTRL = XOSC + 0x00, XOSC_STATUS = XOSC + 0x04, XOSC_STARTUP = XOSC + 0x0C;

// The two PLLs share one register layout.
constexpr uintptr_t PLL_SYS = 0x40028000, PLL_USB = 0x4002C000;
constexpr uintptr_t PLL_CS = 0x0, PLL_PWR = 0x4, PLL_FBDIV = 0x8, PLL_PRIM = 0xC;
constexpr uint32_t PLL_PWR_PD = 1u << 0, PLL_PWR_POSTDIVPD = 1u << 3, PLL_PWR_VCOPD = 1u << 5;
constexpr uint32_t PLL_CS_LOCK = 1u << 31;

constexpr uintptr_t WATCHDOG_TICK = 0x4005802C;
constexpr uintptr_t TIMER_TIMERAWL = 0x40054028;  // low word of the 64-bit microsecond count, unlatched
constexpr uintptr_t IO_BANK0_GPIO0_CTRL = 0x40014004, IO_BANK0_GPIO1_CTRL = 0x4001400C;
constexpr uint32_t FUNCSEL_UART = 2;

// UART0, an ARM PL011.
constexpr uintptr_t UART0 = 0x40034000;
constexpr uintptr_t UART_DR = UART0 + 0x000, UART_FR = UART0 + 0x018, UART_IBRD = UART0 + 0x024,
                    UART_FBRD = UART0 + 0x028, UART_LCR_H = UART0 + 0x02C, UART_CR = UART0 + 0x030,
                    UART_IMSC = UART0 + 0x038, UART_ICR = UART0 + 0x044;
constexpr uint32_t FR_BUSY = 1u << 3, FR_RXFE = 1u << 4, FR_TXFF = 1u << 5;
constexpr uint32_t INT_RX = 1u << 4, INT_RT = 1u << 6;
constexpr unsigned UART0_IRQ = 20;

void unreset(uint32_t mask) {
    reg(RESETS_RESET + ALIAS_CLR) = mask;
    while ((reg(RESETS_DONE) & mask) != mask) {
    }
}

// A PLL from the 12 MHz crystal: VCO at 12 MHz × fbdiv, output divided by post1 × post2.
void pll_start(uintptr_t pll, uint32_t reset_bit, uint32_t fbdiv, uint32_t post1, uint32_t post2) {
    reg(RESETS_RESET + ALIAS_SET) = reset_bit;
    unreset(reset_bit);
    reg(pll + PLL_CS) = 1;  // reference divider 1
    reg(pll + PLL_FBDIV) = fbdiv;
    reg(pll + PLL_PWR + ALIAS_CLR) = PLL_PWR_PD | PLL_PWR_VCOPD;
    while (!(reg(pll + PLL_CS) & PLL_CS_LOCK)) {
    }
    reg(pll + PLL_PRIM) = (post1 << 16) | (post2 << 12);
    reg(pll + PLL_PWR + ALIAS_CLR) = PLL_PWR_POSTDIVPD;
}

void clocks_init() {
    reg(CLK_SYS_RESUS_CTRL) = 0;

    reg(XOSC_STARTUP) = 47;                  // about 1 ms, in units of 256 crystal cycles
    reg(XOSC_CTRL) = (0xFABu << 12) | 0xAA0;  // enable, 1 to 15 MHz range
    while (!(reg(XOSC_STATUS) & (1u << 31))) {
    }

    // clk_sys to clk_ref while the PLL changes, clk_ref to the crystal.
    reg(CLK_SYS_CTRL + ALIAS_CLR) = 1;
    while (reg(CLK_SYS_SELECTED) != 1u << 0) {
    }
    reg(CLK_REF_CTRL) = (reg(CLK_REF_CTRL) & ~3u) | 2;
    while (reg(CLK_REF_SELECTED) != 1u << 2) {
    }

    pll_start(PLL_SYS, RESET_PLL_SYS, 125, 6, 2);  // 1500 MHz VCO: 125 MHz
    pll_start(PLL_USB, RESET_PLL_USB, 100, 5, 5);  // 1200 MHz VCO: 48 MHz for the USB controller

    // clk_sys from its auxiliary source, the system PLL (AUXSRC 0), switched glitch-free.
    reg(CLK_SYS_CTRL) = reg(CLK_SYS_CTRL) & ~(7u << 5);
    reg(CLK_SYS_CTRL + ALIAS_SET) = 1;
    while (reg(CLK_SYS_SELECTED) != 1u << 1) {
    }

    reg(CLK_PERI_CTRL) = CLK_ENABLE;  // from clk_sys
    reg(CLK_USB_DIV) = 1u << 8;       // divided by 1
    reg(CLK_USB_CTRL) = CLK_ENABLE;   // from the USB PLL (AUXSRC 0)
    reg(WATCHDOG_TICK) = (1u << 9) | 12;
    unreset(RESET_TIMER);
}

void uart_init() {
    unreset(RESET_IO_BANK0 | RESET_PADS_BANK0 | RESET_UART0);
    reg(IO_BANK0_GPIO0_CTRL) = FUNCSEL_UART;
    reg(IO_BANK0_GPIO1_CTRL) = FUNCSEL_UART;
    // 125 MHz / (16 × 115 200) = 67.817: integer 67, fraction 0.817 × 64 = 52.
    reg(UART_IBRD) = 67;
    reg(UART_FBRD) = 52;
    reg(UART_LCR_H) = (3u << 5) | (1u << 4);  // 8 bits, FIFOs on; also latches the divisor
    reg(UART_CR) = (1u << 0) | (1u << 8) | (1u << 9);  // UART, transmit and receive enabled
}

void wait_sent() {
    while (reg(UART_FR) & FR_BUSY) {
    }
}

}  // namespace

void board_init() {
    clocks_init();
    uart_init();
}

uint32_t board_counter() { return reg(TIMER_TIMERAWL); }

void console_write(uint8_t byte) {
    while (reg(UART_FR) & FR_TXFF) {
    }
    reg(UART_DR) = byte;
}

// Output is written straight to the UART's FIFO, so nothing waits here.
void console_flush() {}

bool console_rx_ready() { return !(reg(UART_FR) & FR_RXFE); }

int console_read() {
    if (!console_rx_ready()) return -1;
    return int(reg(UART_DR) & 0xFF);  // the error bits above the byte are dropped
}

void console_rx_irq(bool enable) {
    if (enable) {
        reg(UART_IMSC) = INT_RX | INT_RT;
        nvic_enable(UART0_IRQ, PRIO_DEVICE);
    } else {
        reg(UART_IMSC) = 0;
        nvic_disable(UART0_IRQ);
    }
}

// The board has only this UART to speak through, so the debug log shares it with the console.
void debug_write(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) console_write(uint8_t(text[i]));
}

[[noreturn]] void board_halt(int status) {
    wait_sent();
    irq_lock();
    for (;;) __asm__ volatile("wfi");
}

[[noreturn]] void board_reboot() {
    wait_sent();
    reg(SCB_AIRCR) = AIRCR_SYSRESETREQ;
    __asm__ volatile("dsb" ::: "memory");
    for (;;) __asm__ volatile("wfi");
}

}  // namespace bare

extern "C" void IRQ20_Handler(void) {
    bare::console_isr();
    // The receive-timeout interrupt stays raised until cleared; a fuller FIFO raises it again.
    bare::reg(bare::UART_ICR) = bare::INT_RX | bare::INT_RT;
}
