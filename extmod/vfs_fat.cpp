// VfsFat: a FAT volume on a block device as a filesystem object of the virtual filesystem.
// Its methods take paths below the mount point and answer over the FAT layer; every failure
// is an OSError with the error number of the FAT result. Methods that change the volume first
// check that Python code may write to it (write protection, supervisor/shared/filesystem.cpp).
#include "extmod/vfs_fat.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/malloc.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "supervisor/shared/filesystem.h"

namespace {

// Exposes one FAT volume to Python: each method unwraps the fs_user_mount_t behind its self
// argument, calls the FAT layer on the fatfs record inside it, and turns the FRESULT into a return
// value or an OSError. Construction ties the block device to that record and tolerates a device
// without a filesystem, which only mount() or mkfs() then formats. Directory listing hands out a
// separate iterator object that owns an open DIR until it ends or is finalised. Times cross
// between Unix seconds and FAT's packed date and time through the calendar helpers, and operations
// that an open file may block go through one collect-and-retry helper.
constexpr int E_NOENT = 2, E_IO = 5, E_NOMEM = 12, E_ACCES = 13, E_BUSY = 16, E_EXIST = 17, E_NODEV = 19,
              E_NOTDIR = 20, E_ISDIR = 21, E_INVAL = 22, E_MFILE = 24, E_ROFS = 30;
// The file type bits of a Unix st_mode, without permission bits; stat() and ilistdir() both report
// them.
constexpr ks_int_t MODE_DIR = 0x4000, MODE_FILE = 0x8000;

fs_user_mount_t *as_vfs(ks_obj_t o) { return KS_OBJ_TO_PTR<fs_user_mount_t>(o); }

const char *path_str(ks_obj_t path) { return ks_vfs_fat_path(path); }

// Raising does not return here, so a caller must release whatever it holds before passing a
// failing result in; make_filesystem frees its buffer first for this reason.
void check(FRESULT res) {
    if (res != FR_OK) {
        ks_raise_OSError_fresult(res);
    }
}

}  // namespace

// A file the program opened for writing and then dropped (open(p, 'w').write(s)) stays open
// until the collector finalises it, and meanwhile blocks removing, renaming or opening it again
// for writing. Collecting closes such files, so the call is tried once more after it.
FRESULT ks_vfs_fat_unless_locked(FRESULT (*op)(FATFS *fs, const char *a, const char *b), FATFS *fs,
                                 const char *a, const char *b) {
    FRESULT res = op(fs, a, b);
    // Only FR_LOCKED is worth a collection; any other result goes straight back. A second
    // FR_LOCKED is returned as it is, and fresult_to_errno makes it EBUSY.
    if (res == FR_LOCKED) {
        gc_collect();
        res = op(fs, a, b);
    }
    return res;
}

namespace {

// ---- FAT dates ----------------------------------------------------------------------------------------

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so that the leap day comes last and month lengths follow one
    // formula. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 gives day 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down; yoe then
    // stays within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of days_from_civil, through the same March-based years and 400-year eras of 146097
// days. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is January 1; January and
// February add the year back, so 1969 becomes 1970.
void civil_from_days(int64_t z, int *year, unsigned *month, unsigned *day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 cannot slip into the next
    // year near the end of a year, a century or the era.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = int(int64_t(yoe) + era * 400 + (*month <= 2));
}

// The date packs the year since 1980 in 7 bits, the month in 4 and the day in 5; the time packs
// hours, minutes and two-second units. Date 22639 and time 25541 are 2024-03-15 12:30:10, or
// 1710505810 seconds. No time zone is applied.
uint64_t fat_time_to_seconds(WORD fdate, WORD ftime) {
    unsigned month = (fdate >> 5) & 15, day = fdate & 31;
    // An entry without a date holds zero for month and day; both are raised to 1, so a date word
    // of 0 reads as 1980-01-01 instead of a day in 1979.
    int64_t days = days_from_civil(1980 + (fdate >> 9), month ? month : 1, day ? day : 1);
    return uint64_t(days * 86400 + (ftime >> 11) * 3600 + ((ftime >> 5) & 63) * 60 + (ftime & 31) * 2);
}

// Seconds since 1970 as a FAT date and time; outside 1980 to 2107 the nearest end of that span.
void seconds_to_fat_time(int64_t seconds, WORD *fdate, WORD *ftime) {
    constexpr int64_t first = 315532800;      // 1980-01-01 00:00:00
    constexpr int64_t last = 4354819198;      // 2107-12-31 23:59:58
    // The year field has 7 bits, so a year before 1980 or after 2107 would spill into wrong bits.
    // Clamping also keeps the value positive, which the plain division and remainder below depend
    // on.
    seconds = seconds < first ? first : seconds > last ? last : seconds;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    int year;
    unsigned month, day;
    civil_from_days(days, &year, &month, &day);
    *fdate = WORD((year - 1980) << 9 | month << 5 | day);
    *ftime = WORD((rest / 3600) << 11 | ((rest / 60) % 60) << 5 | (rest % 60) / 2);
}

// Builds the ten fields in os.stat order: mode, inode, device, links, uid, gid, size, then access,
// modification and change time. The three times share one object, since callers have a single time
// to give. Size goes through the general integer constructor because a FAT file size can take all
// 32 bits.
ks_obj_t stat_tuple(ks_int_t mode, uint32_t size, uint64_t seconds) {
    ks_obj_t t = ks_obj_new_int_from_ull(seconds);
    ks_obj_t items[10] = {KS_OBJ_NEW_SMALL_INT(mode), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
                          KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
                          ks_obj_new_int_from_uint(size), t, t, t};
    return ks_obj_new_tuple(10, items);
}

// Both the empty path and "/" mean the root; other spellings such as "//" are left to the FAT
// layer.
bool is_root_path(const char *p) { return p[0] == '\0' || (p[0] == '/' && p[1] == '\0'); }

}  // namespace

// ---- errors and write permission ----------------------------------------------------------------------

int fresult_to_errno(FRESULT res) {
    // Several results share one number, so the FRESULT cannot be recovered from the OSError: a
    // missing file and a missing directory on the way to it are both ENOENT.
    switch (res) {
        case FR_OK: return 0;
        case FR_DISK_ERR:
        case FR_INT_ERR: return E_IO;
        case FR_NOT_READY: return E_BUSY;
        case FR_NO_FILE:
        case FR_NO_PATH: return E_NOENT;
        case FR_INVALID_NAME: return E_INVAL;
        case FR_DENIED: return E_ACCES;
        case FR_EXIST: return E_EXIST;
        case FR_INVALID_OBJECT: return E_INVAL;
        case FR_WRITE_PROTECTED: return E_ROFS;
        case FR_INVALID_DRIVE:
        case FR_NOT_ENABLED:
        case FR_NO_FILESYSTEM: return E_NODEV;
        case FR_MKFS_ABORTED:
        case FR_TIMEOUT: return E_IO;
        case FR_LOCKED: return E_BUSY;  // the file is open for writing
        case FR_NOT_ENOUGH_CORE: return E_NOMEM;
        case FR_TOO_MANY_OPEN_FILES: return E_MFILE;
        case FR_INVALID_PARAMETER: return E_INVAL;
    }
    // A result without a case above counts as an I/O error, so a failure can never come out as 0.
    return E_IO;
}

void ks_raise_OSError_fresult(FRESULT res) { ks_raise_OSError(fresult_to_errno(res)); }

const char *ks_vfs_fat_path(ks_obj_t path) {
    size_t len;
    const char *p = reinterpret_cast<const char *>(ks_obj_str_get_data(path, &len));
    // The search covers the object's full length, not the C string length, so a NUL anywhere
    // inside is found. No copy is made here: the pointer is only good while the path object lives.
    if (memchr(p, 0, len)) {
        ks_raise_ValueError(KS_ERROR_TEXT("embedded null byte"));
    }
    return p;  // str and bytes data are terminated
}

void ks_vfs_fat_check_writable(fs_user_mount_t *vfs) {
    // Asked anew at each call, since the answer can change while the volume is mounted. It must
    // come before the first FAT call that changes anything.
    if (!filesystem_is_writable_by_python(vfs)) {
        ks_raise_OSError(E_ROFS);
    }
}

bool ks_vfs_blockdev_can_write(const ks_vfs_blockdev_t *bd) {
    // Which field counts depends on the device kind: the function pointer for native devices, the
    // loaded method's first slot for Python ones.
    return (bd->flags & BLOCKDEV_FLAG_NATIVE) ? bd->native_write != nullptr : bd->writeblocks[0] != KS_OBJ_NULL;
}

// ---- native calls for the virtual filesystem and the supervisor -----------------------------------------

ks_import_stat_t ks_vfs_fat_import_stat(fs_user_mount_t *vfs, const char *path) {
    // The root has no directory entry of its own for f_stat to find, so it is answered before
    // asking.
    if (is_root_path(path)) {
        return KS_IMPORT_STAT_DIR;  // the volume's root, as stat() reports it
    }
    FILINFO fno;
    // Every failure, a disk error included, is reported as a missing path; the import search gets
    // an answer here, not an exception.
    if (f_stat(&vfs->fatfs, path, &fno) != FR_OK) {
        return KS_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? KS_IMPORT_STAT_DIR : KS_IMPORT_STAT_FILE;
}

void ks_vfs_fat_chdir_root(fs_user_mount_t *vfs) { (void)f_chdir(&vfs->fatfs, "/"); }

void ks_vfs_fat_sync(fs_user_mount_t *vfs) {
    // Reaches only the device's own sync operation, and the answer is dropped, so a device that
    // does not handle the request is accepted. Data still held in an open file's handle is written
    // by f_sync, not by this.
    ks_vfs_blockdev_ioctl(&vfs->blockdev, BLOCKDEV_IOCTL_SYNC, 0);
}

// ---- construction --------------------------------------------------------------------------------------

static ks_obj_t fat_vfs_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t *vfs = ks_obj_malloc<fs_user_mount_t>(type);
    // A plain assignment, so it has to come before ks_vfs_blockdev_init and the flag set after
    // mounting; placed later it would wipe bits they add.
    vfs->blockdev.flags = BLOCKDEV_FLAG_FREE_OBJ;
    vfs->blockdev.block_size = 512;
    ks_vfs_blockdev_init(&vfs->blockdev, args[0]);
    // The FAT layer knows only the FATFS record, and this pointer leads from it back to the
    // device; it must be set before f_mount, which already reads blocks.
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 0;
    FRESULT res = f_mount(&vfs->fatfs);
    // A blank device still gives a usable object, because mkfs() and mount() need one to format.
    // The flag records the state for mount(); other failures raise.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= BLOCKDEV_FLAG_NO_FILESYSTEM;
    } else if (res != FR_OK) {
        ks_raise_OSError_fresult(res);
    }
    return KS_OBJ_FROM_PTR(vfs);
}

// A FAT12/16 volume without a partition table; FAT32 when the device is too large for that.
static void make_filesystem(fs_user_mount_t *vfs) {
    uint8_t *work = static_cast<uint8_t *>(m_malloc_unscanned(FF_MAX_SS));
    MKFS_PARM opt = {FM_FAT | FM_SFD, 0, 0, 0, 0};
    FRESULT res = f_mkfs(&vfs->fatfs, &opt, work, FF_MAX_SS);
    // The first attempt gives up when the volume does not fit FAT12/16; only that result leads to
    // FAT32, so a disk error is not tried twice.
    if (res == FR_MKFS_ABORTED) {
        opt.fmt = FM_FAT32 | FM_SFD;
        res = f_mkfs(&vfs->fatfs, &opt, work, FF_MAX_SS);
    }
    // Freed before the check, which may raise and would then skip this line.
    m_free(work);
    check(res);
}

static ks_obj_t fat_vfs_mkfs(ks_obj_t bdev) {
    // Uses the ordinary constructor, which accepts a device without a filesystem. The object
    // serves only this call, so it is not mounted again after formatting, as mount() must do.
    ks_obj_t vfs = fat_vfs_make_new(&ks_fat_vfs_type, 1, 0, &bdev);
    make_filesystem(as_vfs(vfs));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(fat_vfs_mkfs_fun_obj, fat_vfs_mkfs);
// A static method: it is called with the device as its one argument, with no volume object needed
// beforehand.
static KS_DEFINE_CONST_STATICMETHOD_OBJ(fat_vfs_mkfs_obj, &fat_vfs_mkfs_fun_obj);

// ---- directories ------------------------------------------------------------------------------------------

struct fat_ilistdir_t {
    ks_obj_base_t base;
    // Names come out as bytes when the path was given as bytes, otherwise as str.
    bool is_bytes;
    // True while dir must still be closed; iteration and closing both test it.
    bool open;
    DIR dir;
};

extern const ks_obj_type_t ks_type_fat_ilistdir;

static ks_obj_t ilistdir_close(ks_obj_t self_in) {
    fat_ilistdir_t *self = KS_OBJ_TO_PTR<fat_ilistdir_t>(self_in);
    // Runs at the end of the listing, after a read error and again as the finaliser; clearing the
    // flag first makes each later call do nothing.
    if (self->open) {
        self->open = false;
        (void)f_closedir(&self->dir);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(ilistdir_close_obj, ilistdir_close);

static ks_obj_t ilistdir_iternext(ks_obj_t self_in) {
    fat_ilistdir_t *self = KS_OBJ_TO_PTR<fat_ilistdir_t>(self_in);
    // An exhausted or failed iterator keeps answering with the end, without touching the closed
    // DIR.
    if (!self->open) {
        return KS_OBJ_STOP_ITERATION;
    }
    FILINFO fno;
    FRESULT res = f_readdir(&self->dir, &fno);
    // The FAT layer marks the end of a directory with success and an empty name, so both
    // conditions are tested. The directory is closed at once, before any raise, instead of waiting
    // for the collector.
    if (res != FR_OK || fno.fname[0] == '\0') {
        ilistdir_close(self_in);
        if (res != FR_OK) {
            ks_raise_OSError_fresult(res);
        }
        return KS_OBJ_STOP_ITERATION;
    }
    size_t len = strlen(fno.fname);
    // The entry is (name, type, inode, size); FAT has no inode numbers, hence the 0.
    ks_obj_t items[4];
    items[0] = self->is_bytes ? ks_obj_new_bytes(reinterpret_cast<const uint8_t *>(fno.fname), len)
                              : ks_obj_new_str(fno.fname, len);
    items[1] = KS_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? MODE_DIR : MODE_FILE);
    items[2] = KS_OBJ_NEW_SMALL_INT(0);
    items[3] = ks_obj_new_int_from_uint(fno.fsize);
    return ks_obj_new_tuple(4, items);
}

static const ks_rom_map_elem_t ilistdir_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&ilistdir_close_obj)},
};
static KS_DEFINE_CONST_DICT(ilistdir_locals_dict, ilistdir_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_fat_ilistdir, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(ilistdir_iternext), ks_slot::locals_dict(&ilistdir_locals_dict));

static ks_obj_t fat_vfs_ilistdir(size_t n_args, const ks_obj_t *args) {
    fs_user_mount_t *vfs = as_vfs(args[0]);
    bool is_bytes = false;
    // Without a path argument the empty path stands for the current directory.
    const char *path = "";
    if (n_args > 1) {
        is_bytes = ks_obj_is_exact_type(args[1], &ks_type_bytes);
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(args[1], &len);
        path = reinterpret_cast<const char *>(data);
    }
    // The finaliser closes the directory when a program leaves its loop early and drops the
    // iterator.
    fat_ilistdir_t *iter = static_cast<fat_ilistdir_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(fat_ilistdir_t), &ks_type_fat_ilistdir));
    iter->is_bytes = is_bytes;
    check(f_opendir(&vfs->fatfs, &iter->dir, path));
    // Set only after f_opendir has succeeded, because ilistdir_close hands dir to f_closedir once
    // this is true.
    iter->open = true;
    return KS_OBJ_FROM_PTR(iter);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fat_vfs_ilistdir_obj, 1, 2, fat_vfs_ilistdir);

static ks_obj_t fat_vfs_mkdir(ks_obj_t self_in, ks_obj_t path) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    ks_vfs_fat_check_writable(vfs);
    check(f_mkdir(&vfs->fatfs, path_str(path)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_mkdir_obj, fat_vfs_mkdir);

// remove() takes only files, rmdir() only directories.
static ks_obj_t remove_entry(ks_obj_t self_in, ks_obj_t path_in, bool want_dir) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    ks_vfs_fat_check_writable(vfs);
    const char *path = path_str(path_in);
    FILINFO fno;
    check(f_stat(&vfs->fatfs, path, &fno));
    bool is_dir = fno.fattrib & AM_DIR;
    // remove() on a directory gives EISDIR, rmdir() on a file ENOTDIR. The test is needed because
    // f_unlink itself takes both kinds.
    if (is_dir != want_dir) {
        ks_raise_OSError(is_dir ? E_ISDIR : E_NOTDIR);
    }
    // The helper wants a plain function of two paths; a lambda without captures converts to one,
    // and the unused second path is null.
    check(ks_vfs_fat_unless_locked([](FATFS *fs, const char *p, const char *) { return f_unlink(fs, p); },
                                   &vfs->fatfs, path, nullptr));
    return ks_const_none;
}

static ks_obj_t fat_vfs_remove(ks_obj_t self_in, ks_obj_t path) { return remove_entry(self_in, path, false); }
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_remove_obj, fat_vfs_remove);

static ks_obj_t fat_vfs_rmdir(ks_obj_t self_in, ks_obj_t path) { return remove_entry(self_in, path, true); }
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_rmdir_obj, fat_vfs_rmdir);

// A file may replace a file; a directory neither replaces nor is replaced. (Its own function:
// the records stay out of the caller's frame, where the collector would take their stale bytes
// for pointers.)
static void __attribute__((noinline)) check_replaceable(FATFS *fs, const char *old_path, const char *new_path) {
    FILINFO fno;
    // The target is looked at first, so a directory over a directory gives EISDIR, as does a file
    // over a directory; ENOTDIR is left for a directory over a file. Two files return normally and
    // the caller goes on to replace.
    check(f_stat(fs, new_path, &fno));
    if (fno.fattrib & AM_DIR) {
        ks_raise_OSError(E_ISDIR);
    }
    check(f_stat(fs, old_path, &fno));
    if (fno.fattrib & AM_DIR) {
        ks_raise_OSError(E_NOTDIR);
    }
}

// Renaming over an existing file replaces it in one entry write (the name never disappears);
// over a directory it is refused, and a directory cannot replace a file.
static ks_obj_t fat_vfs_rename(ks_obj_t self_in, ks_obj_t old_in, ks_obj_t new_in) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    ks_vfs_fat_check_writable(vfs);
    // Both paths are validated before anything on the volume changes.
    const char *old_path = path_str(old_in);
    const char *new_path = path_str(new_in);
    FRESULT res = ks_vfs_fat_unless_locked(f_rename, &vfs->fatfs, old_path, new_path);
    // The plain rename is tried first, and only a name already taken leads here. The replacement
    // needs its own retry, since the target may be held open by a dropped file too.
    if (res == FR_EXIST) {
        check_replaceable(&vfs->fatfs, old_path, new_path);
        res = ks_vfs_fat_unless_locked(f_replace, &vfs->fatfs, old_path, new_path);
    }
    check(res);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(fat_vfs_rename_obj, fat_vfs_rename);

static ks_obj_t fat_vfs_chdir(ks_obj_t self_in, ks_obj_t path) {
    // The current directory is kept in the volume's FATFS record, so each volume has its own, and
    // no write permission is needed.
    check(f_chdir(&as_vfs(self_in)->fatfs, path_str(path)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_chdir_obj, fat_vfs_chdir);

static ks_obj_t fat_vfs_getcwd(ks_obj_t self_in) {
    // Holds 96 bytes and the terminator. f_getcwd gets the size, so a longer path fails with an
    // OSError instead of overrunning the buffer.
    char buf[97];
    check(f_getcwd(&as_vfs(self_in)->fatfs, buf, sizeof(buf)));
    return ks_obj_new_str(buf, strlen(buf));
}
static KS_DEFINE_CONST_FUN_OBJ_1(fat_vfs_getcwd_obj, fat_vfs_getcwd);

// ---- stat, utime, statvfs ----------------------------------------------------------------------------------

static ks_obj_t fat_vfs_stat(ks_obj_t self_in, ks_obj_t path_in) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    const char *path = path_str(path_in);
    // The root has no entry and so no date; a fixed one is reported.
    if (is_root_path(path)) {
        return stat_tuple(MODE_DIR, 0, 946684800);  // 2000-01-01 00:00:00
    }
    FILINFO fno;
    FRESULT res = f_stat(&vfs->fatfs, path, &fno);
    if (res != FR_OK) {
        // A workflow asking between runs has no heap to raise an exception on.
        if (!gc_alloc_possible()) {
            // Callers that run without a heap must therefore test for None before reading the
            // tuple.
            return ks_const_none;
        }
        ks_raise_OSError_fresult(res);
    }
    return stat_tuple((fno.fattrib & AM_DIR) ? MODE_DIR : MODE_FILE, fno.fsize,
                      fat_time_to_seconds(fno.fdate, fno.ftime));
}
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_stat_obj, fat_vfs_stat);

static ks_obj_t fat_vfs_utime(ks_obj_t self_in, ks_obj_t path_in, ks_obj_t times) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    if (!ks_obj_is_exact_type(times, &ks_type_tuple)) {
        ks_raise_TypeError(KS_ERROR_TEXT("Tuple or struct_time argument required"));
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_tuple_get(times, &len, &items);
    if (len != 2) {
        ks_raise_TypeError(KS_ERROR_TEXT("Tuple or struct_time argument required"));
    }
    // The access time is converted only so that a non-integer raises; its value is not stored.
    ks_obj_get_int(items[0]);
    ks_int_t mtime = ks_obj_get_int(items[1]);
    ks_vfs_fat_check_writable(vfs);
    FILINFO fno;
    memset(&fno, 0, sizeof(fno));
    // FAT keeps two-second steps, so an odd second is rounded down: 1710505811 is stored as
    // 1710505810.
    seconds_to_fat_time(mtime, &fno.fdate, &fno.ftime);
    check(f_utime(&vfs->fatfs, path_str(path_in), &fno));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(fat_vfs_utime_obj, fat_vfs_utime);

// The path argument is ignored, as the figures hold for the whole volume.
static ks_obj_t fat_vfs_statvfs(ks_obj_t self_in, ks_obj_t) {
    FATFS *fs = &as_vfs(self_in)->fatfs;
    DWORD nfree;
    check(f_getfree(fs, &nfree));
    // The unit is the cluster: 8 sectors of 512 bytes give 4096.
    ks_obj_t bsize = ks_obj_new_int_from_uint(uint32_t(fs->csize) * fs->ssize);
    // In os.statvfs order. The allocation table's first two entries are reserved and stand for no
    // cluster, so they are subtracted from the total. The last field, 255, is the longest file
    // name.
    ks_obj_t items[10] = {bsize, bsize, ks_obj_new_int_from_uint(fs->n_fatent - 2), ks_obj_new_int_from_uint(nfree),
                          ks_obj_new_int_from_uint(nfree), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
                          KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(255)};
    return ks_obj_new_tuple(10, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_statvfs_obj, fat_vfs_statvfs);

// ---- files, mounting, label --------------------------------------------------------------------------------

static ks_obj_t fat_vfs_open(ks_obj_t self_in, ks_obj_t path, ks_obj_t mode) {
    // The path serves twice, the second time as the name an error message shows.
    return ks_vfs_fat_file_open(as_vfs(self_in), path, mode, path);
}
static KS_DEFINE_CONST_FUN_OBJ_3(fat_vfs_open_obj, fat_vfs_open);

static ks_obj_t fat_vfs_mount(ks_obj_t self_in, ks_obj_t readonly, ks_obj_t mkfs) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    // Read-only for Python means that the USB side may write, so the argument is passed on without
    // negation. This happens before the filesystem test and stays in force even if that raises.
    filesystem_set_writable_by_usb(vfs, ks_obj_is_true(readonly));
    if (vfs->blockdev.flags & BLOCKDEV_FLAG_NO_FILESYSTEM) {
        if (!ks_obj_is_true(mkfs)) {
            ks_raise_OSError(E_NODEV);
        }
        make_filesystem(vfs);
        // Formatting changes the device, not the mounted state in memory; mounting again loads the
        // new volume's layout.
        check(f_mount(&vfs->fatfs));
    }
    // Reached only when a filesystem is there. If formatting or remounting raises, the flag stays
    // set and a later mount() can try again.
    vfs->blockdev.flags &= uint16_t(~BLOCKDEV_FLAG_NO_FILESYSTEM);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(fat_vfs_mount_obj, fat_vfs_mount);

static ks_obj_t fat_vfs_umount(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(fat_vfs_umount_obj, fat_vfs_umount);

static ks_obj_t fat_vfs_get_readonly(ks_obj_t self_in) {
    // Computed at each access, so the property follows changes in write protection.
    return ks_obj_new_bool(!filesystem_is_writable_by_python(as_vfs(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_readonly_obj, fat_vfs_get_readonly);
static KS_DEFINE_CONST_PROPERTY_GETTER(fat_vfs_readonly_obj, &fat_vfs_get_readonly_obj);

static ks_obj_t fat_vfs_get_label(ks_obj_t self_in) {
    char label[FF_LABEL_BUF];
    // The null declines the volume serial number, which f_getlabel could also return.
    check(f_getlabel(&as_vfs(self_in)->fatfs, label, nullptr));
    return ks_obj_new_str(label, strlen(label));
}
static KS_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_label_obj, fat_vfs_get_label);

static ks_obj_t fat_vfs_set_label(ks_obj_t self_in, ks_obj_t label) {
    fs_user_mount_t *vfs = as_vfs(self_in);
    ks_vfs_fat_check_writable(vfs);
    FRESULT res = f_setlabel(&vfs->fatfs, ks_obj_str_get_str(label));
    // The permission check above has already passed, so this refusal comes from the FAT layer
    // below; it raises with a text instead of error number 30.
    if (res == FR_WRITE_PROTECTED) {
        ks_raise_msg(&ks_type_OSError, KS_ERROR_TEXT("Read-only filesystem"));
    }
    check(res);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(fat_vfs_set_label_obj, fat_vfs_set_label);
static KS_DEFINE_CONST_PROPERTY_GETSET(fat_vfs_label_obj, &fat_vfs_get_label_obj, &fat_vfs_set_label_obj);

static const ks_rom_map_elem_t fat_vfs_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_mkfs), KS_ROM_PTR(&fat_vfs_mkfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&fat_vfs_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_ilistdir), KS_ROM_PTR(&fat_vfs_ilistdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&fat_vfs_mkdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&fat_vfs_rmdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&fat_vfs_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&fat_vfs_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&fat_vfs_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&fat_vfs_rename_obj)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&fat_vfs_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&fat_vfs_statvfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&fat_vfs_mount_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&fat_vfs_umount_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&fat_vfs_utime_obj)},
    {KS_ROM_QSTR(KS_QSTR_readonly), KS_ROM_PTR(&fat_vfs_readonly_obj)},
    {KS_ROM_QSTR(KS_QSTR_label), KS_ROM_PTR(&fat_vfs_label_obj)},
};
static KS_DEFINE_CONST_DICT(fat_vfs_locals_dict, fat_vfs_locals_table);

// The flag makes attribute lookup honour the properties in the table; without it, readonly and
// label would not run their getters and setter.
KS_DEFINE_CONST_OBJ_TYPE(ks_fat_vfs_type, KS_QSTR_VfsFat, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(fat_vfs_make_new), ks_slot::locals_dict(&fat_vfs_locals_dict));
