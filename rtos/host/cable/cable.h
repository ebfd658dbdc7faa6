// The simulator's USB cable: the protocol between the board (quillon, the device side) and the
// helper quillon-usb-host (the computer's side, which shows the mass-storage unit as a file
// through FUSE). One stream socket; the helper sends a SCSI command block and, for a write, its
// data; the board answers with the status, the sense (when the status is CHECK CONDITION) and,
// for a read, the data. One command at a time. Both ends are this machine, little-endian; the
// helper may be a 64-bit program and the board a 32-bit one, so only fixed-width fields.
#pragma once

#include <stdint.h>

namespace cable {

constexpr uint32_t MAX_TRANSFER = 64 * 1024;  // bytes of one command's data stage

enum : uint8_t { DATA_NONE = 0, DATA_OUT = 1, DATA_IN = 2 };  // OUT: computer to board

struct request_t {
    uint8_t cdb[16];
    uint8_t cdb_len;
    uint8_t direction;  // DATA_*
    uint8_t lun;
    uint8_t reserved;
    uint32_t data_len;  // OUT: bytes that follow; IN: bytes the computer wants at most
};

struct reply_t {
    uint8_t status;  // 0 GOOD, 2 CHECK CONDITION
    uint8_t sense_key, asc, ascq;
    uint32_t data_len;  // IN: bytes that follow
};

static_assert(sizeof(request_t) == 24 && sizeof(reply_t) == 8, "the two ends must agree");

}  // namespace cable
