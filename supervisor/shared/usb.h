// The USB device: a composite of the console, the optional data port and the drive, set up
// once after boot.py and never restarted.
#pragma once

#include <stdint.h>

#include "rtos.h"

// Registers descriptors, ports, the disk and the classes and starts the device; a failed step
// is logged and leaves the board without USB.
void usb_init(void);
// Console on, data off: before boot.py, so that boot.py may change them.
void usb_set_defaults(void);
void usb_setup_with_vm(void);
// Always false on this board: it does not track the configured state.
bool usb_connected(void);
void usb_disconnect(void);

// The drive's disk operations as the mass-storage class calls them (exposed for tests).
extern const disk_operations usb_disk_ops;
