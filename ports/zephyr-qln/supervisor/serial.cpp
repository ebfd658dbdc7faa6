// The console port of the console layer: the USB console (usb_cdc's first serial port). It is
// connected while the host holds the port open (the line state); reads take one waiting byte.
#include "supervisor/port.h"

#include "shared-module/usb_cdc/__init__.h"

void port_serial_early_init(void) {}

void port_serial_init(void) { (void)usb_cdc_console_port_early(); }

bool port_serial_connected(void) {
    usb_cdc_serial_obj_t *console = usb_cdc_serial_get_console();
    return console && device_is_ready(console->uart_device) && uart_line_connected(console->uart_device);
}

uint32_t port_serial_bytes_available(void) {
    usb_cdc_serial_obj_t *console = usb_cdc_serial_get_console();
    return console ? common_hal_usb_cdc_serial_get_in_waiting(console) : 0;
}

char port_serial_read(void) {
    usb_cdc_serial_obj_t *console = usb_cdc_serial_get_console();
    uint8_t c;
    if (!console || common_hal_usb_cdc_serial_get_in_waiting(console) == 0 ||
        common_hal_usb_cdc_serial_read(console, &c, 1) != 1) {
        return char(0xFF);
    }
    return char(c);
}

uint32_t port_serial_write_substring(const char *text, uint32_t len) {
    usb_cdc_serial_obj_t *console = usb_cdc_serial_get_console();
    if (console) {
        common_hal_usb_cdc_serial_write(console, reinterpret_cast<const uint8_t *>(text), len);
    }
    return len;
}
