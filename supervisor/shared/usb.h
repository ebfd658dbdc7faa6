// The USB device as the run cycle drives it.
#pragma once

void usb_set_defaults(void);
void usb_setup_with_vm(void);
