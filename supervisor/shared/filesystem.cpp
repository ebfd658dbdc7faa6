// The internal drive: the FAT volume in the flash partition, mounted at "/" for the firmware's
// life. A blank partition gets a fresh volume with the default files. Cached flash writes are
// flushed about a second after the first write (the 1 ms tick counts the second down, the
// background tick does the flush). Who may write is decided by the block device's flags: with
// concurrent-write protection on, either the USB host or Python code writes, never both.
#include "supervisor/shared/filesystem.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "rtos.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/replaceable.h"

static fs_user_mount_t quillon_usermount;
static ks_vfs_mount_t quillon_vfs;

volatile uint32_t filesystem_flush_interval_ms = 1000;
volatile bool filesystem_flush_requested;
volatile bool filesystem_dirty;

static constexpr uint32_t FLUSH_INTERVAL_MS = 1000;

// ---- time stamps and volume serial numbers -----------------------------------------------------------

static volatile DWORD fattime_override;

void override_fattime(unsigned long time) { fattime_override = DWORD(time); }

DWORD get_fattime(void) {
    // 2016-09-01 16:43:34: the board has no clock that knows the date.
    return fattime_override ? fattime_override : DWORD(0x49218571);
}

// No hardware random source: the chip's unique identifier stands in.
DWORD make_volid(void) {
    uint8_t id[4] = {0, 0, 0, 0};
    hwinfo_get_device_id(id, sizeof(id));
    return DWORD(id[0]) | DWORD(id[1]) << 8 | DWORD(id[2]) << 16 | DWORD(id[3]) << 24;
}

// ---- creating and mounting ----------------------------------------------------------------------------

// An empty file (created or truncated); errors are ignored.
static void make_empty_file(FATFS *fs, const char *path) {
    FIL file;
    if (f_open(fs, &file, path, FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        (void)f_close(&file);
    }
}

static void make_file(FATFS *fs, const char *path, const char *text) {
    FIL file;
    if (f_open(fs, &file, path, FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        UINT written;
        (void)f_write(&file, text, UINT(strlen(text)), &written);
        (void)f_close(&file);
    }
}

// A fresh volume with the default files; false when the volume or a required part fails.
static bool make_volume(FATFS *fs) {
    uint8_t work[FF_MAX_SS];
    MKFS_PARM opt = {FM_ANY, 0, 0, 0, 0};
    if (f_mkfs(fs, &opt, work, sizeof(work)) != FR_OK) {
        return false;
    }
    if (!supervisor_flash_flush()) {
        return false;
    }
    if (f_setlabel(fs, "QUILLON") != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    // Desktop systems are told not to index the drive nor keep trash on it.
    make_empty_file(fs, "/.fseventsd/no_log");
    make_empty_file(fs, "/.metadata_never_index");
    make_empty_file(fs, "/.Trashes");
    make_empty_file(fs, "/.Trash-1000");
    (void)f_mkdir(fs, "/sd");
    make_file(fs, "/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n");
    make_empty_file(fs, "/settings.toml");
    make_file(fs, "/code.py", "print(\"Hello World!\")\n");
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    return supervisor_flash_flush();
}

QLN_REPLACEABLE bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t *vfs = &quillon_usermount;
    vfs->blockdev.flags = 0;
    supervisor_flash_init();
    supervisor_flash_init_vfs(vfs);
    quillon_vfs.len = 0;
    ks_vfs_state.vfs_mount_table = nullptr;
    ks_vfs_state.vfs_cur = nullptr;

    FRESULT res = f_mount(&vfs->fatfs);
    if (res == FR_NO_FILESYSTEM) {
        if (!create_allowed && !force_create) {
            return false;
        }
    } else if (res != FR_OK && !force_create) {
        return false;
    }
    if (res != FR_OK || force_create) {
        if (!make_volume(&vfs->fatfs)) {
            return false;
        }
    }
    quillon_vfs.str = "/";
    quillon_vfs.len = 1;
    quillon_vfs.obj = KS_OBJ_FROM_PTR(vfs);
    quillon_vfs.next = nullptr;
    ks_vfs_state.vfs_mount_table = &quillon_vfs;
    ks_vfs_state.vfs_cur = &quillon_vfs;
    // SD cards are not started at boot on this board.
    return true;
}

bool filesystem_present(void) { return quillon_vfs.len > 0; }

fs_user_mount_t *filesystem_quillon(void) { return filesystem_present() ? &quillon_usermount : nullptr; }

fs_user_mount_t *filesystem_root(void) { return filesystem_quillon(); }

ks_vfs_mount_t *filesystem_root_record(void) {
    if (!filesystem_present()) {
        return nullptr;
    }
    quillon_vfs.next = nullptr;
    return &quillon_vfs;
}

// ---- flushing ---------------------------------------------------------------------------------------------

void filesystem_tick(void) {
    uint32_t left = filesystem_flush_interval_ms;
    if (left == 0) {
        return;
    }
    if (left == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
    } else {
        filesystem_flush_interval_ms = left - 1;
    }
}

void filesystem_background(void) {
    if (filesystem_flush_requested) {
        filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
        (void)supervisor_flash_flush();  // a failure keeps the drive dirty: tried again in a second
        filesystem_flush_requested = false;
    }
}

void filesystem_flush(void) {
    filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
    if (supervisor_flash_flush()) {
        (void)supervisor_flash_release_cache();
    }
}

// ---- who may write --------------------------------------------------------------------------------------

// Every change of the flags happens with the scheduler held, as the device lock's test and
// set does: the USB thread takes the lock bit while the main thread changes the others, and
// an unguarded read-modify-write of the shared 16-bit word would undo the other's change.
static void set_flag(fs_user_mount_t *vfs, uint16_t flag, bool on) {
    if (!vfs) {
        return;
    }
    k_sched_lock();
    if (on) {
        vfs->blockdev.flags |= flag;
    } else {
        vfs->blockdev.flags &= uint16_t(~flag);
    }
    k_sched_unlock();
}

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    set_flag(vfs, BLOCKDEV_FLAG_USB_WRITABLE, usb_writable);
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&quillon_usermount, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    set_flag(vfs, BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTION, concurrent_write_protection);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&quillon_usermount, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore) {
    set_flag(vfs, BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION, ignore);
}

bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    if (!ks_vfs_blockdev_can_write(&vfs->blockdev)) {
        return false;  // a device without a write operation
    }
    uint16_t flags = vfs->blockdev.flags;
    if (flags & BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION) {
        return true;
    }
    constexpr uint16_t host_owns = BLOCKDEV_FLAG_USB_WRITABLE | BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTION;
    return (flags & host_owns) != host_owns;
}

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t flags = vfs->blockdev.flags;
    return !(flags & BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTION) ||
           (flags & (BLOCKDEV_FLAG_USB_WRITABLE | BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION));
}

// The USB thread and the main thread both take the lock: the test and the set happen with
// the scheduler held, so neither can slip in between.
bool blockdev_lock(fs_user_mount_t *vfs) {
    k_sched_lock();
    bool free = !(vfs->blockdev.flags & BLOCKDEV_FLAG_LOCKED);
    vfs->blockdev.flags |= BLOCKDEV_FLAG_LOCKED;
    k_sched_unlock();
    return free;
}

void blockdev_unlock(fs_user_mount_t *vfs) {
    k_sched_lock();
    vfs->blockdev.flags &= uint16_t(~BLOCKDEV_FLAG_LOCKED);
    k_sched_unlock();
}

bool filesystem_lock(fs_user_mount_t *vfs) {
    if (vfs->lock_count == 0 && !blockdev_lock(vfs)) {
        return false;  // the USB host holds the device
    }
    vfs->lock_count++;
    filesystem_set_ignore_write_protection(vfs, true);
    return true;
}

void filesystem_unlock(fs_user_mount_t *vfs) {
    if (vfs->lock_count > 0 && --vfs->lock_count == 0) {
        filesystem_set_ignore_write_protection(vfs, false);
        blockdev_unlock(vfs);
    }
}

fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount) {
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, path_under_mount);
    if (m == KS_VFS_NONE) {
        return nullptr;
    }
    if (m == KS_VFS_ROOT) {
        *path_under_mount = "/";
        return filesystem_quillon();
    }
    return filesystem_native_fatfs(KS_OBJ_TO_PTR<fs_user_mount_t>(m->obj)) ? KS_OBJ_TO_PTR<fs_user_mount_t>(m->obj)
                                                                            : nullptr;
}

bool filesystem_native_fatfs(fs_user_mount_t *vfs) {
    return vfs && ks_obj_is_exact_type(KS_OBJ_FROM_PTR(vfs), &ks_fat_vfs_type);
}

// ---- whole files for the supervisor (boot_out.txt) -----------------------------------------------------

bool filesystem_file_equals(const char *path, const char *data, size_t len) {
    fs_user_mount_t *vfs = filesystem_quillon();
    FIL file;
    if (!vfs || f_open(&vfs->fatfs, &file, path, FA_READ) != FR_OK) {
        return false;
    }
    uint8_t *buf = static_cast<uint8_t *>(port_malloc(len + 1, false));
    bool same = false;
    UINT n;
    if (buf && f_read(&file, buf, UINT(len + 1), &n) == FR_OK) {
        same = n == len && memcmp(buf, data, len) == 0;
    }
    port_free(buf);
    (void)f_close(&file);
    return same;
}

void filesystem_write_file(const char *path, const char *data, size_t len) {
    fs_user_mount_t *vfs = filesystem_quillon();
    FIL file;
    if (!vfs || f_open(&vfs->fatfs, &file, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
        return;
    }
    UINT written;
    (void)f_write(&file, data, UINT(len), &written);
    (void)f_close(&file);
}
