// The USB device stack's layer hooks on boards without a USB controller driver: registration
// and start succeed, and no host ever configures the device. The console UART stands in for
// the first serial port ("cdc_acm_0" in devices.cpp), so the console works all the same.
#include "rtos/usbd/usbd.h"

int usbd::port_init(usbd_context *) { return 0; }
int usbd::port_enable(usbd_context *) { return 0; }
int usbd::port_disable(usbd_context *) { return 0; }
bool usbd::port_can_detect_vbus(usbd_context *) { return false; }
