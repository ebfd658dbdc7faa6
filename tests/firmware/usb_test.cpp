// The USB device's shared classes and the drive behind them: descriptor bytes, SCSI commands
// over the firmware's disk operations (identification, capacity, write protection as the
// drive's owner changes, medium errors from the flash, out-of-range and malformed commands),
// FatFs's window kept current by host writes, and auto-reload after a content write's sync.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "rtos.h"
#include "rtos/host/host.h"
#include "rtos/usbd/usbd.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/usb.h"

namespace {

// ---- descriptors ------------------------------------------------------------------------------------

struct Device {
    // Vendor, product and device release numbers; they reappear low byte first in the device
    // descriptor.
    usbd_context ctx = USBD_CONTEXT("test", 0x2E8A, 0x1000, 0x0400);
    // The nodes are handed to the context by address, so they are kept beside it and live exactly
    // as long.
    usbd_desc_node lang = {nullptr, USBD_DUT_STRING_LANG, 0x0409, nullptr, 0};
    usbd_desc_node maker = {nullptr, USBD_DUT_STRING_MANUFACTURER, 0, "Raspberry Pi Foundation", 0};
    usbd_desc_node product = {nullptr, USBD_DUT_STRING_PRODUCT, 0, "Raspberry Pi Pico", 0};
    // Configuration 1, bus powered. The power field counts units of 2 mA, so 100 stands for 200
    // mA.
    usbd_config_node config = {1, 0x80, 100};
    explicit Device(bool data) {
        EXPECT_EQ(usbd_add_descriptor(&ctx, &lang), 0);
        EXPECT_EQ(usbd_add_descriptor(&ctx, &maker), 0);
        EXPECT_EQ(usbd_add_descriptor(&ctx, &product), 0);
        EXPECT_EQ(usbd_add_configuration(&ctx, USBD_SPEED_FS, &config), 0);
        // Registration order sets the numbering: with the second serial port registered in
        // between, mass storage moves from endpoints 0x03 and 0x83 to 0x05 and 0x85.
        EXPECT_EQ(usbd_register_class(&ctx, "cdc_acm_0", USBD_SPEED_FS, 1), 0);
        if (data) {
            EXPECT_EQ(usbd_register_class(&ctx, "cdc_acm_1", USBD_SPEED_FS, 1), 0);
        }
        EXPECT_EQ(usbd_register_class(&ctx, "msc_0", USBD_SPEED_FS, 1), 0);
        EXPECT_EQ(usbd_device_set_code_triple(&ctx, USBD_SPEED_FS, 0xEF, 0x02, 0x01), 0);
    }
};

// The builder returns the length it needs, even if that is more than it was given. The 512 bytes
// exceed the largest descriptor here, 164, so the resize only trims.
std::vector<uint8_t> bytes_of(size_t (*build)(const usbd_context *, uint8_t *, size_t), const usbd_context *ctx) {
    std::vector<uint8_t> out(512);
    out.resize(build(ctx, out.data(), out.size()));
    return out;
}

TEST(UsbDescriptors, DeviceIsACompositeOfIdentityAndStrings) {
    Device d(false);
    // Two-byte fields are low byte first: 0x00, 0x02 is USB 2.00 and 0x8A, 0x2E is vendor 0x2E8A.
    // The last four bytes are the string indices 1 and 2, a 0 for no serial number, and the count
    // of configurations.
    std::vector<uint8_t> expected = {18, 1, 0x00, 0x02, 0xEF, 0x02, 0x01, 64, 0x8A, 0x2E, 0x00, 0x10,
                                     0x00, 0x04, 1, 2, 0, 1};
    EXPECT_EQ(bytes_of(usbd::device_descriptor, &d.ctx), expected);
    uint8_t s[64];
    ASSERT_EQ(usbd::string_descriptor(&d.ctx, 0, s, sizeof(s)), 4u);
    EXPECT_EQ(s[2] | s[3] << 8, 0x0409);
    // Two header bytes, then 17 characters of two bytes each, 36 in all. The text is UTF-16 with
    // the low byte first, hence 'R' followed by 0.
    ASSERT_EQ(usbd::string_descriptor(&d.ctx, 2, s, sizeof(s)), 2u + 2 * 17);
    EXPECT_EQ(s[2], 'R');
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(usbd::string_descriptor(&d.ctx, 3, s, sizeof(s)), 0u) << "no serial number string";
}

TEST(UsbDescriptors, ConfigurationCountsEveryFunction) {
    const struct {
        bool data;
        size_t total;
        uint8_t interfaces;
        // The total is 9 bytes for the configuration, 66 for each serial port and 23 for mass
        // storage: 98 or 164. A serial port takes two interfaces and mass storage one, which gives
        // 3 or 5.
        uint8_t msc_out, msc_in;
    } cases[] = {{false, 9 + 66 + 23, 3, 0x03, 0x83}, {true, 9 + 66 + 66 + 23, 5, 0x05, 0x85}};
    for (const auto &c : cases) {
        Device d(c.data);
        std::vector<uint8_t> config = bytes_of(usbd::configuration_descriptor, &d.ctx);
        ASSERT_EQ(config.size(), c.total);
        EXPECT_EQ(config[2] | config[3] << 8, int(c.total));
        EXPECT_EQ(config[4], c.interfaces);
        EXPECT_EQ(config[7], 0x80) << "bus powered, not self powered";
        EXPECT_EQ(config[8], 100) << "200 mA";
        usbd::endpoints_t ep;
        ASSERT_TRUE(usbd::class_endpoints(&d.ctx, "msc_0", &ep));
        EXPECT_EQ(ep.bulk_out, c.msc_out);
        EXPECT_EQ(ep.bulk_in, c.msc_in);
        // The descriptor ends with two endpoint descriptors of 7 bytes, the OUT one first; the
        // address is at offset 2 of each.
        EXPECT_EQ(config[c.total - 14 + 2], c.msc_out);
        // A host first reads only the header and then asks for the full length, so the builder
        // must return the whole size even when just four bytes fit.
        uint8_t head[4];
        EXPECT_EQ(usbd::configuration_descriptor(&d.ctx, head, sizeof(head)), c.total) << "a short read learns the length";
    }
}

TEST(UsbDescriptors, RegistrationRefusesWhatTheStackCannotServe) {
    Device d(false);
    EXPECT_EQ(usbd_register_class(&d.ctx, "cdc_acm_0", USBD_SPEED_FS, 1), -RTOS_EALREADY);
    EXPECT_EQ(usbd_register_class(&d.ctx, "hid_0", USBD_SPEED_FS, 1), -RTOS_ENOENT);
    // The class name is free and known here, so only the configuration number can be the cause.
    EXPECT_EQ(usbd_register_class(&d.ctx, "cdc_acm_1", USBD_SPEED_FS, 2), -RTOS_EINVAL) << "no configuration 2";
    usbd_desc_node lang2 = {nullptr, USBD_DUT_STRING_LANG, 0x0409, nullptr, 0};
    EXPECT_EQ(usbd_add_descriptor(&d.ctx, &lang2), -RTOS_EINVAL) << "one language, first";
}

TEST(UsbCdcAcm, LineCodingAndControlLines) {
    usbd::cdc_line_t line = {};
    uint8_t coding[7] = {0x00, 0xC2, 0x01, 0x00, 0, 0, 8};  // 115200 baud, 1 stop bit, no parity, 8 bits
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_SET_LINE_CODING, 0, coding, 7), 0);
    EXPECT_EQ(line.baud, 115200u);
    uint8_t back[7] = {};
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_GET_LINE_CODING, 0, back, 7), 7);
    EXPECT_EQ(memcmp(back, coding, 7), 0);
    // The valid request with 9 data bits instead of 8. The check of data_bits below shows that
    // neither this refusal nor the one for six bytes changed the line.
    uint8_t bad[7] = {0x00, 0xC2, 0x01, 0x00, 0, 0, 9};
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_SET_LINE_CODING, 0, bad, 7), -1) << "stalled";
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_SET_LINE_CODING, 0, coding, 6), -1);
    EXPECT_EQ(line.data_bits, 8);
    // Bit 0 of the value is DTR and bit 1 is RTS: 3 raises both, 2 drops DTR alone.
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_SET_CONTROL_LINE_STATE, 3, nullptr, 0), 0);
    EXPECT_TRUE(line.dtr && line.rts);
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, usbd::CDC_SET_CONTROL_LINE_STATE, 2, nullptr, 0), 0);
    EXPECT_FALSE(line.dtr) << "the terminal closed the port";
    EXPECT_EQ(usbd::cdc_acm_request(nullptr, nullptr, &line, 0x23, 0, nullptr, 0), -1) << "no break support";
}

// ---- the drive over SCSI -------------------------------------------------------------------------------

disk_info test_disk = {nullptr, "QUILLON", &usb_disk_ops, nullptr};
const usbd_msc_lun test_lun = {"QUILLON", "Zephyr", "FlashDisk", "0.00"};

// The outcome of one command. The sense is copied from the unit's state right after it, and data
// is filled only for transfers to the host.
struct Reply {
    usbd::scsi_status_t status;
    usbd::scsi_sense_t sense;
    std::vector<uint8_t> data;
};

// Fixture that plays the USB host: it sends command blocks straight to the SCSI layer, over a new
// drive for each test that the host may write.
class UsbDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // The disk and its unit are registered once and serve all tests in the process; only the
        // drive's contents are made anew.
        static bool registered = false;
        if (!registered) {
            port_init();
            ASSERT_EQ(disk_access_register(&test_disk), 0);
            ASSERT_EQ(usbd_msc_register_lun(&test_lun), 0);
            registered = true;
        }
        saved_vfs = ks_vfs_state;
        supervisor_flash_init();
        supervisor_flash_release_cache();
        host_flash_reset();
        ASSERT_TRUE(filesystem_init(true, false));
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
        state = {};
        run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // what earlier tests wrote is no content change now
    }
    void TearDown() override {
        // Fault injection is switched off first, because the flush below needs a working flash.
        host_flash_fail_after(-1);
        // A write without a sync leaves auto-reload suspended for USB. Pending reloads and that
        // suspension are cleared here so the next test starts from neutral.
        autoreload_disable();
        autoreload_reset();
        autoreload_resume(AUTORELOAD_SUSPEND_USB);
        filesystem_flush();
        ks_vfs_state = saved_vfs;
    }

    // One command, its data stage in pieces of `piece` bytes as a transport moves them.
    Reply run(std::vector<uint8_t> cdb, std::vector<uint8_t> out = {}, size_t in = 0, size_t piece = 4096) {
        // The direction follows from whether there are bytes to send. A write command given no
        // bytes therefore goes out as a read, which the bad-command test relies on.
        bool to_device = !out.empty();
        std::vector<uint8_t> buf = to_device ? out : std::vector<uint8_t>(in);
        usbd::scsi_command_t cmd = {0, cdb.data(), cdb.size(), nullptr, 0, to_device, 0, false};
        Reply r;
        size_t done = 0;
        // The body runs at least once because commands without data must execute too. Progress is
        // counted by data_len as the command leaves it: 4096 bytes in pieces of 1536 move as 1536,
        // 1536 and 1024. An error ends the transfer at once.
        do {
            cmd.data = buf.data() + done;
            cmd.data_len = std::min(piece, buf.size() - done);
            r.status = usbd::scsi_execute(&cmd, &state);
            done += cmd.data_len;
        } while (r.status == usbd::SCSI_GOOD && cmd.more);
        r.sense = state.sense;
        // Only the bytes actually moved are returned, so a reply shorter than requested gives a
        // shorter vector.
        r.data.assign(buf.begin(), buf.begin() + (to_device ? 0 : done));
        return r;
    }
    // Builds a ten-byte read or write command with its numbers high byte first: sector 1000
    // becomes 0, 0, 0x03, 0xE8.
    static std::vector<uint8_t> rw10(uint8_t op, uint32_t lba, uint16_t count) {
        return {op, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                uint8_t(count >> 8), uint8_t(count), 0};
    }
    Reply read(uint32_t lba, uint16_t count) { return run(rw10(0x28, lba, count), {}, count * 512u); }
    // The data must be whole sectors, since the count is its size divided by 512, and must not be
    // empty, or run would send the command as a read.
    Reply write(uint32_t lba, const std::vector<uint8_t> &data) {
        return run(rw10(0x2A, lba, uint16_t(data.size() / 512)), data);
    }
    // MODE SENSE for all pages, cut to its four-byte header; bit 7 of byte 2 is the write-protect
    // flag. at() throws on a reply that is too short, so a failed command cannot pass for an
    // unprotected disk.
    bool write_protected() { return run({0x1A, 0, 0x3F, 0, 4, 0}, {}, 4).data.at(2) & 0x80; }

    usbd::scsi_lun_state_t state;
    ks_vfs_state_t saved_vfs;
};

TEST_F(UsbDrive, IdentifiesItselfAndItsSize) {
    Reply inquiry = run({0x12, 0, 0, 0, 36, 0}, {}, 36);
    ASSERT_EQ(inquiry.status, usbd::SCSI_GOOD);
    EXPECT_EQ(inquiry.data[1], 0x80) << "removable";
    // The texts are padded with blanks to 8, 16 and 4 characters, which with the 8 bytes before
    // them make up the 36 requested.
    EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.end()), "Zephyr  FlashDisk       0.00");
    Reply capacity = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 8);
    // The reply carries the last sector's address and not the count: 0x03F0 is 1008, so there are
    // 1009 sectors. The block size follows, 0x0200 = 512.
    EXPECT_EQ(capacity.data, (std::vector<uint8_t>{0, 0, 0x03, 0xF0, 0, 0, 2, 0})) << "1009 sectors of 512";
    Reply mbr = read(0, 1);
    EXPECT_EQ(mbr.data[510], 0x55);
    EXPECT_EQ(mbr.data[511], 0xAA);
}

TEST_F(UsbDrive, WriteProtectionFollowsWhoOwnsTheDrive) {
    fs_user_mount_t *vfs = filesystem_quillon();
    EXPECT_FALSE(write_protected()) << "the host owns a freshly started drive";
    EXPECT_TRUE(vfs->blockdev.flags & BLOCKDEV_FLAG_LOCKED) << "and took the device lock";
    std::vector<uint8_t> block(512, 0xA5);
    EXPECT_EQ(write(1000, block).status, usbd::SCSI_GOOD);

    // storage.remount("/", readonly=False): Python writes, the host sees a protected disk.
    filesystem_set_writable_by_usb(vfs, false);
    // The host still holds the device lock from its time as owner, so it is released here before
    // Python's side takes over.
    blockdev_unlock(vfs);
    EXPECT_TRUE(write_protected());
    Reply refused = write(1000, block);
    EXPECT_EQ(refused.status, usbd::SCSI_CHECK_CONDITION);
    EXPECT_EQ(refused.sense.key, usbd::SENSE_DATA_PROTECT);
    EXPECT_EQ(refused.sense.asc, 0x27);

    // Back to the host, while a workflow holds the lock: still protected until it lets go.
    filesystem_set_writable_by_usb(vfs, true);
    // This succeeds only if nobody holds the lock, so it also shows that the refused write did not
    // keep it.
    ASSERT_TRUE(filesystem_lock(vfs));
    EXPECT_TRUE(write_protected());
    filesystem_unlock(vfs);
    EXPECT_FALSE(write_protected());
}

// Regression: a read or write that failed in the flash layer was reported to the host as done.
TEST_F(UsbDrive, FlashFailuresAreMediumErrors) {
    // Nothing may be left waiting for the flash when it starts to fail, so that the error belongs
    // to the read below.
    filesystem_flush();
    host_flash_fail_after(0);
    Reply r = read(6, 1);
    EXPECT_EQ(r.status, usbd::SCSI_CHECK_CONDITION);
    EXPECT_EQ(r.sense.key, usbd::SENSE_MEDIUM_ERROR);
    EXPECT_EQ(r.sense.asc, 0x11);
    // An erased block goes straight to flash, after the reads that find it erased: fail each
    // operation of the write in turn until the programming itself fails.
    Reply w = {usbd::SCSI_GOOD, {}, {}};
    for (long n = 0; n < 64 && w.status == usbd::SCSI_GOOD; n++) {
        host_flash_fail_after(n);
        // Sectors 161, 169, 177 and so on: every round uses another 4096-byte page, so it meets a
        // block that earlier rounds did not write. The highest possible, 665, is still on the
        // drive.
        w = write(uint32_t(1 + 8 * (20 + n)), std::vector<uint8_t>(512, 1));  // a page each
        host_flash_fail_after(-1);
    }
    // If 64 rounds pass without an error, w is still good and this check fails.
    EXPECT_EQ(w.status, usbd::SCSI_CHECK_CONDITION);
    EXPECT_EQ(w.sense.key, usbd::SENSE_MEDIUM_ERROR);
    EXPECT_EQ(w.sense.asc, 0x0C);
    host_flash_fail_after(-1);
    // The failure must not stick: the sector that could not be read before is readable once the
    // flash works again.
    EXPECT_EQ(read(6, 1).status, usbd::SCSI_GOOD);
}

TEST_F(UsbDrive, BadCommandsEndInCheckCondition) {
    // Sector 1008 is the last, so reading two from there goes one too far. At 0xFFFFFFFF, adding
    // the count wraps to 0 in 32 bits, which a careless range check would accept. Code 0x21 is an
    // address out of range, 0x20 an unknown operation and 0x24 a bad field in the command.
    const struct {
        const char *name;
        std::vector<uint8_t> cdb;
        bool to_device;
        uint8_t key, asc;
    } cases[] = {
        {"read past the end", rw10(0x28, 1008, 2), false, usbd::SENSE_ILLEGAL_REQUEST, 0x21},
        {"read at a huge address", rw10(0x28, 0xFFFFFFFF, 1), false, usbd::SENSE_ILLEGAL_REQUEST, 0x21},
        {"unknown operation", {0xC0, 0, 0, 0, 0, 0}, false, usbd::SENSE_ILLEGAL_REQUEST, 0x20},
        {"command block too short", {0x28, 0, 0, 0}, false, usbd::SENSE_ILLEGAL_REQUEST, 0x24},
        {"write sent as a read", rw10(0x2A, 100, 1), false, usbd::SENSE_ILLEGAL_REQUEST, 0x24},
        {"vital product data", {0x12, 1, 0, 0, 36, 0}, false, usbd::SENSE_ILLEGAL_REQUEST, 0x24},
    };
    for (const auto &c : cases) {
        Reply r = run(c.cdb, c.to_device ? std::vector<uint8_t>(512) : std::vector<uint8_t>(), c.to_device ? 0 : 1024);
        EXPECT_EQ(r.status, usbd::SCSI_CHECK_CONDITION) << c.name;
        EXPECT_EQ(r.sense.key, c.key) << c.name;
        EXPECT_EQ(r.sense.asc, c.asc) << c.name;
        // REQUEST SENSE returns the key in byte 2 and clears it, so asking again must give 0.
        Reply sense = run({0x03, 0, 0, 0, 18, 0}, {}, 18);
        EXPECT_EQ(sense.data[2], c.key) << c.name << ": REQUEST SENSE reports it";
        EXPECT_EQ(run({0x03, 0, 0, 0, 18, 0}, {}, 18).data[2], 0) << c.name << ": once";
    }
}

TEST_F(UsbDrive, TransfersInPiecesMatchOneWhole) {
    std::vector<uint8_t> data(8 * 512);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = uint8_t(i * 7 + 3);
    }
    // Written one sector at a time and read back in pieces of three, three and two sectors, so
    // neither side's piece boundaries may affect the contents.
    EXPECT_EQ(run(rw10(0x2A, 900, 8), data, 0, 512).status, usbd::SCSI_GOOD);
    EXPECT_EQ(run(rw10(0x28, 900, 8), {}, data.size(), 1536).data, data);
}

// Regression: only a write that started at the window's sector reached FatFs's window.
TEST_F(UsbDrive, HostWritesKeepFatFsWindowCurrent) {
    FATFS *fs = &filesystem_quillon()->fatfs;
    std::vector<uint8_t> data(8 * 512);
    for (size_t i = 0; i < data.size(); i++) {
        // Each sector is filled with its own number from 1 to 8, so the window's contents tell
        // which one was copied.
        data[i] = uint8_t(i / 512 + 1);
    }
    // FatFs is made to believe that its window holds sector 23, unmodified and all zeros. The
    // write covers sectors 20 to 27, so 23 is its fourth, bytes 1536 to 2047.
    fs->winsect = 23;
    fs->wflag = 0;
    memset(fs->win, 0, sizeof(fs->win));
    ASSERT_EQ(write(20, data).status, usbd::SCSI_GOOD);
    EXPECT_EQ(std::vector<uint8_t>(fs->win, fs->win + 512), std::vector<uint8_t>(data.begin() + 1536, data.begin() + 2048));
    // This value marks the window as holding no sector, so FatFs reads afresh and does not use the
    // made-up contents during teardown.
    fs->winsect = 0xFFFFFFFF;
}

TEST_F(UsbDrive, ASyncAfterContentWritesTriggersOneReload) {
    autoreload_enable();
    std::vector<uint8_t> block(512, 0);
    ASSERT_EQ(write(0, block).status, usbd::SCSI_GOOD);  // the made-up boot record only
    EXPECT_TRUE(run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status == usbd::SCSI_GOOD);
    EXPECT_FALSE(autoreload_pending()) << "the boot record is no file content";
    // The first sector of the file allocation table is written back with its own bytes: the drive
    // stays intact, yet the write counts as a content change.
    Reply before = read(filesystem_quillon()->fatfs.fatbase, 1);
    ASSERT_EQ(write(filesystem_quillon()->fatfs.fatbase, before.data).status, usbd::SCSI_GOOD);
    EXPECT_FALSE(autoreload_pending()) << "a write suspends; only the sync triggers";
    EXPECT_TRUE(run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status == usbd::SCSI_GOOD);
    EXPECT_TRUE(autoreload_pending());
}

}  // namespace
