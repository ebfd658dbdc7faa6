// The device table and the console's UART driver.
//
// The console: on the board the chip's first UART, on the emulator output through semihosting
// and input from the emulated UART (mps2/board.cpp says why). Receive is interrupt driven as the
// RTOS's UART drivers are: the board's interrupt calls the callback set here, and the callback
// drains the input with uart_irq_update, uart_irq_rx_ready and uart_fifo_read. The board's own
// peripherals (pins and buses) come from its folder's table, `board_devices`.
#include "rtos/bare/bare.h"

#include <string.h>

using namespace bare;

namespace {

struct UartState {
    uart_irq_callback_user_data_t callback;
    void *user_data;
};

UartState console_state;

extern const uart_driver_api console_api;
const device console_device = {"console", &console_api, &console_state};
#if !defined(QLN_BOARD_RP2040)
// Without a USB controller (the emulator) the console UART stands in for the first USB serial
// port; the board's are in its device table (rp2040/usb_cdc.cpp).
#define QLN_CONSOLE_STANDS_IN 1
const device cdc_acm_0_device = {"cdc_acm_0", &console_api, &console_state};
bool is_console(const device *dev) { return dev == &console_device || dev == &cdc_acm_0_device; }
#else
bool is_console(const device *dev) { return dev == &console_device; }
#endif

}  // namespace

const device *device_get_binding(const char *name) {
    if (!name) return nullptr;
    if (strcmp(console_device.name, name) == 0) return &console_device;
#if defined(QLN_CONSOLE_STANDS_IN)
    if (strcmp(cdc_acm_0_device.name, name) == 0) return &cdc_acm_0_device;
#endif
    for (size_t i = 0; i < board_device_count; i++) {
        if (strcmp(board_devices[i]->name, name) == 0) return board_devices[i];
    }
    return nullptr;
}

bool device_is_ready(const device *dev) {
    if (is_console(dev)) return true;
    for (size_t i = 0; i < board_device_count; i++) {
        if (dev == board_devices[i]) return true;
    }
    return false;
}

void bare::console_isr() {
    UartState &s = console_state;
    if (s.callback) {
        s.callback(&console_device, s.user_data);
    } else {
        // Nobody listens: drop the input so the interrupt does not stay raised.
        while (console_read() >= 0) {
        }
    }
}

static int console_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    if (!is_console(dev)) return -RTOS_ENOTSUP;
    IrqLock lock;
    console_state.callback = cb;
    console_state.user_data = user_data;
    return 0;
}

static void console_irq_rx_enable(const device *dev) {
    if (is_console(dev)) console_rx_irq(true);
}

static void console_irq_rx_disable(const device *dev) {
    if (is_console(dev)) console_rx_irq(false);
}

static int console_irq_update(const device *dev) { return 1; }

static int console_irq_rx_ready(const device *dev) { return is_console(dev) && console_rx_ready() ? 1 : 0; }

static int console_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    if (!is_console(dev)) return 0;
    int n = 0;
    while (n < size) {
        int c = console_read();
        if (c < 0) break;
        rx_data[n++] = uint8_t(c);
    }
    return n;
}

static void console_poll_out(const device *dev, unsigned char out_char) {
    if (is_console(dev)) console_write(out_char);
}

static bool console_line_connected(const device *dev) { return is_console(dev); }

namespace {
const uart_driver_api console_api = {
    console_irq_callback_user_data_set, console_irq_rx_enable, console_irq_rx_disable, console_irq_update,
    console_irq_rx_ready, console_fifo_read, console_poll_out, console_line_connected, nullptr, nullptr,
};
}  // namespace


void k_busy_wait(uint32_t usec_to_wait) {
    // The board's counter runs at counts_per_tick per 100 us.
    uint64_t counts = uint64_t(usec_to_wait) * bare::counts_per_tick / 100;
    uint32_t start = bare::board_counter();
    while (uint64_t(uint32_t(bare::board_counter() - start)) < counts) {
    }
}
