// busio.SPI: an SPI controller of the device tree, its two configuration slots and its lock.
#pragma once

#include "py/obj.h"
#include "rtos.h"

struct busio_spi_obj_t {
    ks_obj_base_t base;
    const device *spi_device;
    k_mutex mutex;
    bool has_lock;
    spi_config config[2];
    uint8_t active_config;
    k_poll_signal signal;
};

extern const ks_obj_type_t busio_spi_type;

busio_spi_obj_t *common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const device *dev);
bool common_hal_busio_spi_deinited(busio_spi_obj_t *self);
void common_hal_busio_spi_deinit(busio_spi_obj_t *self);
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *self);
void common_hal_busio_spi_never_reset(busio_spi_obj_t *self);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self);
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self);
void common_hal_busio_spi_unlock(busio_spi_obj_t *self);
// Waits up to timeout_ms for the lock, running background work; false on time-out or interrupt.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms);
bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits);
bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len);
bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len);
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self);
