// i2cdisplaybus.I2CDisplayBus: a display bus over I2C; a control byte tells commands (0x80
// before each byte) from data (0x40 before all of it).
#pragma once

#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/display_core.h"

struct i2cdisplaybus_i2cdisplaybus_obj_t {
    ks_obj_base_t base;
    busio_i2c_obj_t *bus;
    busio_i2c_obj_t inline_bus;
    digitalio_digitalinout_obj_t reset;   // type None when there is no reset pin
    uint16_t address;
};

extern const ks_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

// False when no device answers at the address.
bool common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t address, const mcu_pin_obj_t *reset);
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(ks_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(ks_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(ks_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(ks_obj_t self, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t len);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(ks_obj_t self);
void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self);
void i2cdisplaybus_i2cdisplaybus_collect_ptrs(ks_obj_t self);
