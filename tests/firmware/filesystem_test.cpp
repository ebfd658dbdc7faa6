// The internal drive: creating and mounting its volume, who may write (the USB host or Python
// code), the workflows' lock, and the flush timer. No interpreter is needed: all of it runs on
// the FAT layer and the flash layer directly, as at start-up.
#include <gtest/gtest.h>

#include <string.h>

#include <barrier>
#include <string>
#include <thread>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "rtos.h"
#include "rtos/host/host.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"

extern volatile uint32_t filesystem_flush_interval_ms;
extern volatile bool filesystem_flush_requested;
extern volatile bool filesystem_dirty;

namespace {

FATFS *fs() { return &filesystem_quillon()->fatfs; }

std::string read_file(const char *path) {
    FIL f;
    if (f_open(fs(), &f, path, FA_READ) != FR_OK) {
        return "<missing>";
    }
    std::string out(f_size(&f), '\0');
    UINT n = 0;
    EXPECT_EQ(f_read(&f, out.data(), UINT(out.size()), &n), FR_OK);
    EXPECT_EQ(f_close(&f), FR_OK);
    return out;
}

bool is_dir(const char *path) {
    FILINFO fno;
    return f_stat(fs(), path, &fno) == FR_OK && (fno.fattrib & AM_DIR);
}

uint32_t total_erases() {
    uint32_t n = 0;
    for (uint32_t off = 0x181000; off < 0x200000; off += 4096) {
        n += host_flash_erase_count(off);
    }
    return n;
}

class Drive : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool port_ready = false;
        if (!port_ready) {
            port_init();  // the tick timer that the first write after a flush starts
            port_ready = true;
        }
        saved_vfs = ks_vfs_state;  // other tests' view of files comes back afterwards
        supervisor_flash_init();
        supervisor_flash_release_cache();
        host_flash_reset();
        override_fattime(0);
    }
    void TearDown() override {
        filesystem_flush();
        ks_vfs_state = saved_vfs;
    }
    ks_vfs_state_t saved_vfs;
};

TEST_F(Drive, ABlankPartitionIsFormattedOnlyWhenAllowed) {
    EXPECT_FALSE(filesystem_init(false, false));  // safe mode: the drive is reported missing
    EXPECT_FALSE(filesystem_present());
    const uint8_t *chip = host_flash_chip() + 0x181000;
    for (size_t i = 0; i < 1009 * 512; i++) {
        ASSERT_EQ(chip[i], 0xFF) << "byte " << i << " written";
    }
    ASSERT_TRUE(filesystem_init(true, false));
    EXPECT_TRUE(filesystem_present());
    EXPECT_EQ(ks_vfs_state.vfs_mount_table, filesystem_root_record());
}

TEST_F(Drive, AFreshVolumeHasTheDefaultFiles) {
    ASSERT_TRUE(filesystem_init(true, false));
    char label[FF_LABEL_BUF];
    ASSERT_EQ(f_getlabel(fs(), label, nullptr), FR_OK);
    EXPECT_STREQ(label, "QUILLON");
    const struct {
        const char *path;
        const char *content;
    } files[] = {
        {"/code.py", "print(\"Hello World!\")\n"},
        {"/settings.toml", ""},
        {"/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n"},
        {"/.fseventsd/no_log", ""},
        {"/.metadata_never_index", ""},
        {"/.Trashes", ""},
        {"/.Trash-1000", ""},
    };
    for (const auto &f : files) {
        EXPECT_EQ(read_file(f.path), f.content) << f.path;
    }
    EXPECT_EQ(strlen(files[0].content), 22u);
    EXPECT_EQ(strlen(files[2].content), 57u);
    for (const char *d : {"/lib", "/sd", "/.fseventsd"}) {
        EXPECT_TRUE(is_dir(d)) << d;
    }
    // Stamped with the fixed date, the volume's serial from the chip's identifier.
    FILINFO fno;
    ASSERT_EQ(f_stat(fs(), "/code.py", &fno), FR_OK);
    EXPECT_EQ((DWORD(fno.fdate) << 16) | fno.ftime, 0x49218571u);
    DWORD vsn;
    ASSERT_EQ(f_getlabel(fs(), label, &vsn), FR_OK);
    EXPECT_EQ(vsn, 0x044161E6u);
}

TEST_F(Drive, AnExistingVolumeIsKeptUnlessCreationIsForced) {
    ASSERT_TRUE(filesystem_init(true, false));
    filesystem_write_file("/mark.txt", "here", 4);
    filesystem_flush();
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file("/mark.txt"), "here");
    EXPECT_TRUE(filesystem_file_equals("/mark.txt", "here", 4));
    EXPECT_FALSE(filesystem_file_equals("/mark.txt", "her", 3));
    EXPECT_FALSE(filesystem_file_equals("/mark.txt", "here!", 5));
    ASSERT_TRUE(filesystem_init(false, true));  // storage.erase_filesystem's rebuild
    EXPECT_EQ(read_file("/mark.txt"), "<missing>");
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
}

TEST_F(Drive, WriteProtectionDecidesWhoMayWrite) {
    ASSERT_TRUE(filesystem_init(true, false));
    fs_user_mount_t *vfs = filesystem_quillon();
    const struct {
        bool usb_writable, protection, ignore;
        bool python, usb;
    } cases[] = {
        {false, false, false, true, true},   // no protection: both
        {true, false, false, true, true},
        {true, true, false, false, true},    // the start-up default: the host owns the drive
        {false, true, false, true, false},   // after storage.remount("/", readonly=False)
        {true, true, true, true, true},      // boot_out.txt, or a workflow holding the lock
    };
    for (const auto &c : cases) {
        filesystem_set_internal_writable_by_usb(c.usb_writable);
        filesystem_set_internal_concurrent_write_protection(c.protection);
        filesystem_set_ignore_write_protection(vfs, c.ignore);
        EXPECT_EQ(filesystem_is_writable_by_python(vfs), c.python) << c.usb_writable << c.protection << c.ignore;
        EXPECT_EQ(filesystem_is_writable_by_usb(vfs), c.usb) << c.usb_writable << c.protection << c.ignore;
    }
    // The FAT layer sees the protection as a write-protected disk.
    filesystem_set_ignore_write_protection(vfs, false);
    filesystem_set_internal_writable_by_usb(true);
    filesystem_set_internal_concurrent_write_protection(true);
    FIL f;
    EXPECT_EQ(f_open(fs(), &f, "/x.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(fs(), &f, "/code.py", FA_READ), FR_OK);
    EXPECT_EQ(f_close(&f), FR_OK);
    filesystem_set_internal_writable_by_usb(false);
}

TEST_F(Drive, TheWorkflowLockIsCountedAndYieldsToTheUsbHost) {
    ASSERT_TRUE(filesystem_init(true, false));
    fs_user_mount_t *vfs = filesystem_quillon();
    filesystem_set_internal_writable_by_usb(true);
    filesystem_set_internal_concurrent_write_protection(true);
    ASSERT_TRUE(filesystem_lock(vfs));
    ASSERT_TRUE(filesystem_lock(vfs));
    EXPECT_TRUE(filesystem_is_writable_by_python(vfs));
    EXPECT_FALSE(blockdev_lock(vfs));  // the USB disk finds the device taken
    filesystem_unlock(vfs);
    EXPECT_TRUE(vfs->blockdev.flags & BLOCKDEV_FLAG_LOCKED);
    filesystem_unlock(vfs);
    EXPECT_FALSE(vfs->blockdev.flags & (BLOCKDEV_FLAG_LOCKED | BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION));
    EXPECT_FALSE(filesystem_is_writable_by_python(vfs));
    // The USB host holding the device: a workflow cannot take the lock.
    ASSERT_TRUE(blockdev_lock(vfs));
    EXPECT_FALSE(filesystem_lock(vfs));
    blockdev_unlock(vfs);
    filesystem_set_internal_writable_by_usb(false);
}

// The flags were plain read-modify-write fields: the USB thread taking the lock bit while the
// main thread changed another flag could lose either change.
TEST_F(Drive, TwoThreadsRacingForTheLockGetOneWinnerAndLoseNoFlag) {
    ASSERT_TRUE(filesystem_init(true, false));
    fs_user_mount_t *vfs = filesystem_quillon();
    constexpr int ROUNDS = 1000;
    std::barrier<> sync(2);
    int winners[ROUNDS] = {};
    int lost = 0;
    auto racer = [&](int side) {
        for (int r = 0; r < ROUNDS; r++) {
            sync.arrive_and_wait();
            if (blockdev_lock(vfs)) {
                __atomic_add_fetch(&winners[r], 1, __ATOMIC_RELAXED);
            }
            // Meanwhile each side changes a flag of its own, ending on the round's value.
            for (int i = 0; i <= 20; i++) {
                bool on = (r + i) & 1;
                if (side == 0) {
                    filesystem_set_writable_by_usb(vfs, on);
                } else {
                    filesystem_set_concurrent_write_protection(vfs, !on);
                }
            }
            sync.arrive_and_wait();
            if (side == 0) {
                uint16_t f = vfs->blockdev.flags;
                bool ok = (f & BLOCKDEV_FLAG_LOCKED) && bool(f & BLOCKDEV_FLAG_USB_WRITABLE) == bool(r & 1) &&
                          bool(f & BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTION) == !(r & 1);
                lost += !ok;
                blockdev_unlock(vfs);
            }
        }
    };
    std::thread other(racer, 1);
    racer(0);
    other.join();
    for (int r = 0; r < ROUNDS; r++) {
        ASSERT_EQ(winners[r], 1) << "round " << r;
    }
    EXPECT_EQ(lost, 0);
    filesystem_set_internal_writable_by_usb(false);
    filesystem_set_internal_concurrent_write_protection(false);
}

// A write that moved the cache to another page flushed the whole drive: the timer stopped
// while the new page's data waited in the cache, and the tick was released twice.
TEST_F(Drive, APageSwitchInsideAWriteKeepsTheFlushTimer) {
    ASSERT_TRUE(filesystem_init(true, false));
    filesystem_flush();
    uint8_t a[512], b[512];
    memset(a, 0xA5, sizeof(a));
    memset(b, 0x5A, sizeof(b));
    // Disk blocks 901 and 911 are flash blocks 900 and 910, in two pages; first made non-erased.
    ASSERT_EQ(flash_write_blocks(nullptr, a, 901, 1), 0u);
    ASSERT_EQ(flash_write_blocks(nullptr, a, 911, 1), 0u);
    filesystem_flush();
    ASSERT_FALSE(filesystem_dirty);
    ASSERT_EQ(flash_write_blocks(nullptr, b, 901, 1), 0u);
    ASSERT_EQ(flash_write_blocks(nullptr, b, 911, 1), 0u);  // the first page goes back to flash
    const uint8_t *chip = host_flash_chip() + 0x181000;
    EXPECT_EQ(memcmp(chip + 900 * 512, b, 512), 0);
    EXPECT_NE(memcmp(chip + 910 * 512, b, 512), 0);
    EXPECT_TRUE(filesystem_dirty) << "the second page still waits for the timer";
    for (int ms = 0; ms < 1100; ms++) {
        filesystem_tick();
    }
    filesystem_background();
    EXPECT_EQ(memcmp(chip + 910 * 512, b, 512), 0);
    EXPECT_FALSE(filesystem_dirty);
}

// A failed erase was logged and forgotten: the sync succeeded and the cached data was lost.
TEST_F(Drive, AFailedFlushFailsTheSyncAndKeepsTheData) {
    ASSERT_TRUE(filesystem_init(true, false));
    std::string a(1024, 'a'), b(1024, 'b');
    filesystem_write_file("/d.bin", a.data(), a.size());
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/d.bin", FA_WRITE), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, b.data(), UINT(b.size()), &n), FR_OK);  // over written blocks: cached
    host_flash_fail_erases(1);
    EXPECT_EQ(f_sync(&f), FR_DISK_ERR);  // OSError EIO in Python
    EXPECT_EQ(fresult_to_errno(FR_DISK_ERR), 5);
    EXPECT_EQ(read_file("/d.bin"), b) << "still readable";
    ASSERT_EQ(f_close(&f), FR_OK) << "the next flush writes it";
    ASSERT_TRUE(supervisor_flash_release_cache());
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file("/d.bin"), b);
}

TEST_F(Drive, WritesAreFlushedASecondOfTicksLater) {
    ASSERT_TRUE(filesystem_init(true, false));
    filesystem_flush();  // nothing dirty: the tick is off, so the counting below is ours alone
    EXPECT_EQ(filesystem_flush_interval_ms, 1000u);
    for (int ms = 0; ms < 999; ms++) {
        filesystem_tick();
    }
    EXPECT_FALSE(filesystem_flush_requested);
    filesystem_tick();
    EXPECT_TRUE(filesystem_flush_requested);
    EXPECT_EQ(filesystem_flush_interval_ms, 1000u);
    filesystem_background();
    EXPECT_FALSE(filesystem_flush_requested);

    // Whole blocks written over a file's blocks, with no sync: they wait in the cache, the
    // write starts the 1 ms tick, and the background tick it queues flushes a second later.
    std::string a(1024, 'a'), b(1024, 'b');
    filesystem_write_file("/data.bin", a.data(), a.size());  // closing syncs the drive
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/data.bin", FA_WRITE), FR_OK);
    uint32_t erases = total_erases();
    UINT n;
    ASSERT_EQ(f_write(&f, b.data(), UINT(b.size()), &n), FR_OK);
    EXPECT_EQ(total_erases(), erases);  // still in the cache
    int64_t start = k_uptime_get();
    while (total_erases() == erases && k_uptime_get() - start < 3000) {
        k_sleep(K_MSEC(10));
        background_callback_run_all();
    }
    EXPECT_GT(total_erases(), erases);
    EXPECT_GE(k_uptime_get() - start, 900);  // not before the second has passed
    ASSERT_EQ(f_close(&f), FR_OK);
    // What was written is on the chip: a fresh look at the volume finds it.
    supervisor_flash_release_cache();
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file("/data.bin"), b);
}

}  // namespace
