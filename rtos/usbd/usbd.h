// The USB device classes both RTOS layers share: the registry of the firmware's descriptors and
// classes, the descriptor bytes built from it, the disk registry, the CDC ACM class requests and
// the mass-storage class's SCSI commands. A layer carries bytes between its host and these: the
// board's USB controller driver (bulk-only transport, control transfers), or the simulator's
// cable to the computer it runs on. Nothing here allocates or blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos.h"

namespace usbd {

// ---- what a layer provides (rtos/host/usb.cpp, rtos/bare/...) -------------------------------
// Called by usbd_init, usbd_enable and usbd_disable once the registry has checked its part.
int port_init(usbd_context *ctx);
int port_enable(usbd_context *ctx);
int port_disable(usbd_context *ctx);
bool port_can_detect_vbus(usbd_context *ctx);

// ---- the registry -------------------------------------------------------------------------------
// The context that usbd_init took (one device per firmware), or null.
usbd_context *context(void);
bool has_class(const usbd_context *ctx, const char *name);
// Hands a message to the firmware's callback, when one is registered.
void notify(usbd_context *ctx, usbd_msg_type type, int status, const device *dev);

// ---- descriptors ------------------------------------------------------------------------------------
constexpr uint8_t DESC_DEVICE = 1, DESC_CONFIGURATION = 2, DESC_STRING = 3, DESC_INTERFACE = 4,
                  DESC_ENDPOINT = 5, DESC_IAD = 11, DESC_CS_INTERFACE = 0x24;
// Endpoint addresses of a class instance, numbered in registration order from 1: a CDC ACM port
// takes an interrupt IN endpoint and a bulk pair, the mass-storage class a bulk pair.
struct endpoints_t {
    uint8_t notify_in;  // 0 for classes without one
    uint8_t bulk_out, bulk_in;
    uint8_t first_interface;
};
bool class_endpoints(const usbd_context *ctx, const char *name, endpoints_t *out);
// Each writes the descriptor into buf (up to cap bytes) and returns its full length, or 0 when
// there is none (an unknown string index); a host asking for fewer bytes gets the start.
size_t device_descriptor(const usbd_context *ctx, uint8_t *buf, size_t cap);
size_t configuration_descriptor(const usbd_context *ctx, uint8_t *buf, size_t cap);
size_t string_descriptor(const usbd_context *ctx, uint8_t index, uint8_t *buf, size_t cap);

// ---- CDC ACM -----------------------------------------------------------------------------------------
// The line state of one serial port, as the host's class requests set it.
struct cdc_line_t {
    uint32_t baud;       // line coding: rate, stop bits, parity, data bits
    uint8_t stop_bits, parity, data_bits;
    bool dtr, rts;       // control line state
};
constexpr uint8_t CDC_SET_LINE_CODING = 0x20, CDC_GET_LINE_CODING = 0x21, CDC_SET_CONTROL_LINE_STATE = 0x22;
// One class request on the port's interface. For SET_LINE_CODING `data` holds the 7 bytes the
// host sent, for GET_LINE_CODING it receives them. Returns the bytes for the data stage, or -1
// to stall the request; sends the matching message to the firmware.
int cdc_acm_request(usbd_context *ctx, const device *port, cdc_line_t *line, uint8_t request, uint16_t value,
                    uint8_t *data, size_t len);

// ---- mass storage -------------------------------------------------------------------------------------
constexpr int MAX_LUNS = 2;
const usbd_msc_lun *msc_lun(uint8_t index);
uint8_t msc_lun_count(void);

// One SCSI command's outcome, and the sense data REQUEST SENSE reports afterwards.
enum scsi_status_t : uint8_t { SCSI_GOOD = 0, SCSI_CHECK_CONDITION = 2 };
struct scsi_sense_t {
    uint8_t key, asc, ascq;
};
constexpr uint8_t SENSE_NONE = 0, SENSE_NOT_READY = 2, SENSE_MEDIUM_ERROR = 3, SENSE_ILLEGAL_REQUEST = 5,
                  SENSE_UNIT_ATTENTION = 6, SENSE_DATA_PROTECT = 7;
// Per logical unit: the sense of the last command, and whether the unit may be removed.
struct scsi_lun_state_t {
    scsi_sense_t sense;
    bool prevent_removal;
    bool written;  // a WRITE since the last cache sync
};
// A command in progress. The transport gives the command block; `data` is its buffer for the
// data stage (`data_len` bytes: what the host sends for a write, room for what it reads). On
// return `data_len` holds the bytes of the data stage (for a read: what to send back).
//
// READ(10) and WRITE(10) move their sectors in pieces that fit `data`: the transport calls again
// with the same command while `more` is set, `sectors_done` counting what was moved (start at 0).
struct scsi_command_t {
    uint8_t lun;
    const uint8_t *cdb;
    size_t cdb_len;
    uint8_t *data;
    size_t data_len;
    bool host_to_device;  // the data stage's direction, as the transport was told
    uint32_t sectors_done;
    bool more;
};
// Runs one command against the unit's disk. Never trusts a field of the command block: a bad
// block, length or range ends in CHECK CONDITION with the matching sense, never outside `data`.
scsi_status_t scsi_execute(scsi_command_t *cmd, scsi_lun_state_t *state);
// The host has stopped writing for a while: writes back the disk's cache (the OS of a host that
// never sends SYNCHRONIZE CACHE still gets its files to flash). Call from a thread, not an ISR.
void scsi_idle_sync(uint8_t lun, scsi_lun_state_t *state);

}  // namespace usbd
