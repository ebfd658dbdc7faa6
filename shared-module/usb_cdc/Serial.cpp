// The USB serial ports: the receive callback, the queue and the blocking read.
#include "shared-module/usb_cdc/Serial.h"

#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial_input.h"

// Outside the main thread, once the device has input. The queue's fill level is checked
// before a byte leaves the device, so a full queue leaves the rest where it is.
static void serial_rx_callback(const device *dev, void *user_data) {
    auto *self = static_cast<usb_cdc_serial_obj_t *>(user_data);
    unsigned int key = irq_lock();
    uart_irq_update(dev);
    while (uart_irq_rx_ready(dev)) {
        if (k_msgq_num_used_get(&self->msgq) >= USB_CDC_QUEUE_SIZE) {
            self->rx_paused = true;
            uart_irq_rx_disable(dev);
            break;
        }
        uint8_t c;
        if (uart_fifo_read(dev, &c, 1) != 1) {
            break;
        }
        if (self->is_console && serial_input_received(c)) {
            k_msgq_purge(&self->msgq);  // keys typed before the interrupt do not reach what follows
            continue;
        }
        (void)k_msgq_put(&self->msgq, &c, K_NO_WAIT);
    }
    irq_unlock(key);
    port_wake_main_task_from_isr();
}

// The receive interrupt on again. What waits already is taken at once, since a device need not
// raise its interrupt again for a byte it announced before.
static void restart_receiving(usb_cdc_serial_obj_t *self) {
    uart_irq_rx_enable(self->uart_device);
    if (uart_irq_rx_ready(self->uart_device)) {
        serial_rx_callback(self->uart_device, self);
    }
}

// The console's interrupt character arrived: the port dropped what it held before it; the
// queue goes too, and whatever the program was waiting for gives way to the interrupt.
static void serial_interrupt_callback(const device *, void *user_data) {
    auto *self = static_cast<usb_cdc_serial_obj_t *>(user_data);
    unsigned int key = irq_lock();
    k_msgq_purge(&self->msgq);
    bool paused = self->rx_paused;
    self->rx_paused = false;
    irq_unlock(key);
    (void)serial_input_received(uint8_t(ks_interrupt_char));
    if (paused) {
        restart_receiving(self);
    }
    port_wake_main_task_from_isr();
}

void usb_cdc_serial_watch_interrupt_char(usb_cdc_serial_obj_t *self, int c) {
    (void)uart_rx_watch_set(self->uart_device, c, c >= 0 ? serial_interrupt_callback : nullptr, self);
}

// Room was made: bytes held back in the device come in again.
static void resume_receiving(usb_cdc_serial_obj_t *self) {
    unsigned int key = irq_lock();
    bool paused = self->rx_paused && k_msgq_num_used_get(&self->msgq) < USB_CDC_QUEUE_SIZE;
    if (paused) {
        self->rx_paused = false;
    }
    irq_unlock(key);
    if (paused) {
        restart_receiving(self);
    }
}

bool usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const device *dev, bool is_console) {
    if (!dev || !device_is_ready(dev)) {
        return false;
    }
    char *buffer = static_cast<char *>(port_malloc(USB_CDC_QUEUE_SIZE, false));
    if (!buffer) {
        return false;
    }
    self->base.type = &usb_cdc_serial_type;
    self->uart_device = dev;
    k_msgq_init(&self->msgq, buffer, 1, USB_CDC_QUEUE_SIZE);
    self->timeout = USB_CDC_NO_TIMEOUT;
    self->write_timeout = USB_CDC_NO_TIMEOUT;
    self->rx_paused = false;
    self->is_console = is_console;
    uart_irq_callback_user_data_set(dev, serial_rx_callback, self);
    uart_irq_rx_enable(dev);
    return true;
}

// One byte, waiting up to the timeout while background work runs; false when none came in
// time or an exception became pending (the caller's next check raises it).
static bool read_byte(usb_cdc_serial_obj_t *self, uint8_t *c) {
    k_timepoint_t end = sys_timepoint_calc(self->timeout < 0 ? K_FOREVER : K_TICKS(self->timeout));
    for (;;) {
        if (k_msgq_get(&self->msgq, c, K_NO_WAIT) == 0) {
            return true;
        }
        resume_receiving(self);
        if (ks_hal_is_interrupted() || sys_timepoint_timeout(end).ticks == 0) {
            return false;
        }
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

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len && read_byte(self, &data[n])) {
        n++;
    }
    if (n > 0) {
        resume_receiving(self);
    }
    return n;
}

size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
    return len;
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *) { return 0; }

// Everything received so far goes: the queue and what the port holds back.
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self) {
    unsigned int key = irq_lock();
    k_msgq_purge(&self->msgq);
    uint8_t c;
    while (uart_irq_rx_ready(self->uart_device) && uart_fifo_read(self->uart_device, &c, 1) == 1) {
    }
    irq_unlock(key);
    resume_receiving(self);
}

void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *) {}

bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self) { return device_is_ready(self->uart_device); }

int32_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self) { return self->timeout; }
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, int32_t ticks) { self->timeout = ticks; }
int32_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self) { return self->write_timeout; }
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, int32_t ticks) {
    self->write_timeout = ticks;
}
