// The internal flash as the disk that the FAT layer and the USB host see: block 0 is a master
// boot record made up on every read, with one FAT partition covering the flash blocks, and
// block n is the partition's block n - 1. The first write after a flush asks for the 1 ms
// tick, which flushes the cache about a second later (filesystem.cpp).
#include "supervisor/flash.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "supervisor/shared/tick.h"

extern volatile bool filesystem_dirty;

static void put_le32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void flash_make_mbr(uint8_t *block, uint32_t block_count) {
    memset(block, 0, FILESYSTEM_BLOCK_SIZE);
    uint8_t *entry = block + 446;
    uint8_t chs = block_count == 0 ? 0x00 : 0xFF;
    entry[0] = 0x00;  // not bootable
    entry[1] = entry[2] = entry[3] = chs;
    entry[4] = 0x06;  // FAT16 or FAT12 beyond 32 MB, as desktop systems expect to see it
    entry[5] = entry[6] = entry[7] = chs;
    put_le32(entry + 8, 1);
    put_le32(entry + 12, block_count);
    block[510] = 0x55;
    block[511] = 0xAA;
}

uint32_t flash_read_blocks(void *, uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    if (num_blocks == 0) {
        return 0;
    }
    if (block_num == 0) {
        flash_make_mbr(dest, supervisor_flash_get_block_count());
        dest += FILESYSTEM_BLOCK_SIZE;
        num_blocks--;
        if (num_blocks == 0) {
            return 0;
        }
        block_num = 1;
    }
    return supervisor_flash_read_blocks(dest, block_num - 1, num_blocks);
}

uint32_t flash_write_blocks(void *, const uint8_t *src, uint32_t block_num, uint32_t num_blocks) {
    if (block_num == 0) {
        // The boot record is made up: writing it alone changes nothing.
        return num_blocks > 1 ? 1 : 0;
    }
    if (!filesystem_dirty) {
        supervisor_enable_tick();
        filesystem_dirty = true;
    }
    return supervisor_flash_write_blocks(src, block_num - 1, num_blocks);
}

bool supervisor_flash_flush(void) {
    if (!port_internal_flash_flush()) {
        return false;
    }
    if (filesystem_dirty) {
        supervisor_disable_tick();
    }
    filesystem_dirty = false;
    return true;
}

bool flash_ioctl(void *, uint32_t cmd, uint32_t, uint32_t *out) {
    switch (cmd) {
        case BLOCKDEV_IOCTL_INIT:
            supervisor_flash_init();
            *out = 0;
            return true;
        case BLOCKDEV_IOCTL_DEINIT:
        case BLOCKDEV_IOCTL_SYNC:
            *out = supervisor_flash_flush() ? 0 : 1;  // non-zero: the sync failed
            return true;
        case BLOCKDEV_IOCTL_BLOCK_COUNT:
            *out = supervisor_flash_get_block_count() + 1;  // the boot record too
            return true;
        case BLOCKDEV_IOCTL_BLOCK_SIZE:
            *out = supervisor_flash_get_block_size();
            return true;
        default:
            return false;
    }
}

void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &ks_fat_vfs_type;
    vfs->blockdev.flags |= BLOCKDEV_FLAG_NATIVE | BLOCKDEV_FLAG_HAS_IOCTL;
    vfs->blockdev.block_size = FILESYSTEM_BLOCK_SIZE;
    vfs->blockdev.native_self = nullptr;
    vfs->blockdev.native_read = flash_read_blocks;
    vfs->blockdev.native_write = flash_write_blocks;
    vfs->blockdev.native_ioctl = flash_ioctl;
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 1;
}
