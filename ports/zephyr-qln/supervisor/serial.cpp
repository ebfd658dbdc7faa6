// The chip's console port: the RTOS's console UART. Received bytes arrive by interrupt
// into a ring and wake the main thread. The armed interrupt character schedules the
// keyboard interrupt and drops what was queued before it: the interrupt only marks where
// the reader must skip to, because only the main thread moves the read position.
#include "supervisor/port.h"

#include "rtos.h"
#include "supervisor/shared/serial_input.h"

static const device *console;
static uint8_t rx_ring[512];
static volatile uint16_t rx_head, rx_tail;  // head: next to read; tail: next to write
static volatile uint16_t rx_skip_to;        // where the reader goes when rx_skip is set
static volatile bool rx_skip;

static uint16_t ring_next(uint16_t i) { return uint16_t((i + 1) % sizeof(rx_ring)); }

static void console_isr(const device *dev, void *) {
    uart_irq_update(dev);
    while (uart_irq_rx_ready(dev)) {
        uint8_t c;
        if (uart_fifo_read(dev, &c, 1) != 1) {
            break;
        }
        if (ring_next(rx_tail) != rx_head) {
            rx_ring[rx_tail] = c;
            rx_tail = ring_next(rx_tail);
        }
        if (serial_input_received(c)) {
            rx_skip_to = rx_tail;
            rx_skip = true;
        }
    }
    port_wake_main_task_from_isr();
}

void port_serial_early_init(void) {}

void port_serial_init(void) {
    console = device_get_binding("console");
    if (!device_is_ready(console)) {
        console = nullptr;
        return;
    }
    uart_irq_callback_user_data_set(console, console_isr, nullptr);
    uart_irq_rx_enable(console);
}

bool port_serial_connected(void) { return console && uart_line_connected(console); }

// Drops the input queued before an interrupt character (main thread only).
static void skip_interrupted_input(void) {
    if (rx_skip) {
        rx_skip = false;
        rx_head = rx_skip_to;
    }
}

uint32_t port_serial_bytes_available(void) {
    skip_interrupted_input();
    return uint32_t((rx_tail + sizeof(rx_ring) - rx_head) % sizeof(rx_ring));
}

char port_serial_read(void) {
    skip_interrupted_input();
    if (rx_head == rx_tail) {
        return char(0xFF);
    }
    char c = char(rx_ring[rx_head]);
    rx_head = ring_next(rx_head);
    return c;
}

uint32_t port_serial_write_substring(const char *text, uint32_t len) {
    if (!console) {
        return len;
    }
    for (uint32_t i = 0; i < len; i++) {
        uart_poll_out(console, static_cast<unsigned char>(text[i]));
    }
    return len;
}
