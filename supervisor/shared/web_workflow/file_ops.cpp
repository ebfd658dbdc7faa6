// Move, make directories and delete trees through the drive's workflow lock. Deleting walks
// the tree in one path buffer rather than by recursion, so a deep tree costs no stack, and
// it stops at the first entry that cannot go (read-only, open), returning that result.
#include "supervisor/shared/web_workflow/file_ops.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem.h"

namespace {

struct locked_fs_t {
    fs_user_mount_t *vfs;
    const char *path;
};

// The native FAT volume of `path`, locked; FR_NO_PATH or FR_WRITE_PROTECTED when not.
FRESULT lock_for(const char *path, locked_fs_t *out) {
    out->vfs = filesystem_for_path(path, &out->path);
    if (out->vfs == nullptr || !filesystem_native_fatfs(out->vfs)) {
        return FR_NO_PATH;
    }
    if (!filesystem_lock(out->vfs)) {
        return FR_WRITE_PROTECTED;
    }
    return FR_OK;
}

FRESULT mkdir_locked(FATFS *fs, const char *path) {
    FILINFO fno;
    if (path[0] == '\0' || f_stat(fs, path, &fno) == FR_OK) {
        return FR_EXIST;
    }
    return f_mkdir(fs, path);
}

// Empties and removes `path` (a buffer of FF_LFN_BUF + 1 bytes it may extend and restore).
FRESULT delete_tree(FATFS *fs, char *path) {
    size_t root_len = strlen(path);
    for (;;) {
        DIR dir;
        FILINFO fno;
        FRESULT res = f_opendir(fs, &dir, path);
        if (res == FR_OK) {
            res = f_readdir(&dir, &fno);
            FRESULT closed = f_closedir(&dir);
            res = res != FR_OK ? res : closed;
        }
        if (res != FR_OK) {
            return res;
        }
        size_t len = strlen(path);
        if (fno.fname[0] != '\0') {
            size_t name_len = strlen(fno.fname);
            if (len + 1 + name_len > FF_LFN_BUF) {
                return FR_INVALID_NAME;
            }
            path[len] = '/';
            memcpy(path + len + 1, fno.fname, name_len + 1);
            if (fno.fattrib & AM_DIR) {
                continue;  // empty this one first
            }
            res = f_unlink(fs, path);
            path[len] = '\0';
        } else {
            // `path` is empty: remove it and carry on with its parent
            res = f_unlink(fs, path);
            if (res != FR_OK || len == root_len) {
                return res;
            }
            char *slash = strrchr(path, '/');
            *slash = '\0';
        }
        if (res != FR_OK) {
            return res;
        }
    }
}

}  // namespace

uint32_t web_fattime_from_ms(uint64_t ms) {
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(int64_t(ms / 1000), &tm);
    if (tm.tm_year < 1980 || tm.tm_year > 2107) {
        return 0;
    }
    return uint32_t(tm.tm_year - 1980) << 25 | uint32_t(tm.tm_mon) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

uint64_t web_seconds_from_fat(uint16_t fdate, uint16_t ftime) {
    int64_t s = timeutils_seconds_since_1970(1980 + (fdate >> 9), (fdate >> 5) & 15, fdate & 31, ftime >> 11,
                                             (ftime >> 5) & 63, (ftime & 31) * 2);
    return s < 0 ? 0 : uint64_t(s);
}

FRESULT supervisor_workflow_move(const char *old_path, const char *new_path) {
    locked_fs_t from, to;
    from.vfs = filesystem_for_path(old_path, &from.path);
    to.vfs = filesystem_for_path(new_path, &to.path);
    if (from.vfs == nullptr || from.vfs != to.vfs) {
        return FR_NO_PATH;
    }
    FRESULT res = lock_for(old_path, &from);
    if (res != FR_OK) {
        return res;
    }
    res = f_rename(&from.vfs->fatfs, from.path, to.path);
    filesystem_unlock(from.vfs);
    return res;
}

FRESULT supervisor_workflow_mkdir(uint32_t fattime, const char *path) {
    locked_fs_t l;
    FRESULT res = lock_for(path, &l);
    if (res != FR_OK) {
        return res;
    }
    override_fattime(fattime);
    res = mkdir_locked(&l.vfs->fatfs, l.path);
    override_fattime(0);
    filesystem_unlock(l.vfs);
    return res;
}

FRESULT supervisor_workflow_mkdir_parents(uint32_t fattime, const char *path) {
    locked_fs_t l;
    FRESULT res = lock_for(path, &l);
    if (res != FR_OK) {
        return res;
    }
    override_fattime(fattime);
    char prefix[FF_LFN_BUF + 1];
    size_t n = strlen(l.path);
    res = n < sizeof prefix ? FR_OK : FR_INVALID_NAME;
    for (size_t i = 1; res == FR_OK && i < n; i++) {
        if (l.path[i] == '/') {
            memcpy(prefix, l.path, i);
            prefix[i] = '\0';
            res = mkdir_locked(&l.vfs->fatfs, prefix);
            res = res == FR_EXIST ? FR_OK : res;
        }
    }
    if (res == FR_OK) {
        res = mkdir_locked(&l.vfs->fatfs, l.path);
    }
    override_fattime(0);
    filesystem_unlock(l.vfs);
    return res;
}

FRESULT supervisor_workflow_delete_recursive(const char *path) {
    locked_fs_t l;
    FRESULT res = lock_for(path, &l);
    if (res != FR_OK) {
        return res;
    }
    FILINFO fno;
    res = f_stat(&l.vfs->fatfs, l.path, &fno);
    if (res == FR_OK) {
        if (fno.fattrib & AM_DIR) {
            char buf[FF_LFN_BUF + 1];
            size_t n = strlen(l.path);
            res = n < sizeof buf ? FR_OK : FR_INVALID_NAME;
            if (res == FR_OK) {
                memcpy(buf, l.path, n + 1);
                res = delete_tree(&l.vfs->fatfs, buf);
            }
        } else {
            res = f_unlink(&l.vfs->fatfs, l.path);
        }
    }
    filesystem_unlock(l.vfs);
    return res;
}
