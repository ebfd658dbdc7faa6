// Files on a FAT volume: FileIO (binary modes) and TextIOWrapper (text modes) over the FAT
// layer's file handle, with the stream protocol and the generic stream methods. Both are
// allocated with a finaliser, so a file that becomes unreachable is closed by the collector
// (and every open file is closed when the interpreter's heap is torn down).
#include "extmod/vfs_fat.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/malloc.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// Connects FatFs file handles to the generic stream methods. ks_vfs_fat_file_open parses the mode,
// allocates the object and opens its handle; after that the stream methods reach file_read,
// file_write and file_ioctl through the type's stream record. Binary and text files share these
// functions and one method table. Closing goes through file_ioctl, where a null fp.fs marks a
// closed file. A file opened without write access may also own a cluster map on the heap, which
// lives in fp.cltbl until the close.
constexpr int E_NOSPC = 28;

struct fat_file_t {
    ks_obj_base_t base;
    FIL fp;  // fp.fs null once closed
};

fat_file_t *as_file(ks_obj_t o) { return KS_OBJ_TO_PTR<fat_file_t>(o); }

uintptr_t file_read(ks_obj_t self_in, void *buf, uintptr_t size, int *errcode) {
    fat_file_t *self = as_file(self_in);
    UINT n;
    FRESULT res = f_read(&self->fp, buf, UINT(size), &n);
    if (res != FR_OK) {
        *errcode = fresult_to_errno(res);
        return KS_STREAM_ERROR;
    }
    // Fewer bytes than asked is not an error: with 10 bytes left and a size of 64 this returns 10,
    // and at the end of the file 0.
    return n;
}

// A volume on a Python block device is synced at every change: closing a file there needs
// Python calls, which cannot run when the collector or the end of the run closes it (the heap
// is locked then), so nothing may be left for the close to write.
FRESULT sync_python_device(fat_file_t *self, FRESULT res) {
    if (res != FR_OK || !self->fp.fs) {
        return res;
    }
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(self->fp.fs->drv);
    return (vfs->blockdev.flags & BLOCKDEV_FLAG_NATIVE) ? res : f_sync(&self->fp);
}

uintptr_t file_write(ks_obj_t self_in, const void *buf, uintptr_t size, int *errcode) {
    fat_file_t *self = as_file(self_in);
    UINT n;
    FRESULT res = sync_python_device(self, f_write(&self->fp, buf, UINT(size), &n));
    if (res != FR_OK) {
        *errcode = fresult_to_errno(res);
        return KS_STREAM_ERROR;
    }
    if (n != size) {
        *errcode = E_NOSPC;
        return KS_STREAM_ERROR;
    }
    return n;
}

uintptr_t file_ioctl(ks_obj_t self_in, uintptr_t request, uintptr_t arg, int *errcode) {
    fat_file_t *self = as_file(self_in);
    FRESULT res;
    switch (request) {
        case KS_STREAM_SEEK: {
            ks_stream_seek_t *s = reinterpret_cast<ks_stream_seek_t *>(arg);
            if (s->whence < 0 || s->whence > 2) {
                *errcode = KS_STREAM_EINVAL;
                return KS_STREAM_ERROR;
            }
            int64_t base = s->whence == 1 ? int64_t(f_tell(&self->fp)) : s->whence == 2 ? int64_t(f_size(&self->fp)) : 0;
            int64_t target = base + s->offset;
            if (target < 0 || target > int64_t(0x7FFFFFFF)) {
                *errcode = KS_STREAM_EINVAL;
                return KS_STREAM_ERROR;
            }
            FSIZE_t old_pos = f_tell(&self->fp), old_size = f_size(&self->fp);
            res = sync_python_device(self, f_lseek(&self->fp, FSIZE_t(target)));
            if (res != FR_OK) {
                break;
            }
            if ((self->fp.flag & FA_WRITE) && f_tell(&self->fp) < FSIZE_t(target)) {
                // The volume is full: the file keeps its size and position.
                if (f_lseek(&self->fp, old_size) == FR_OK && f_truncate(&self->fp) == FR_OK) {
                    (void)f_lseek(&self->fp, old_pos);
                }
                *errcode = E_NOSPC;
                return KS_STREAM_ERROR;
            }
            s->offset = int32_t(f_tell(&self->fp));
            return 0;
        }
        case KS_STREAM_FLUSH:
            res = f_sync(&self->fp);
            break;
        case KS_STREAM_CLOSE:
            // Closing twice does nothing.
            if (self->fp.fs == nullptr) {
                return 0;
            }
            res = f_close(&self->fp);
            self->fp.fs = nullptr;
            if (self->fp.cltbl) {
                m_free(self->fp.cltbl);
                self->fp.cltbl = nullptr;
            }
            break;
        case KS_STREAM_GET_BUFFER_SIZE:
            return 512;
        default:
            *errcode = KS_STREAM_EINVAL;
            return KS_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = fresult_to_errno(res);
        return KS_STREAM_ERROR;
    }
    return 0;
}

const ks_stream_p_t fileio_stream_p = {0, file_read, file_write, file_ioctl, 0, 0, 0, 0};
const ks_stream_p_t textio_stream_p = {0, file_read, file_write, file_ioctl, 1, 0, 0, 0};

// Fast seeking in a file opened for reading: a map of its cluster runs, when memory allows.
void set_up_link_map(fat_file_t *file) {
    constexpr size_t FIRST_SIZE = 16;
    DWORD *tbl = static_cast<DWORD *>(m_malloc_maybe_unscanned(FIRST_SIZE * sizeof(DWORD)));
    if (!tbl) {
        return;
    }
    tbl[0] = FIRST_SIZE;
    file->fp.cltbl = tbl;
    FRESULT res = f_lseek(&file->fp, CREATE_LINKMAP);
    if (res == FR_NOT_ENOUGH_CORE) {
        size_t needed = tbl[0];
        DWORD *bigger = static_cast<DWORD *>(m_realloc_maybe(tbl, needed * sizeof(DWORD), true));
        if (bigger) {
            tbl = bigger;
            tbl[0] = DWORD(needed);
            file->fp.cltbl = tbl;
            res = f_lseek(&file->fp, CREATE_LINKMAP);
        }
    }
    if (res != FR_OK) {
        file->fp.cltbl = nullptr;
        m_free(tbl);
    }
}

}  // namespace

// What every file type shows: the text form and the methods, all of them the generic stream
// methods over the type's stream record.
void ks_vfs_file_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t) {
    ks_printf(print, "<io.%q %p>", unsigned(ks_obj_get_type_qstr(self_in)), KS_OBJ_TO_PTR<void>(self_in));
}

// The finaliser entry is the same method as close, so a file closed by hand is closed again on
// collection; file_ioctl accepts that.
static const ks_rom_map_elem_t file_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_seek), KS_ROM_PTR(&ks_stream_seek_obj)},
    {KS_ROM_QSTR(KS_QSTR_tell), KS_ROM_PTR(&ks_stream_tell_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
KS_DEFINE_CONST_DICT(ks_vfs_file_locals_dict, file_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_vfs_fat_fileio, KS_QSTR_FileIO, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::print(ks_vfs_file_print), ks_slot::iternext(ks_stream_unbuffered_iter),
                         ks_slot::protocol(&fileio_stream_p), ks_slot::locals_dict(&ks_vfs_file_locals_dict));

KS_DEFINE_CONST_OBJ_TYPE(ks_type_vfs_fat_textio, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::print(ks_vfs_file_print), ks_slot::iternext(ks_stream_unbuffered_iter),
                         ks_slot::protocol(&textio_stream_p), ks_slot::locals_dict(&ks_vfs_file_locals_dict));

ks_obj_t ks_vfs_fat_file_open(fs_user_mount_t *vfs, ks_obj_t path_in, ks_obj_t mode_in, ks_obj_t name) {
    // Exactly one of r, w, x, a; at most one "+"; at most one of b and t; nothing else.
    size_t mode_len;
    const char *mode = reinterpret_cast<const char *>(ks_obj_str_get_data(mode_in, &mode_len));
    BYTE flags = 0;
    int kinds = 0, pluses = 0, bt = 0;
    const ks_obj_type_t *type = &ks_type_vfs_fat_textio;
    bool valid = true;
    for (size_t i = 0; i < mode_len && valid; i++) {
        switch (mode[i]) {
            case 'r': flags |= FA_READ; kinds++; break;
            case 'w': flags |= FA_WRITE | FA_CREATE_ALWAYS; kinds++; break;
            case 'x': flags |= FA_WRITE | FA_CREATE_NEW; kinds++; break;
            case 'a': flags |= FA_WRITE | FA_OPEN_APPEND; kinds++; break;
            case '+': flags |= FA_READ | FA_WRITE; pluses++; break;
            case 'b': type = &ks_type_vfs_fat_fileio; bt++; break;
            case 't': type = &ks_type_vfs_fat_textio; bt++; break;
            default: valid = false; break;
        }
    }
    if (!valid || kinds != 1 || pluses > 1 || bt > 1) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_mode));
    }
    if (flags & FA_WRITE) {
        ks_vfs_fat_check_writable(vfs);
    }
    fat_file_t *file = static_cast<fat_file_t *>(ks_obj_malloc_with_finaliser_helper(sizeof(fat_file_t), type));
    const char *path = ks_vfs_fat_path(path_in);
    FRESULT res = f_open(&vfs->fatfs, &file->fp, path, flags);
    if (res == FR_LOCKED || res == FR_TOO_MANY_OPEN_FILES) {
        gc_collect();  // files the program dropped are closed: perhaps this one, or room made
        res = f_open(&vfs->fatfs, &file->fp, path, flags);
    }
    if (res != FR_OK) {
        file->fp.fs = nullptr;
        file->base.type = nullptr;  // no finaliser for a file that never opened
        ks_raise_OSError_errno_str(fresult_to_errno(res), name);
    }
    if (!(flags & FA_WRITE)) {
        set_up_link_map(file);
    } else {
        (void)sync_python_device(file, FR_OK);  // a new or emptied file's entry (a failure: at the close)
    }
    return KS_OBJ_FROM_PTR(file);
}
