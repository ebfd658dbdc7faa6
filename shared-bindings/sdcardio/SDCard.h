// sdcardio.SDCard: an SD card in SPI mode on a busio.SPI bus, a block device of 512-byte blocks
// that the virtual filesystem mounts.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"

struct sdcardio_sdcard_obj_t {
    ks_obj_base_t base;
    busio_spi_obj_t *bus;  // null once deinitialised
    ks_obj_t cs;           // the chip select, a DigitalInOut
    uint32_t cdv;          // 512: byte-addressed card; 1: block-addressed
    uint32_t baudrate;     // the clock for data transfers (250 kHz while starting)
    uint32_t sectors;
    uint32_t next_block;   // the block an open multi-block write expects next
    bool in_cmd25;
    bool persistent_mount;
    bool own_cs;
};

extern const ks_obj_type_t sdcardio_sdcard_type;

// Starts the card; raises OSError with the reason when it does not answer as an SD card.
void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ks_obj_t cs_pin,
                                          uint32_t baudrate);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
// 0, or a negative error: -5 the card failed, -22 blocks past its end, -116 no bus or busy.
[[nodiscard]] int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block,
                                                        uint8_t *buf, uint32_t nblocks);
[[nodiscard]] int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block,
                                                         const uint8_t *buf, uint32_t nblocks);
[[nodiscard]] int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);

// The native block-device functions the virtual filesystem may install.
uint32_t sdcardio_sdcard_readblocks(void *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
uint32_t sdcardio_sdcard_writeblocks(void *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks);
bool sdcardio_sdcard_ioctl(void *self, uint32_t cmd, uint32_t arg, uint32_t *out);
