// The emulated board: qemu's mps2-an385 (a Cortex-M3 at 25 MHz) with ARM semihosting.
//
// Console output goes through semihosting to the emulator's standard output, a line at a time (one
// trap per line instead of per byte); the debug log goes to its standard error, so tests read the
// console alone. Semihosting has no input that does not stop the processor, so console input comes
// from the board's first UART, which qemu connects to its serial port (its standard input with
// -nographic); its receive interrupt is line 0.
//
// Time is kept by the board's second timer, which qemu runs from its virtual clock.
//
// The M3 would do unaligned loads and stores that fault on the board's M0+, so alignment
// trapping is switched on: an unaligned access is a HardFault here too.
//
// A reboot ends the emulation (semihosting exit, status 0) when built with QLN_EXIT_ON_REBOOT, the
// default for this board: no one is there to see the image start again, and a test can end its run
// that way. Without it the reboot is a system reset and qemu starts the image afresh.
#include "rtos/bare/bare.h"

#include <string.h>

namespace bare {

const uint32_t cpu_hz = 25000000;
const uint32_t counts_per_tick = 2500;  // the time counter runs at the 25 MHz bus clock

namespace {

// Semihosting operations and the stop reasons of SYS_EXIT.
constexpr int SYS_OPEN = 0x01, SYS_WRITE = 0x05, SYS_EXIT = 0x18, SYS_EXIT_EXTENDED = 0x20;
constexpr uint32_t ADP_Stopped_ApplicationExit = 0x20026, ADP_Stopped_RunTimeErrorUnknown = 0x20023;

int semihost(int op, const void *arg) {
    int result;
    __asm__ volatile("mov r0, %1\n\tmov r1, %2\n\tbkpt 0xab\n\tmov %0, r0"
                     : "=r"(result)
                     : "r"(op), "r"(arg)
                     : "r0", "r1", "memory");
    return result;
}

// The special file ":tt" is the emulator's terminal; opened for writing ("w", 4) it is standard
// output, for appending ("a", 8) standard error.
int open_terminal(uint32_t mode) {
    static const char name[] = ":tt";
    uint32_t args[3] = {reinterpret_cast<uintptr_t>(name), mode, sizeof name - 1};
    return semihost(SYS_OPEN, args);
}

int console_handle = -1, debug_handle = -1;

void write_handle(int handle, const void *data, size_t length) {
    if (handle < 0 || length == 0) return;
    uint32_t args[3] = {uint32_t(handle), reinterpret_cast<uintptr_t>(data), length};
    semihost(SYS_WRITE, args);
}

// Console output waiting for the end of its line.
uint8_t out_buffer[256];
size_t out_used = 0;

// CMSDK APB UART 0.
constexpr uintptr_t UART0 = 0x40004000;
constexpr uintptr_t UART_DATA = UART0 + 0x00, UART_STATE = UART0 + 0x04, UART_CTRL = UART0 + 0x08,
                    UART_INTCLEAR = UART0 + 0x0C, UART_BAUDDIV = UART0 + 0x10;
constexpr uint32_t STATE_RX_FULL = 1u << 1;
constexpr uint32_t CTRL_RX_EN = 1u << 1, CTRL_RX_INTEN = 1u << 3;
constexpr uint32_t INT_RX = 1u << 1;
constexpr unsigned UART0_RX_IRQ = 0;

// CMSDK APB timer 1, free running from 0xFFFFFFFF down: the time counter.
constexpr uintptr_t TIMER1 = 0x40001000;
constexpr uintptr_t TIMER_CTRL = TIMER1 + 0x0, TIMER_VALUE = TIMER1 + 0x4, TIMER_RELOAD = TIMER1 + 0x8;

}  // namespace

void board_init() {
    reg(SCB_CCR) |= CCR_UNALIGN_TRP;
    console_handle = open_terminal(4);
    debug_handle = open_terminal(8);
    reg(TIMER_RELOAD) = UINT32_MAX;
    reg(TIMER_VALUE) = UINT32_MAX;
    reg(TIMER_CTRL) = 1;
    reg(UART_BAUDDIV) = cpu_hz / 115200;
    reg(UART_CTRL) = CTRL_RX_EN;
}

uint32_t board_counter() { return ~reg(TIMER_VALUE); }

void console_write(uint8_t byte) {
    IrqLock lock;
    out_buffer[out_used++] = byte;
    if (byte == '\n' || out_used == sizeof out_buffer) console_flush();
}

void console_flush() {
    IrqLock lock;
    write_handle(console_handle, out_buffer, out_used);
    out_used = 0;
}

bool console_rx_ready() { return (reg(UART_STATE) & STATE_RX_FULL) != 0; }

int console_read() {
    IrqLock lock;
    if (!console_rx_ready()) return -1;
    int c = int(reg(UART_DATA) & 0xFF);
    reg(UART_INTCLEAR) = INT_RX;
    return c;
}

void console_rx_irq(bool enable) {
    if (enable) {
        reg(UART_CTRL) |= CTRL_RX_INTEN;
        nvic_enable(UART0_RX_IRQ, PRIO_DEVICE);
    } else {
        reg(UART_CTRL) &= ~CTRL_RX_INTEN;
        nvic_disable(UART0_RX_IRQ);
    }
}

void debug_write(const char *text, size_t length) {
    console_flush();
    write_handle(debug_handle, text, length);
}

[[noreturn]] void board_halt(int status) {
    console_flush();
    // The extended form carries the status to the emulator's exit code.
    uint32_t args[2] = {ADP_Stopped_ApplicationExit, uint32_t(status)};
    semihost(SYS_EXIT_EXTENDED, args);
    // Without it, plain SYS_EXIT still tells success from failure.
    uint32_t reason = status == 0 ? ADP_Stopped_ApplicationExit : ADP_Stopped_RunTimeErrorUnknown;
    semihost(SYS_EXIT, reinterpret_cast<void *>(uintptr_t(reason)));
    for (;;) __asm__ volatile("wfi");
}

[[noreturn]] void board_reboot() {
#if defined(QLN_EXIT_ON_REBOOT)
    board_halt(0);
#else
    reg(SCB_AIRCR) = AIRCR_SYSRESETREQ;
    __asm__ volatile("dsb" ::: "memory");
    for (;;) __asm__ volatile("wfi");
#endif
}

// ---- the flash chip ----------------------------------------------------------------------------
// The emulated board has no flash chip: the chip's top 512 KB, where its partitions lie, are
// kept in RAM the firmware does not otherwise use (above its 264 KB in the 4 MB at 0x20000000),
// erased at the first use. The content lasts until qemu ends, as a drive in memory.

namespace {

constexpr uint32_t flash_backed_start = 0x180000;  // chip offset of the first kept byte
uint8_t *const flash_ram = reinterpret_cast<uint8_t *>(0x20100000);
bool flash_ready = false;

uint8_t *flash_at(uint32_t offset) {
    if (!flash_ready) {
        memset(flash_ram, 0xFF, flash_chip_size - flash_backed_start);
        flash_ready = true;
    }
    return flash_ram + (offset - flash_backed_start);
}

bool flash_backed(uint32_t offset, size_t len) {
    return offset >= flash_backed_start && offset <= flash_chip_size && len <= flash_chip_size - offset;
}

}  // namespace

// The emulator has no identity of its own: a fixed one.
void board_device_id(uint8_t id[device_id_size]) {
    static const uint8_t fixed[device_id_size] = {0x51, 0x4C, 0x4E, 0x00, 0xB0, 0x07, 0x20, 0x40};
    memcpy(id, fixed, device_id_size);
}

// The emulated board has no entropy source: sys_csrand_get reports -ENOTSUP.
const entropy_bit_source *board_entropy_source() { return nullptr; }

int board_flash_read(uint32_t offset, void *dst, size_t len) {
    if (!flash_backed(offset, len)) return -RTOS_EINVAL;
    memcpy(dst, flash_at(offset), len);
    return 0;
}

// As NOR flash: a write only clears bits.
int board_flash_write(uint32_t offset, const void *src, size_t len) {
    if (!flash_backed(offset, len)) return -RTOS_EINVAL;
    uint8_t *d = flash_at(offset);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    for (size_t i = 0; i < len; i++) d[i] &= s[i];
    return 0;
}

int board_flash_erase(uint32_t offset, size_t len) {
    if (!flash_backed(offset, len)) return -RTOS_EINVAL;
    memset(flash_at(offset), 0xFF, len);
    return 0;
}

}  // namespace bare

extern "C" void IRQ0_Handler(void) { bare::console_isr(); }

// The emulated board has no pins or buses of its own.
namespace bare {
const device *const board_devices[1] = {nullptr};
const size_t board_device_count = 0;
}  // namespace bare
