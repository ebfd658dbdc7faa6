// busio.I2C: an I2C controller of the device tree, with a lock that one user at a time holds.
#pragma once

#include "py/obj.h"
#include "rtos.h"

struct busio_i2c_obj_t {
    ks_obj_base_t base;
    const device *i2c_device;
    k_mutex mutex;
    bool has_lock;
};

extern const ks_obj_type_t busio_i2c_type;

busio_i2c_obj_t *common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const device *dev);
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self);
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self);
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *self);
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr);
// 0, or -16 (busy), -95 (not supported), -5 (any other failure).
[[nodiscard]] int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len);
[[nodiscard]] int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len);
[[nodiscard]] int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out,
                                                  size_t out_len, uint8_t *in, size_t in_len);
