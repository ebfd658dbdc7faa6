// The RP2040's USB device controller as the class drivers see it: one packet at a time on an
// endpoint, with completions called back from the controller's interrupt.
//
// usb.cpp owns the controller, the control endpoint and the standard requests; usb_cdc.cpp (the
// serial ports) and usb_msc.cpp (the mass-storage transport) own their endpoints. Descriptors, the
// CDC class requests and the SCSI commands are the shared classes of rtos/usbd.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/usbd/usbd.h"

namespace bare::usb {

constexpr size_t PACKET = 64;  // full-speed bulk and control packets
constexpr uint8_t TYPE_BULK = 2, TYPE_INTERRUPT = 3;

// Endpoint addresses: bit 7 set for IN (device to host).
constexpr bool is_in(uint8_t address) { return address & 0x80; }
constexpr unsigned number(uint8_t address) { return address & 0x0F; }

// What a class does with its endpoints' completions (interrupt context).
struct EndpointOwner {
    void (*in_done)(void *self);
    void (*out_done)(void *self, const uint8_t *data, size_t len);
    void *self;
};

// Class setup on SET_CONFIGURATION: opens the endpoints (ep_open) and arms OUT endpoints.
void ep_open(uint8_t address, uint8_t type, const EndpointOwner *owner);
// Sends one packet (at most PACKET bytes; 0 is a zero-length packet). The endpoint must be idle.
void ep_send(uint8_t address, const uint8_t *data, size_t len);
// Arms an OUT endpoint for one packet.
void ep_receive(uint8_t address);
void ep_stall(uint8_t address);
bool ep_stalled(uint8_t address);
// Whether the host has configured the device (and no bus reset has happened since).
bool configured();
// Counts bus resets and deconfigurations, so a waiter can tell its transfer will never end.
uint32_t session();

// Class hooks, called by usb.cpp.
constexpr int NOT_MINE = -2;
void cdc_configure(const usbd_context *ctx);
void cdc_reset();
// A class request to the interface `interface`; returns the data-stage length, -1 to stall, or
// NOT_MINE when the class has no such interface.
// `data` holds what the host sent for OUT requests, and receives the reply for IN requests.
int cdc_request(uint8_t interface, uint8_t request, uint16_t value, uint8_t *data, size_t len);
void msc_configure(const usbd_context *ctx);
void msc_reset();
int msc_request(uint8_t interface, uint8_t request, uint16_t value, uint8_t *data, size_t len);
// After CLEAR_FEATURE(ENDPOINT_HALT) of one of its endpoints.
void msc_endpoint_cleared(uint8_t address);

}  // namespace bare::usb
