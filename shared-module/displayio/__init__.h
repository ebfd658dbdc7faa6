// The display engine's static slots: one display and one display bus, outside the collected
// heap so that the console keeps its display after a program ends.
#pragma once

#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

union primary_display_bus_t {
    ks_obj_base_t base;   // type null: the slot is free
    fourwire_fourwire_obj_t fourwire_bus;
    i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplay_bus;
};

union primary_display_t {
    ks_obj_base_t base;
    busdisplay_busdisplay_obj_t display;
};

extern primary_display_bus_t display_bus;
extern primary_display_t displays;
extern int8_t primary_display_number;

primary_display_t *allocate_display(void);
primary_display_t *allocate_display_or_raise(void);
primary_display_bus_t *allocate_display_bus(void);
primary_display_bus_t *allocate_display_bus_or_raise(void);
void common_hal_displayio_release_displays(void);
ks_obj_t common_hal_displayio_get_primary_display(void);
void common_hal_displayio_set_primary_display(ks_obj_t display);
void common_hal_displayio_auto_primary_display(void);
void displayio_background(void);
void reset_displays(void);
void displayio_gc_collect(void);
