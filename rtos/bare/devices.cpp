// The device table and the UART calls.
//
// "console" is the board's console UART: on the board the chip's first UART, on the emulator output
// through semihosting and input from the emulated UART (mps2/board.cpp says why). The USB serial
// ports "cdc_acm_0" and "cdc_acm_1" are the board's USB device (rp2040/usb_cdc.cpp); the emulator
// has no USB controller, so there its console UART stands in for the first one. Each device names
// the calls behind it (UartApi). Receive is interrupt driven as the RTOS's UART drivers are: the
// device's interrupt calls the callback set here, and the callback drains the input with
// uart_irq_update, uart_irq_rx_ready and uart_fifo_read.
#include "rtos/bare/bare.h"

#include <string.h>

using namespace bare;

namespace bare {
#if defined(QLN_BOARD_RP2040)
extern const UartApi usb_cdc_uart_api;
struct CdcPort;
extern CdcPort cdc_port0, cdc_port1;
#endif
}  // namespace bare

namespace {

struct UartState {
    const device *dev;  // the device the callback was set through
    uart_irq_callback_user_data_t callback;
    void *user_data;
};

UartState console_state;

int console_callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    IrqLock lock;
    console_state = {dev, cb, user_data};
    return 0;
}

void console_rx(const device *, bool enable) { console_rx_irq(enable); }

int console_rx_ready(const device *) { return bare::console_rx_ready() ? 1 : 0; }

int console_fifo_read(const device *, uint8_t *rx_data, int size) {
    int n = 0;
    while (n < size) {
        int c = console_read();
        if (c < 0) break;
        rx_data[n++] = uint8_t(c);
    }
    return n;
}

void console_poll_out(const device *, unsigned char c) { console_write(c); }

// A UART has no line state to tell; the console counts as attached.
bool console_line_connected(const device *) { return true; }

// The console UART sees each byte only when the firmware reads it.
int console_rx_watch(const device *, int, uart_rx_watch_cb_t, void *) { return -RTOS_ENOTSUP; }

const UartApi console_api = {console_callback_set, console_rx,       console_rx_ready,      console_fifo_read,
                             console_poll_out,     console_line_connected, console_rx_watch};

const device device_table[] = {
    {"console", &console_api, &console_state},
#if defined(QLN_BOARD_RP2040)
    {"cdc_acm_0", &usb_cdc_uart_api, &cdc_port0},
    {"cdc_acm_1", &usb_cdc_uart_api, &cdc_port1},
#else
    {"cdc_acm_0", &console_api, &console_state},
#endif
};

const UartApi *uart_of(const device *dev) {
    for (const device &d : device_table) {
        if (dev == &d) return static_cast<const UartApi *>(d.api);
    }
    return nullptr;
}

}  // namespace

const device *device_get_binding(const char *name) {
    if (!name) return nullptr;
    for (const device &d : device_table) {
        if (strcmp(d.name, name) == 0) return &d;
    }
    return nullptr;
}

bool device_is_ready(const device *dev) { return uart_of(dev) != nullptr; }

void bare::console_isr() {
    UartState &s = console_state;
    if (s.callback) {
        s.callback(s.dev, s.user_data);
    } else {
        // Nobody listens: drop the input so the interrupt does not stay raised.
        while (console_read() >= 0) {
        }
    }
}

int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    const UartApi *api = uart_of(dev);
    return api ? api->callback_set(dev, cb, user_data) : -RTOS_ENOTSUP;
}

void uart_irq_rx_enable(const device *dev) {
    if (const UartApi *api = uart_of(dev)) api->rx_irq(dev, true);
}

void uart_irq_rx_disable(const device *dev) {
    if (const UartApi *api = uart_of(dev)) api->rx_irq(dev, false);
}

int uart_irq_update(const device *dev) { return 1; }

int uart_irq_rx_ready(const device *dev) {
    const UartApi *api = uart_of(dev);
    return api ? api->rx_ready(dev) : 0;
}

int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    const UartApi *api = uart_of(dev);
    return api ? api->fifo_read(dev, rx_data, size) : 0;
}

void uart_poll_out(const device *dev, unsigned char out_char) {
    if (const UartApi *api = uart_of(dev)) api->poll_out(dev, out_char);
}

bool uart_line_connected(const device *dev) {
    const UartApi *api = uart_of(dev);
    return api && api->line_connected(dev);
}

int uart_rx_watch_set(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data) {
    const UartApi *api = uart_of(dev);
    return api ? api->rx_watch(dev, byte, cb, user_data) : -RTOS_ENOTSUP;
}
