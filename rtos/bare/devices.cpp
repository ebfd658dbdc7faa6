// The device table and the UART calls over the board's console.
//
// One device so far, "console": on the board the chip's first UART, on the emulator output through
// semihosting and input from the emulated UART (mps2/board.cpp says why). Receive is interrupt
// driven as the RTOS's UART drivers are: the board's interrupt calls the callback set here, and
// the callback drains the input with uart_irq_update, uart_irq_rx_ready and uart_fifo_read.
#include "rtos/bare/bare.h"

#include <string.h>

using namespace bare;

namespace {

struct UartState {
    uart_irq_callback_user_data_t callback;
    void *user_data;
};

UartState console_state;

// The console UART is also the first USB serial port until a USB controller driver provides it.
const device device_table[] = {
    {"console", nullptr, &console_state},
    {"cdc_acm_0", nullptr, &console_state},
};

bool is_console(const device *dev) { return dev == &device_table[0] || dev == &device_table[1]; }

}  // namespace

const device *device_get_binding(const char *name) {
    if (!name) return nullptr;
    for (const device &d : device_table) {
        if (strcmp(d.name, name) == 0) return &d;
    }
    return nullptr;
}

bool device_is_ready(const device *dev) {
    for (const device &d : device_table) {
        if (dev == &d) return true;
    }
    return false;
}

void bare::console_isr() {
    UartState &s = console_state;
    if (s.callback) {
        s.callback(&device_table[0], s.user_data);
    } else {
        // Nobody listens: drop the input so the interrupt does not stay raised.
        while (console_read() >= 0) {
        }
    }
}

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    if (!is_console(dev)) return -RTOS_ENOTSUP;
    IrqLock lock;
    console_state.callback = cb;
    console_state.user_data = user_data;
    return 0;
}

void uart_irq_rx_enable(const device *dev) {
    if (is_console(dev)) console_rx_irq(true);
}

void uart_irq_rx_disable(const device *dev) {
    if (is_console(dev)) console_rx_irq(false);
}

int uart_irq_update(const device *dev) { return 1; }

int uart_irq_rx_ready(const device *dev) { return is_console(dev) && console_rx_ready() ? 1 : 0; }

int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    if (!is_console(dev)) return 0;
    int n = 0;
    while (n < size) {
        int c = console_read();
        if (c < 0) break;
        rx_data[n++] = uint8_t(c);
    }
    return n;
}

void uart_poll_out(const device *dev, unsigned char out_char) {
    if (is_console(dev)) console_write(out_char);
}

bool uart_line_connected(const device *dev) { return is_console(dev); }
