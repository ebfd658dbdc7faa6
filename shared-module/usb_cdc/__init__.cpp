// The USB serial ports' enable flags and static records. The console port is built as early
// as the console is (start-up texts and boot.py's output reach it where the board has a
// terminal on it); the USB start after boot.py keeps it when boot.py left it enabled and
// builds the data port when boot.py asked for it. From then on the set is fixed.
#include "shared-module/usb_cdc/__init__.h"

#include "rtos.h"
#include "supervisor/shared/serial_consoles.h"

static bool console_enabled_flag = true;
static bool data_enabled_flag = false;
static usb_cdc_serial_obj_t console_port;
static usb_cdc_serial_obj_t data_port;
static bool console_built, console_in_use, data_in_use;

void usb_cdc_set_defaults(void) { common_hal_usb_cdc_enable(true, false); }
bool usb_cdc_console_is_enabled(void) { return console_enabled_flag; }
bool usb_cdc_data_is_enabled(void) { return data_enabled_flag; }

bool common_hal_usb_cdc_enable(bool console, bool data) {
    console_enabled_flag = console;
    data_enabled_flag = data;
    return true;
}

bool common_hal_usb_cdc_disable(void) { return common_hal_usb_cdc_enable(false, false); }

usb_cdc_serial_obj_t *usb_cdc_console_port_early(void) {
    if (!console_built) {
        console_built = usb_cdc_serial_construct(&console_port, device_get_binding("cdc_acm_0"), true);
        console_in_use = console_built;
    }
    return console_in_use ? &console_port : nullptr;
}

void usb_cdc_setup_ports(void) {
    if (console_enabled_flag) {
        usb_cdc_console_port_early();
    } else if (console_built) {
        uart_irq_rx_disable(console_port.uart_device);
        console_in_use = false;
    }
    data_in_use = data_enabled_flag && usb_cdc_serial_construct(&data_port, device_get_binding("cdc_acm_1"), false);
    usb_cdc_set_module_slots(console_in_use ? KS_OBJ_FROM_PTR(&console_port) : ks_const_none,
                             data_in_use ? KS_OBJ_FROM_PTR(&data_port) : ks_const_none);
}

usb_cdc_serial_obj_t *usb_cdc_serial_get_console(void) { return console_in_use ? &console_port : nullptr; }
usb_cdc_serial_obj_t *usb_cdc_serial_get_data(void) { return data_in_use ? &data_port : nullptr; }

// The console layer's question: is the USB console one of its outputs.
bool usb_cdc_console_enabled(void) { return console_in_use; }
