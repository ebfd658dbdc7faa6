// FAT filesystems of the virtual filesystem: the block device under a volume, the mounted
// volume (`VfsFat` objects, and the internal drive's static one), and the file objects.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/fat/fat.h"
#include "py/obj.h"

// ---- block devices ----------------------------------------------------------------------------------
enum : uint16_t {
    BLOCKDEV_FLAG_NATIVE = 0x01,          // read, write and control are native functions
    BLOCKDEV_FLAG_FREE_OBJ = 0x02,        // made from Python (VfsFat(device))
    BLOCKDEV_FLAG_HAS_IOCTL = 0x04,       // the control operation exists
    BLOCKDEV_FLAG_NO_FILESYSTEM = 0x08,   // mounting found no FAT volume
    BLOCKDEV_FLAG_USB_WRITABLE = 0x10,    // the USB host may write
    BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTION = 0x20,  // only one side may write
    BLOCKDEV_FLAG_LOCKED = 0x40,          // one writer holds the device
    BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION = 0x80,      // the lock holder writes regardless
};

// Control requests, as a Python block device's ioctl(op, arg) takes them.
enum : uint32_t {
    BLOCKDEV_IOCTL_INIT = 1,
    BLOCKDEV_IOCTL_DEINIT = 2,
    BLOCKDEV_IOCTL_SYNC = 3,
    BLOCKDEV_IOCTL_BLOCK_COUNT = 4,
    BLOCKDEV_IOCTL_BLOCK_SIZE = 5,
};

// Native operations: 0 success, anything else failure; the control answers true when it
// handled the request (the answer in *out).
typedef uint32_t (*ks_blockdev_read_t)(void *self, uint8_t *dest, uint32_t block, uint32_t n);
typedef uint32_t (*ks_blockdev_write_t)(void *self, const uint8_t *src, uint32_t block, uint32_t n);
typedef bool (*ks_blockdev_ioctl_t)(void *self, uint32_t cmd, uint32_t arg, uint32_t *out);

struct ks_vfs_blockdev_t {
    uint16_t flags;
    uint16_t block_size;
    // Native devices.
    void *native_self;
    ks_blockdev_read_t native_read;
    ks_blockdev_write_t native_write;  // null: read-only
    ks_blockdev_ioctl_t native_ioctl;
    // Python devices: method and self as ks_load_method leaves them; [0] null when absent.
    ks_obj_t readblocks[2];
    ks_obj_t writeblocks[2];
    ks_obj_t ioctl[2];   // with BLOCKDEV_FLAG_HAS_IOCTL
    ks_obj_t sync[2];    // the older protocol: sync() and count()
    ks_obj_t count[2];
};

// ---- mounted FAT volumes ------------------------------------------------------------------------------
struct fs_user_mount_t {
    ks_obj_base_t base;
    ks_vfs_blockdev_t blockdev;
    FATFS fatfs;  // fatfs.drv points back at this record
    int8_t lock_count;
};

extern const ks_obj_type_t ks_fat_vfs_type;  // VfsFat

// Sets the block device up from a Python object (readblocks, writeblocks, ioctl or sync/count).
void ks_vfs_blockdev_init(ks_vfs_blockdev_t *self, ks_obj_t bdev);
// Whether the device has a write operation; one without is read-only.
bool ks_vfs_blockdev_can_write(const ks_vfs_blockdev_t *bd);
// 0 success; otherwise the device's failure.
int ks_vfs_blockdev_read(ks_vfs_blockdev_t *self, uint32_t block, uint32_t n, uint8_t *buf);
int ks_vfs_blockdev_write(ks_vfs_blockdev_t *self, uint32_t block, uint32_t n, const uint8_t *buf);
// The device's answer, or KS_OBJ_NULL when it does not handle the request; a native answer
// is a small integer.
ks_obj_t ks_vfs_blockdev_ioctl(ks_vfs_blockdev_t *self, uint32_t cmd, uint32_t arg);

// FatFs's result as the error number of an OSError; raising forms.
int fresult_to_errno(FRESULT res);
[[noreturn]] void ks_raise_OSError_fresult(FRESULT res);
// Whether Python code may write to the volume now (write protection of the filesystem layer).
void ks_vfs_fat_check_writable(fs_user_mount_t *vfs);

// op(fs, a, b), and once more after a collection when it finds the file open for writing: the
// collector closes files that the program dropped.
FRESULT ks_vfs_fat_unless_locked(FRESULT (*op)(FATFS *fs, const char *a, const char *b), FATFS *fs,
                                 const char *a, const char *b);

// open(path, mode) on the volume: a FileIO or TextIOWrapper; a failure names `name` (the path as
// the program gave it, mount point included).
ks_obj_t ks_vfs_fat_file_open(fs_user_mount_t *vfs, ks_obj_t path, ks_obj_t mode, ks_obj_t name);
// The text of a path argument; ValueError for a path holding a NUL byte, which the FAT layer
// would take as its end (os.remove('/code.py\x00.bak') must not remove /code.py).
const char *ks_vfs_fat_path(ks_obj_t path);
extern const ks_obj_type_t ks_type_vfs_fat_fileio;
extern const ks_obj_type_t ks_type_vfs_fat_textio;
