// The USB serial ports behind usb_cdc.Serial: each a static record over one of the RTOS's CDC
// ACM UART devices, with a 128-byte receive queue that the device's receive callback fills
// (outside the main thread) and the main thread drains.
//
// Nothing received is dropped: when the queue is full the callback stops taking bytes from the
// device (rx_paused, receive interrupt off), so they wait there and the host is held back by
// the USB flow control; the first read that leaves room, or an emptied queue, takes them on.
// Only the console acts on the armed interrupt character; the data port queues 0x03 like any
// other byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "rtos.h"

constexpr uint32_t USB_CDC_QUEUE_SIZE = 128;
constexpr int32_t USB_CDC_NO_TIMEOUT = -1;

struct usb_cdc_serial_obj_t {
    ks_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;
    int32_t timeout;        // RTOS ticks; USB_CDC_NO_TIMEOUT waits for ever
    int32_t write_timeout;  // kept and reported; writes do not use it
    volatile bool rx_paused;
    bool is_console;        // acts on the interrupt character
};

extern const ks_obj_type_t usb_cdc_serial_type;

// Sets the port up over `dev` with a queue buffer of USB_CDC_QUEUE_SIZE bytes from the general
// allocator; false (and nothing started) without the buffer or a ready device.
bool usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const device *dev, bool is_console);

// The console: have the port act on the interrupt character `c` as it arrives (-1: none).
void usb_cdc_serial_watch_interrupt_char(usb_cdc_serial_obj_t *self, int c);

// Takes up to len bytes, waiting up to the timeout for each; stops at the first that does not
// come in time (or when an exception becomes pending) and returns the count.
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *self);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self);
// Timeouts in RTOS ticks, USB_CDC_NO_TIMEOUT for none.
int32_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, int32_t ticks);
int32_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, int32_t ticks);
