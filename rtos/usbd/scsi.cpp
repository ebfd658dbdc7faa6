// The mass-storage class's SCSI commands (the set a desktop system sends to a removable disk)
// over the disk-access calls. Every field of a command block is checked before use; a command
// that cannot be carried out ends in CHECK CONDITION with the sense that says why, and the host
// reads that with REQUEST SENSE.
#include <string.h>

#include "rtos/usbd/usbd.h"

namespace usbd {
namespace {

constexpr uint32_t SECTOR_SIZE = 512;

enum : uint8_t {
    OP_TEST_UNIT_READY = 0x00,
    OP_REQUEST_SENSE = 0x03,
    OP_INQUIRY = 0x12,
    OP_MODE_SENSE_6 = 0x1A,
    OP_START_STOP_UNIT = 0x1B,
    OP_PREVENT_ALLOW_REMOVAL = 0x1E,
    OP_READ_FORMAT_CAPACITIES = 0x23,
    OP_READ_CAPACITY_10 = 0x25,
    OP_READ_10 = 0x28,
    OP_WRITE_10 = 0x2A,
    OP_VERIFY_10 = 0x2F,
    OP_SYNCHRONIZE_CACHE_10 = 0x35,
    OP_MODE_SENSE_10 = 0x5A,
};

// Additional sense codes.
enum : uint8_t {
    ASC_NONE = 0x00,
    ASC_WRITE_ERROR = 0x0C,
    ASC_UNRECOVERED_READ_ERROR = 0x11,
    ASC_INVALID_OPCODE = 0x20,
    ASC_LBA_OUT_OF_RANGE = 0x21,
    ASC_INVALID_FIELD_IN_CDB = 0x24,
    ASC_WRITE_PROTECTED = 0x27,
    ASC_MEDIUM_NOT_PRESENT = 0x3A,
};

struct context_t {
    scsi_command_t *cmd;
    scsi_lun_state_t *state;
    const usbd_msc_lun *lun;
};

scsi_status_t fail(context_t &c, uint8_t key, uint8_t asc) {
    c.state->sense = {key, asc, 0};
    c.cmd->data_len = 0;
    c.cmd->more = false;
    return SCSI_CHECK_CONDITION;
}

scsi_status_t good(context_t &c, size_t len) {
    c.state->sense = {SENSE_NONE, ASC_NONE, 0};
    c.cmd->data_len = len;
    return SCSI_GOOD;
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The command block's length by its group code (the top three bits of the operation code).
size_t cdb_length(uint8_t op) {
    switch (op >> 5) {
        case 0: return 6;
        case 1:
        case 2: return 10;
        case 4: return 16;
        case 5: return 12;
        default: return 0;
    }
}

// Answers that the host reads: at most what it allocated and what the buffer holds.
scsi_status_t reply(context_t &c, const uint8_t *bytes, size_t len, size_t allocation) {
    if (c.cmd->host_to_device) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    size_t n = len < allocation ? len : allocation;
    n = n < c.cmd->data_len ? n : c.cmd->data_len;
    if (n > 0) {
        memcpy(c.cmd->data, bytes, n);
    }
    return good(c, n);
}

void copy_padded(uint8_t *dst, const char *text, size_t width) {
    size_t n = strlen(text);
    for (size_t i = 0; i < width; i++) {
        dst[i] = i < n ? uint8_t(text[i]) : ' ';
    }
}

bool sector_count(context_t &c, uint32_t *count) {
    *count = 0;
    uint32_t size = 0;
    return disk_access_ioctl(c.lun->disk, DISK_IOCTL_GET_SECTOR_COUNT, count) == 0 &&
           disk_access_ioctl(c.lun->disk, DISK_IOCTL_GET_SECTOR_SIZE, &size) == 0 && size == SECTOR_SIZE;
}

bool write_protected(context_t &c) { return disk_access_status(c.lun->disk) & DISK_STATUS_WR_PROTECT; }

scsi_status_t sync(context_t &c) {
    c.state->written = false;
    if (disk_access_ioctl(c.lun->disk, DISK_IOCTL_CTRL_SYNC, nullptr) != 0) {
        return fail(c, SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR);
    }
    return good(c, 0);
}

scsi_status_t inquiry(context_t &c) {
    if (c.cmd->cdb[1] & 0x01) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);  // no vital product data pages
    }
    uint8_t r[36] = {0x00, 0x80, 0x04, 0x02, 31};  // direct access, removable, SPC-2
    copy_padded(r + 8, c.lun->vendor, 8);
    copy_padded(r + 16, c.lun->product, 16);
    copy_padded(r + 32, c.lun->revision, 4);
    return reply(c, r, sizeof(r), be16(c.cmd->cdb + 3));
}

scsi_status_t request_sense(context_t &c) {
    uint8_t r[18] = {0x70, 0, c.state->sense.key, 0, 0, 0, 0, 10};
    r[12] = c.state->sense.asc;
    r[13] = c.state->sense.ascq;
    scsi_status_t status = reply(c, r, sizeof(r), c.cmd->cdb[4]);
    return status;  // reply() cleared the sense: it has been reported
}

// Mode parameter headers with no block descriptor and no pages; the device-specific byte carries
// the write protection.
scsi_status_t mode_sense(context_t &c, bool ten) {
    uint8_t wp = write_protected(c) ? 0x80 : 0x00;
    if (ten) {
        uint8_t r[8] = {0, 6, 0, wp, 0, 0, 0, 0};
        return reply(c, r, sizeof(r), be16(c.cmd->cdb + 7));
    }
    uint8_t r[4] = {3, 0, wp, 0};
    return reply(c, r, sizeof(r), c.cmd->cdb[4]);
}

scsi_status_t read_capacity(context_t &c) {
    uint32_t count;
    if (!sector_count(c, &count) || count == 0) {
        return fail(c, SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
    }
    uint8_t r[8];
    put_be32(r, count - 1);
    put_be32(r + 4, SECTOR_SIZE);
    return reply(c, r, sizeof(r), sizeof(r));
}

scsi_status_t read_format_capacities(context_t &c) {
    uint32_t count;
    if (!sector_count(c, &count) || count == 0) {
        return fail(c, SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
    }
    uint8_t r[12] = {0, 0, 0, 8};
    put_be32(r + 4, count);
    r[8] = 0x02;  // formatted media
    r[9] = uint8_t(SECTOR_SIZE >> 16);
    r[10] = uint8_t(SECTOR_SIZE >> 8);
    r[11] = uint8_t(SECTOR_SIZE);
    return reply(c, r, sizeof(r), be16(c.cmd->cdb + 7));
}

// READ(10) and WRITE(10): the next piece of the transfer that fits the buffer.
scsi_status_t transfer(context_t &c, bool write) {
    scsi_command_t *cmd = c.cmd;
    uint32_t lba = be32(cmd->cdb + 2);
    uint32_t total = be16(cmd->cdb + 7);
    uint32_t count;
    if (cmd->host_to_device != write) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    if (!sector_count(c, &count) || count == 0) {
        return fail(c, SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
    }
    if (lba >= count || total > count - lba) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_LBA_OUT_OF_RANGE);
    }
    if (cmd->sectors_done > total) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    uint32_t left = total - cmd->sectors_done;
    uint32_t n = uint32_t(cmd->data_len / SECTOR_SIZE);
    n = n < left ? n : left;
    if (n == 0 && left > 0) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);  // no room for one sector
    }
    if (write && write_protected(c)) {
        return fail(c, SENSE_DATA_PROTECT, ASC_WRITE_PROTECTED);
    }
    uint32_t first = lba + cmd->sectors_done;
    if (n > 0) {
        int err = write ? disk_access_write(c.lun->disk, cmd->data, first, n)
                        : disk_access_read(c.lun->disk, cmd->data, first, n);
        if (write) {
            c.state->written = true;
        }
        if (err != 0) {
            return fail(c, SENSE_MEDIUM_ERROR, write ? ASC_WRITE_ERROR : ASC_UNRECOVERED_READ_ERROR);
        }
    }
    cmd->sectors_done += n;
    cmd->more = cmd->sectors_done < total;
    return good(c, size_t(n) * SECTOR_SIZE);
}

}  // namespace

scsi_status_t scsi_execute(scsi_command_t *cmd, scsi_lun_state_t *state) {
    cmd->more = false;
    context_t c = {cmd, state, msc_lun(cmd->lun)};
    if (!c.lun) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);  // no such unit
    }
    if (!cmd->cdb || cmd->cdb_len == 0) {
        return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_OPCODE);
    }
    uint8_t op = cmd->cdb[0];
    size_t need = cdb_length(op);
    if (need == 0 || cmd->cdb_len < need) {
        return fail(c, SENSE_ILLEGAL_REQUEST, need == 0 ? ASC_INVALID_OPCODE : ASC_INVALID_FIELD_IN_CDB);
    }
    if (!cmd->data) {
        cmd->data_len = 0;
    }
    // Every command but the sense report finds out first whether a medium is there.
    if (op != OP_REQUEST_SENSE && op != OP_INQUIRY && (disk_access_status(c.lun->disk) & DISK_STATUS_NOMEDIA)) {
        return fail(c, SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
    }
    switch (op) {
        case OP_TEST_UNIT_READY:
        case OP_VERIFY_10:
            return good(c, 0);
        case OP_REQUEST_SENSE:
            return request_sense(c);
        case OP_INQUIRY:
            return inquiry(c);
        case OP_MODE_SENSE_6:
            return mode_sense(c, false);
        case OP_MODE_SENSE_10:
            return mode_sense(c, true);
        case OP_START_STOP_UNIT:
            // An eject (load-eject set, start clear) writes back what the host wrote.
            return (cmd->cdb[4] & 0x03) == 0x02 ? sync(c) : good(c, 0);
        case OP_PREVENT_ALLOW_REMOVAL:
            state->prevent_removal = cmd->cdb[4] & 0x01;
            return state->prevent_removal ? good(c, 0) : sync(c);
        case OP_READ_FORMAT_CAPACITIES:
            return read_format_capacities(c);
        case OP_READ_CAPACITY_10:
            return read_capacity(c);
        case OP_READ_10:
            return transfer(c, false);
        case OP_WRITE_10:
            return transfer(c, true);
        case OP_SYNCHRONIZE_CACHE_10:
            return sync(c);
        default:
            return fail(c, SENSE_ILLEGAL_REQUEST, ASC_INVALID_OPCODE);
    }
}

void scsi_idle_sync(uint8_t lun, scsi_lun_state_t *state) {
    const usbd_msc_lun *l = msc_lun(lun);
    if (l && state->written) {
        state->written = false;
        (void)disk_access_ioctl(l->disk, DISK_IOCTL_CTRL_SYNC, nullptr);
    }
}

}  // namespace usbd
