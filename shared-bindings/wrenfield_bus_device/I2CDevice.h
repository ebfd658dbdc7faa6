// wrenfield_bus_device: I2CDevice and SPIDevice, which lock, configure and address a bus for
// one peripheral inside a `with` block. The bus is any object with busio's methods.
#pragma once

#include "py/obj.h"

struct wrenfield_bus_device_i2cdevice_obj_t {
    ks_obj_base_t base;
    ks_obj_t i2c;
    uint8_t device_address;
};

struct wrenfield_bus_device_spidevice_obj_t {
    ks_obj_base_t base;
    ks_obj_t spi;
    uint32_t baudrate;
    uint8_t polarity, phase, extra_clocks;
    ks_obj_t chip_select;  // a DigitalInOut, or None
    bool cs_active_value;
};

extern const ks_obj_type_t wrenfield_bus_device_i2cdevice_type;
extern const ks_obj_type_t wrenfield_bus_device_spidevice_type;

void common_hal_wrenfield_bus_device_i2cdevice_construct(wrenfield_bus_device_i2cdevice_obj_t *self, ks_obj_t i2c,
                                                          uint8_t device_address);
void common_hal_wrenfield_bus_device_i2cdevice_lock(wrenfield_bus_device_i2cdevice_obj_t *self);
void common_hal_wrenfield_bus_device_i2cdevice_unlock(wrenfield_bus_device_i2cdevice_obj_t *self);
void common_hal_wrenfield_bus_device_i2cdevice_probe_for_device(wrenfield_bus_device_i2cdevice_obj_t *self);

void common_hal_wrenfield_bus_device_spidevice_construct(wrenfield_bus_device_spidevice_obj_t *self, ks_obj_t spi,
                                                          ks_obj_t chip_select, bool cs_active_value,
                                                          uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                          uint8_t extra_clocks);
ks_obj_t common_hal_wrenfield_bus_device_spidevice_enter(wrenfield_bus_device_spidevice_obj_t *self);
void common_hal_wrenfield_bus_device_spidevice_exit(wrenfield_bus_device_spidevice_obj_t *self);
