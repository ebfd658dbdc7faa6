// Fuzz target of the USB classes' parsers of host input: SCSI command blocks with their data
// stages, and CDC ACM class requests. The input is a series of commands against a small RAM
// disk whose status, failures and size the input also picks. Oracle: AddressSanitizer around
// buffers of the exact size each command was given (nothing is read or written outside them),
// and the invariants checked below.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "rtos/usbd/usbd.h"

namespace {

constexpr uint32_t SECTORS = 64;
uint8_t disk[SECTORS * 512];
int status_answer;
bool fail_io;
uint32_t sector_count_answer = SECTORS;

int d_status(disk_info *) { return status_answer; }
int d_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector >= SECTORS || count > SECTORS - sector) abort();  // the class checks the range first
    if (fail_io) return -5;
    memcpy(buf, disk + sector * 512, count * 512);
    return 0;
}
int d_write(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector >= SECTORS || count > SECTORS - sector) abort();
    if (status_answer & DISK_STATUS_WR_PROTECT) abort();  // a protected disk is never written
    if (fail_io) return -5;
    memcpy(disk + sector * 512, buf, count * 512);
    return 0;
}
int d_ioctl(disk_info *, uint8_t cmd, void *buf) {
    if (cmd == DISK_IOCTL_GET_SECTOR_COUNT) *static_cast<uint32_t *>(buf) = sector_count_answer;
    if (cmd == DISK_IOCTL_GET_SECTOR_SIZE) *static_cast<uint32_t *>(buf) = 512;
    return fail_io && cmd == DISK_IOCTL_CTRL_SYNC ? -5 : 0;
}

const disk_operations ops = {nullptr, d_status, d_read, d_write, d_ioctl};
disk_info fuzz_disk = {nullptr, "FUZZ", &ops, nullptr};
const usbd_msc_lun lun = {"FUZZ", "Vendor", "Product", "1.00"};

struct reader_t {
    const uint8_t *p;
    size_t left;
    uint8_t byte() {
        if (!left) return 0;
        left--;
        return *p++;
    }
};

}  // namespace

int usbd::port_init(usbd_context *) { return 0; }
int usbd::port_enable(usbd_context *) { return 0; }
int usbd::port_disable(usbd_context *) { return 0; }
bool usbd::port_can_detect_vbus(usbd_context *) { return false; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool registered = false;
    if (!registered) {
        disk_access_register(&fuzz_disk);
        usbd_msc_register_lun(&lun);
        registered = true;
    }
    reader_t in = {data, size};
    usbd::scsi_lun_state_t state = {};
    usbd::cdc_line_t line = {};
    for (int n = 0; n < 32 && in.left; n++) {
        uint8_t flags = in.byte();
        status_answer = flags & 0x07;
        fail_io = flags & 0x08;
        sector_count_answer = (flags & 0x10) ? SECTORS : in.byte() % (SECTORS + 1);
        if (sector_count_answer > SECTORS) abort();
        if (flags & 0x20) {  // a CDC ACM class request
            uint8_t request = in.byte();
            uint16_t value = uint16_t(in.byte() | in.byte() << 8);
            size_t len = in.byte() % 16;
            std::vector<uint8_t> buf(len);
            for (uint8_t &b : buf) b = in.byte();
            int r = usbd::cdc_acm_request(nullptr, nullptr, &line, request, value, buf.data(), len);
            if (r > int(len)) abort();
            continue;
        }
        size_t cdb_len = in.byte() % 17;
        std::vector<uint8_t> cdb(cdb_len);
        for (uint8_t &b : cdb) b = in.byte();
        size_t data_len = size_t(in.byte() | in.byte() << 8) % 8193;
        bool to_device = flags & 0x40;
        std::vector<uint8_t> buf(data_len);
        if (to_device) {
            for (uint8_t &b : buf) b = in.byte();
        }
        usbd::scsi_command_t cmd = {uint8_t(flags >> 7), cdb.data(), cdb_len, buf.data(), data_len, to_device, 0, false};
        for (int piece = 0; piece < 64; piece++) {
            size_t given = cmd.data_len;
            usbd::scsi_status_t st = usbd::scsi_execute(&cmd, &state);
            if (st != usbd::SCSI_GOOD && st != usbd::SCSI_CHECK_CONDITION) abort();
            if (cmd.data_len > given) abort();
            if (st != usbd::SCSI_GOOD || !cmd.more) break;
            cmd.data_len = given;  // the transport moves the piece and offers the buffer again
        }
    }
    return 0;
}
