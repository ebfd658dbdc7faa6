// A UART over the RTOS's interrupt-driven receive and polled transmit. The interrupt moves
// bytes into a message queue of single bytes; when the queue is full, bytes are dropped and
// receive counts as paused until the next successful read.
#include "shared-bindings/busio/UART.h"

#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

#include <math.h>

constexpr int64_t TICKS_PER_SECOND = CONFIG_SYS_CLOCK_TICKS_PER_SEC;

static void uart_isr(const device *dev, void *user_data) {
    busio_uart_obj_t *self = static_cast<busio_uart_obj_t *>(user_data);
    uart_irq_update(dev);
    while (uart_irq_rx_ready(dev)) {
        uint8_t c;
        if (uart_fifo_read(dev, &c, 1) != 1) break;
        if (k_msgq_put(&self->msgq, &c, K_NO_WAIT) != 0) self->rx_paused = true;
    }
    port_wake_main_task_from_isr();
}

busio_uart_obj_t *common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *dev,
                                                              uint16_t receiver_buffer_size,
                                                              uint8_t *receiver_buffer) {
    self->base.type = &busio_uart_type;
    self->uart_device = dev;
    self->timeout = -1;
    self->write_timeout = -1;
    self->rx_paused = false;
    k_msgq_init(&self->msgq, reinterpret_cast<char *>(receiver_buffer), 1, receiver_buffer_size);
    int rc = uart_irq_callback_user_data_set(dev, uart_isr, self);
    if (rc != 0) {
        printk("Failed to set UART IRQ callback: %d\n", rc);
    }
    uart_irq_rx_enable(dev);
    return self;
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }

// One byte, waiting up to the timeout while background work (the USB console among it) runs;
// false when none came in time or an exception became pending, so that Ctrl-C on the console
// ends a read that has no time limit.
static bool read_byte(busio_uart_obj_t *self, uint8_t *c) {
    k_timepoint_t end = sys_timepoint_calc(self->timeout < 0 ? K_FOREVER : K_TICKS(self->timeout));
    for (;;) {
        if (k_msgq_get(&self->msgq, c, K_NO_WAIT) == 0) return true;
        if (ks_hal_is_interrupted() || sys_timepoint_timeout(end).ticks == 0) return false;
        background_callback_run_all();
        if (k_msgq_num_used_get(&self->msgq) == 0 && !ks_hal_is_interrupted()) {
            k_timeout_t left = sys_timepoint_timeout(end);
            // Received bytes wake the main thread; the deadline bounds the wait.
            uint32_t ticks = left.ticks == K_FOREVER_TICKS ? 10 : uint32_t(left.ticks * 1024 / 10000 + 1);
            port_interrupt_after_ticks(ticks < 10 ? ticks : 10);
            port_idle_until_interrupt();
        }
    }
}

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len && read_byte(self, data + n)) n++;
    if (n > 0) self->rx_paused = false;
    return n;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) uart_poll_out(self->uart_device, data[i]);
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) { k_msgq_purge(&self->msgq); }

// Seconds to ticks, rounded up; the binding has refused negative and non-finite values, and a
// value past the tick range is no limit.
static int64_t ticks_of(ks_float_t seconds) {
    if (!(seconds >= 0.0f)) return -1;
    ks_float_t ticks = ceilf(seconds * ks_float_t(TICKS_PER_SECOND));
    return ticks >= 9.0e18f ? -1 : int64_t(ticks);
}

static ks_float_t seconds_of(int64_t ticks) {
    return ticks < 0 ? -1.0f : ks_float_t(ticks) / ks_float_t(TICKS_PER_SECOND);
}

ks_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_of(self->timeout); }
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, ks_float_t seconds) { self->timeout = ticks_of(seconds); }
ks_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) { return seconds_of(self->write_timeout); }
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, ks_float_t seconds) {
    self->write_timeout = ticks_of(seconds);
}

uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self) {
    uart_config cfg;
    return uart_config_get(self->uart_device, &cfg) == 0 ? cfg.baudrate : 0;
}

bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate) {
    uart_config cfg;
    if (uart_config_get(self->uart_device, &cfg) != 0) return false;
    cfg.baudrate = baudrate;
    return uart_configure(self->uart_device, &cfg) == 0;
}

bool common_hal_busio_uart_connected(busio_uart_obj_t *self) { return uart_line_connected(self->uart_device); }
