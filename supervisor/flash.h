// The internal flash as a block device: 512-byte blocks of the filesystem's flash partition,
// with a RAM cache of one erase page (the port's half, ports/zephyr-qln/supervisor/
// internal_flash.cpp), and the glue that presents it to the FAT layer with a made-up master
// boot record in block 0 (supervisor/shared/flash.cpp).
//
// Every read, write and flush runs under one recursive mutex: the USB disk calls in from
// another thread. Results are 0 for success and 1 for failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct fs_user_mount_t;

constexpr uint32_t FILESYSTEM_BLOCK_SIZE = 512;

// ---- the port: the partition and its page cache ------------------------------------------------
// Opens the partition once and derives its geometry; without it the block count is 0.
void supervisor_flash_init(void);
uint32_t supervisor_flash_get_block_size(void);
uint32_t supervisor_flash_get_block_count(void);
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Writes the current page back and keeps the cache. False when a flash operation failed: the
// page then stays current with its data (readable, written back at the next flush).
[[nodiscard]] bool port_internal_flash_flush(void);
// Writes the current page back and frees the cache (kept after a failure, as above).
bool supervisor_flash_release_cache(void);

// ---- the glue -----------------------------------------------------------------------------------
// The block device record of `vfs` as the internal flash: block 0 is the boot record, block
// n the partition's block n - 1.
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);
// port_internal_flash_flush, and the end of the flush timer's need for the tick. After a
// failure the drive stays dirty and the timer runs on, so the flush is tried again.
bool supervisor_flash_flush(void);
uint32_t flash_read_blocks(void *self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
uint32_t flash_write_blocks(void *self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks);
// Control requests of the block device (BLOCKDEV_IOCTL_*): true when handled, *out the answer.
bool flash_ioctl(void *self, uint32_t cmd, uint32_t arg, uint32_t *out);
// Fills `block` (512 bytes) with the boot record: one partition of `block_count` blocks from 1.
void flash_make_mbr(uint8_t *block, uint32_t block_count);
