// fourwire.FourWire: a display bus over SPI with a data/command pin (or 9-bit words without
// one), a chip select and a reset pin.
#pragma once

#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/display_core.h"

struct fourwire_fourwire_obj_t {
    ks_obj_base_t base;
    busio_spi_obj_t *bus;
    busio_spi_obj_t inline_bus;   // the bus kept here after the program's heap is gone
    digitalio_digitalinout_obj_t command, chip_select, reset;   // type None: not used
    uint32_t frequency;
    uint8_t polarity, phase;
};

extern const ks_obj_type_t fourwire_fourwire_type;

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi,
                                            const mcu_pin_obj_t *command, const mcu_pin_obj_t *chip_select,
                                            const mcu_pin_obj_t *reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self);
bool common_hal_fourwire_fourwire_reset(ks_obj_t self);
bool common_hal_fourwire_fourwire_bus_free(ks_obj_t self);
bool common_hal_fourwire_fourwire_begin_transaction(ks_obj_t self);
void common_hal_fourwire_fourwire_send(ks_obj_t self, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t len);
void common_hal_fourwire_fourwire_end_transaction(ks_obj_t self);
void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self);
void fourwire_fourwire_collect_ptrs(ks_obj_t self);
