// The USB serial ports as the firmware sets them up: which are enabled (boot.py decides, the
// USB start after it makes them), the two static port records, and the module slots that hold
// them for Python.
#pragma once

#include "shared-module/usb_cdc/Serial.h"

// Console on, data off: before boot.py.
void usb_cdc_set_defaults(void);
bool usb_cdc_console_is_enabled(void);
bool usb_cdc_data_is_enabled(void);
// Builds the enabled ports over the RTOS devices "cdc_acm_0" and "cdc_acm_1" and puts them (or
// None where a port is off or had no memory) in usb_cdc.console and usb_cdc.data.
void usb_cdc_setup_ports(void);
// Builds the console port ahead of the USB start, for the console layer's early start; the
// console port or null.
usb_cdc_serial_obj_t *usb_cdc_console_port_early(void);
// The console port while in use (built, and not disabled by boot.py), else null.
usb_cdc_serial_obj_t *usb_cdc_serial_get_console(void);
usb_cdc_serial_obj_t *usb_cdc_serial_get_data(void);

// Report whether the change was taken (always on this board: only boot.py runs before the
// USB start, and later changes wait for a start that does not come).
bool common_hal_usb_cdc_enable(bool console, bool data);
bool common_hal_usb_cdc_disable(void);

// The module's console and data slots (shared-bindings/usb_cdc/__init__.cpp).
void usb_cdc_set_module_slots(ks_obj_t console, ks_obj_t data);
