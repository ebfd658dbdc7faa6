// The flash map: the board's partitions of the external flash chip, with range and alignment
// checks in front of the board's chip driver (rp2040/board.cpp, mps2/board.cpp).
#include "rtos/bare/bare.h"

using namespace bare;

namespace {

const device flash_device = {"flash", nullptr, nullptr};

// 2 holds the non-volatile bytes, 3 the filesystem, to the chip's end.
const flash_area areas[] = {
    {2, 0x180000, 4096, &flash_device},
    {3, 0x181000, flash_chip_size - 0x181000, &flash_device},
};

bool in_area(const flash_area *fa, uint32_t off, size_t len) {
    return fa && off <= fa->fa_size && len <= fa->fa_size - off;
}

}  // namespace

int flash_area_open(uint8_t id, const flash_area **fa) {
    for (const flash_area &a : areas) {
        if (a.fa_id == id) {
            *fa = &a;
            return 0;
        }
    }
    return -RTOS_ENOENT;
}

void flash_area_close(const flash_area *) {}

int flash_area_read(const flash_area *fa, uint32_t off, void *dst, size_t len) {
    if (!in_area(fa, off, len)) return -RTOS_EINVAL;
    return board_flash_read(fa->fa_off + off, dst, len);
}

int flash_area_write(const flash_area *fa, uint32_t off, const void *src, size_t len) {
    if (!in_area(fa, off, len)) return -RTOS_EINVAL;
    return board_flash_write(fa->fa_off + off, src, len);
}

int flash_area_erase(const flash_area *fa, uint32_t off, size_t len) {
    if (!in_area(fa, off, len) || (fa->fa_off + off) % flash_page_size != 0 || len % flash_page_size != 0) {
        return -RTOS_EINVAL;
    }
    return board_flash_erase(fa->fa_off + off, len);
}

uint32_t flash_area_erased_val(const flash_area *) { return 0xFF; }

int flash_get_page_info_by_offs(const device *dev, uint32_t offset, flash_pages_info *info) {
    if (dev != &flash_device || offset >= flash_chip_size) return -RTOS_EINVAL;
    info->index = offset / flash_page_size;
    info->start_offset = info->index * flash_page_size;
    info->size = flash_page_size;
    return 0;
}
