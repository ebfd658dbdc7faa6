// Block devices under FAT volumes, and the disk callbacks through which the FAT layer reaches
// them. A device is native (the internal flash, SD cards: function pointers) or a Python
// object with readblocks(block_num, buf), optional writeblocks(block_num, buf), and either
// ioctl(op, arg) or the older sync() and count().
//
// A Python device's methods run inside the FAT layer's calls; an exception they raise is
// caught here and becomes a disk error, so it never unwinds through a half-done FAT update.
// The blocks are handed over as a memoryview of the FAT layer's own buffer: a view cannot be
// resized, its object gives the buffer only until the call returns (a view kept for later
// then sees no bytes), and for writeblocks only for reading, since the buffer may be the
// program's bytes or str.
#include "extmod/vfs_fat.h"

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/sdcardio/SDCard.h"
#include "supervisor/shared/filesystem.h"

static void load(ks_obj_t bdev, qstr name, ks_obj_t *dest) { ks_load_method_maybe(bdev, name, dest); }

void ks_vfs_blockdev_init(ks_vfs_blockdev_t *self, ks_obj_t bdev) {
    if (ks_obj_is_exact_type(bdev, &sdcardio_sdcard_type)) {
        // An SD card is reached natively: no Python call and no allocation per block.
        self->flags |= BLOCKDEV_FLAG_NATIVE | BLOCKDEV_FLAG_HAS_IOCTL;
        self->native_self = KS_OBJ_TO_PTR<void>(bdev);  // scanned: keeps the card alive
        self->native_read = sdcardio_sdcard_readblocks;
        self->native_write = sdcardio_sdcard_writeblocks;
        self->native_ioctl = sdcardio_sdcard_ioctl;
        return;
    }
    load(bdev, KS_QSTR_readblocks, self->readblocks);
    if (self->readblocks[0] == KS_OBJ_NULL) {
        ks_load_method(bdev, KS_QSTR_readblocks, self->readblocks);  // raises the AttributeError
    }
    load(bdev, KS_QSTR_writeblocks, self->writeblocks);
    load(bdev, KS_QSTR_ioctl, self->ioctl);
    if (self->ioctl[0] != KS_OBJ_NULL) {
        self->flags |= BLOCKDEV_FLAG_HAS_IOCTL;
    } else {
        load(bdev, KS_QSTR_sync, self->sync);
        ks_load_method(bdev, KS_QSTR_count, self->count);
    }
}

// Calls a Python method with up to two arguments; the result, or KS_OBJ_NULL after an exception.
static ks_obj_t call_protected(const ks_obj_t *method, size_t n_args, ks_obj_t a, ks_obj_t b) {
    ks_obj_t call[4] = {method[0], method[1], a, b};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t result = ks_call_method_n_kw(n_args, 0, call);
        nlr_pop();
        return result;
    }
    return KS_OBJ_NULL;
}

// The object behind the memoryview a device is handed.
struct block_buffer_t {
    ks_obj_base_t base;
    uint8_t *data;  // null once the call is over
    size_t len;
    bool writable;
};

static int block_buffer_get(ks_obj_t self_in, ks_buffer_info_t *info, unsigned flags) {
    block_buffer_t *self = KS_OBJ_TO_PTR<block_buffer_t>(self_in);
    if ((flags & KS_BUFFER_WRITE) && !self->writable) {
        return 1;
    }
    static uint8_t none;
    info->buf = self->data ? self->data : &none;
    info->len = self->data ? self->len : 0;
    info->typecode = 'B';
    return 0;
}

extern const ks_obj_type_t ks_vfs_block_buffer_type;
KS_DEFINE_CONST_OBJ_TYPE(ks_vfs_block_buffer_type, KS_QSTR_memoryview, KS_TYPE_FLAG_NONE,
                         ks_slot::buffer(block_buffer_get));

// A Python device's answer: None or an integer; 0 is success.
static int result_code(ks_obj_t result) {
    if (result == KS_OBJ_NULL) {
        return -1;
    }
    return result == ks_const_none ? 0 : ks_obj_is_small_int(result) ? int(KS_OBJ_SMALL_INT_VALUE(result)) : 0;
}

// method(block, view of the data) under a handler; the view's buffer is gone afterwards.
static int call_with_blocks(const ks_obj_t *method, uint32_t block, uint8_t *data, size_t len, bool writable) {
    block_buffer_t *volatile buffer = nullptr;
    volatile int result = -1;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        block_buffer_t *b = ks_obj_malloc<block_buffer_t>(&ks_vfs_block_buffer_type);
        b->data = data;
        b->len = len;
        b->writable = writable;
        buffer = b;
        ks_obj_t view = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_memoryview), KS_OBJ_FROM_PTR(b));
        ks_obj_t call[4] = {method[0], method[1], ks_obj_new_int_from_uint(block), view};
        result = result_code(ks_call_method_n_kw(2, 0, call));
        nlr_pop();
    }
    if (buffer) {
        buffer->data = nullptr;
        buffer->len = 0;
    }
    return result;
}

int ks_vfs_blockdev_read(ks_vfs_blockdev_t *self, uint32_t block, uint32_t n, uint8_t *buf) {
    if (self->flags & BLOCKDEV_FLAG_NATIVE) {
        return int(self->native_read(self->native_self, buf, block, n));
    }
    return call_with_blocks(self->readblocks, block, buf, size_t(n) * self->block_size, true);
}

int ks_vfs_blockdev_write(ks_vfs_blockdev_t *self, uint32_t block, uint32_t n, const uint8_t *buf) {
    if (self->flags & BLOCKDEV_FLAG_NATIVE) {
        return self->native_write ? int(self->native_write(self->native_self, buf, block, n)) : -1;
    }
    if (self->writeblocks[0] == KS_OBJ_NULL) {
        return -1;
    }
    return call_with_blocks(self->writeblocks, block, const_cast<uint8_t *>(buf), size_t(n) * self->block_size, false);
}

ks_obj_t ks_vfs_blockdev_ioctl(ks_vfs_blockdev_t *self, uint32_t cmd, uint32_t arg) {
    if (self->flags & BLOCKDEV_FLAG_NATIVE) {
        uint32_t out = 0;
        if (!self->native_ioctl || !self->native_ioctl(self->native_self, cmd, arg, &out)) {
            return KS_OBJ_NULL;
        }
        return ks_obj_new_int_from_uint(out);
    }
    if (self->flags & BLOCKDEV_FLAG_HAS_IOCTL) {
        return call_protected(self->ioctl, 2, KS_OBJ_NEW_SMALL_INT(cmd), KS_OBJ_NEW_SMALL_INT(arg));
    }
    // The older protocol: sync() and count().
    switch (cmd) {
        case BLOCKDEV_IOCTL_SYNC:
            return self->sync[0] != KS_OBJ_NULL ? call_protected(self->sync, 0, KS_OBJ_NULL, KS_OBJ_NULL) : ks_const_none;
        case BLOCKDEV_IOCTL_BLOCK_COUNT: return call_protected(self->count, 0, KS_OBJ_NULL, KS_OBJ_NULL);
        case BLOCKDEV_IOCTL_BLOCK_SIZE: return KS_OBJ_NULL;
        default: return ks_const_none;
    }
}

// An integer answer of the device, or `otherwise`.
static uint32_t answer(ks_obj_t result, uint32_t otherwise) {
    if (result == KS_OBJ_NULL || result == ks_const_none || !ks_obj_is_int(result)) {
        return otherwise;
    }
    return uint32_t(ks_obj_get_int_truncated(result));
}

// ---- the FAT layer's disk callbacks --------------------------------------------------------------------

static fs_user_mount_t *mount_of(void *drv) { return static_cast<fs_user_mount_t *>(drv); }

DRESULT disk_read(void *drv, BYTE *buf, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (!vfs) {
        return RES_PARERR;
    }
    return ks_vfs_blockdev_read(&vfs->blockdev, sector, count, buf) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buf, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (!vfs) {
        return RES_PARERR;
    }
    ks_vfs_blockdev_t *bd = &vfs->blockdev;
    if (!ks_vfs_blockdev_can_write(bd)) {
        return RES_WRPRT;
    }
    return ks_vfs_blockdev_write(bd, sector, count, buf) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buf) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (!vfs) {
        return RES_PARERR;
    }
    ks_vfs_blockdev_t *bd = &vfs->blockdev;
    switch (cmd) {
        case CTRL_SYNC:
            // A failed sync (a non-zero answer, or an exception) is a disk error: the data may
            // not have reached the medium.
            return result_code(ks_vfs_blockdev_ioctl(bd, BLOCKDEV_IOCTL_SYNC, 0)) == 0 ? RES_OK : RES_ERROR;
        case GET_SECTOR_COUNT: {
            ks_obj_t r = ks_vfs_blockdev_ioctl(bd, BLOCKDEV_IOCTL_BLOCK_COUNT, 0);
            *static_cast<LBA_t *>(buf) = answer(r, 0);
            return RES_OK;
        }
        case GET_SECTOR_SIZE: {
            uint32_t size = answer(ks_vfs_blockdev_ioctl(bd, BLOCKDEV_IOCTL_BLOCK_SIZE, 0), 512);
            *static_cast<WORD *>(buf) = WORD(size);
            bd->block_size = uint16_t(size);
            return RES_OK;
        }
        case GET_BLOCK_SIZE:
            *static_cast<DWORD *>(buf) = 1;
            return RES_OK;
        case IOCTL_INIT:
        case IOCTL_STATUS: {
            DSTATUS status = 0;
            if (cmd == IOCTL_INIT) {
                ks_obj_t r = ks_vfs_blockdev_ioctl(bd, BLOCKDEV_IOCTL_INIT, 0);
                if (r != KS_OBJ_NULL && r != ks_const_none && !(ks_obj_is_small_int(r) && KS_OBJ_SMALL_INT_VALUE(r) == 0)) {
                    status |= STA_NOINIT;
                }
            }
            if (!filesystem_is_writable_by_python(vfs)) {
                status |= STA_PROTECT;
            }
            *static_cast<DSTATUS *>(buf) = status;
            return RES_OK;
        }
        default:
            return RES_PARERR;
    }
}
