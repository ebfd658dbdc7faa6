// I2C over the RTOS's I2C transfer: each operation one transfer of one or two messages.
#include "shared-bindings/busio/I2C.h"

busio_i2c_obj_t *common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const device *dev) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = dev;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    return self;
}

// Bus objects come from the device tree and live for ever.
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *) { return false; }
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *) {}

// The lock is taken only when the bus is free: a second try_lock fails even from the holder,
// so that a user who finds the bus busy (a display refresh) leaves it to the one holding it.
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    if (self->has_lock) return false;
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    if (!self->has_lock) return;
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

static int result_of(int rc) {
    if (rc == 0) return 0;
    if (rc == -RTOS_EBUSY) return -16;
    if (rc == -RTOS_ENOTSUP) return -95;
    return -5;
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    i2c_msg msg = {const_cast<uint8_t *>(data), uint32_t(len), I2C_MSG_WRITE | I2C_MSG_STOP};
    return result_of(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    if (len == 0) return 0;
    i2c_msg msg = {data, uint32_t(len), I2C_MSG_READ | I2C_MSG_STOP};
    return result_of(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out, size_t out_len,
                                    uint8_t *in, size_t in_len) {
    i2c_msg msgs[2] = {
        {const_cast<uint8_t *>(out), uint32_t(out_len), I2C_MSG_WRITE},
        {in, uint32_t(in_len), I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART},
    };
    return result_of(i2c_transfer(self->i2c_device, msgs, 2, addr));
}
