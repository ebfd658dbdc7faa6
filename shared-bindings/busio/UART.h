// busio.UART: a UART of the device tree with a receive queue filled by its interrupt; also the
// record behind the USB serial ports.
#pragma once

#include "py/obj.h"
#include "py/stream.h"
#include "rtos.h"

struct busio_uart_obj_t {
    ks_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;
    int64_t timeout;        // RTOS ticks of 0.1 ms; -1: no limit
    int64_t write_timeout;  // stored and reported only
    bool rx_paused;
};

extern const ks_obj_type_t busio_uart_type;
// The stream record and method table that every type over busio_uart_obj_t shares.
extern const ks_stream_p_t busio_uart_stream_p;
extern const ks_obj_dict_t busio_uart_locals_dict;

busio_uart_obj_t *common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *dev,
                                                              uint16_t receiver_buffer_size,
                                                              uint8_t *receiver_buffer);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
// Seconds; a negative value (or one past the tick range) means no limit and reads back as -1.
ks_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, ks_float_t seconds);
ks_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, ks_float_t seconds);
uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self);
bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate);
bool common_hal_busio_uart_connected(busio_uart_obj_t *self);
