// The non-volatile bytes over the RTOS flash map: area 2, written page by page (read the whole
// erase page, change the bytes, erase, write back).
#include "shared-bindings/nvm/ByteArray.h"

#include "py/gc.h"
#include "rtos.h"

#include <string.h>

// Both statics are set together in ensure_nvm_open, so a non-null nvm_area also means that
// nvm_erase_size is valid and not 0.
static const flash_area *nvm_area;
static size_t nvm_erase_size;

// Opens the area on first use. nvm_area is assigned last, so a failed attempt leaves it null and
// the next call tries again. The page size found at the start of the area is used for the whole of
// it.
static bool ensure_nvm_open(void) {
    if (nvm_area) return true;
    const flash_area *fa;
    if (flash_area_open(2, &fa) != 0) return false;
    flash_pages_info info;
    if (flash_get_page_info_by_offs(fa->fa_dev, fa->fa_off, &info) != 0 || info.size == 0) return false;
    nvm_erase_size = info.size;
    nvm_area = fa;
    return true;
}

uint32_t common_hal_nvm_bytearray_get_length(const ks_obj_base_t *) {
    return ensure_nvm_open() ? uint32_t(nvm_area->fa_size) : 0;
}

// A failed open or read fills dest with 0xFF, because there is no return value to carry the error.
void common_hal_nvm_bytearray_get_bytes(const ks_obj_base_t *, uint32_t start, uint32_t len, uint8_t *dest) {
    if (!ensure_nvm_open() || flash_area_read(nvm_area, start, dest, len) != 0) memset(dest, 0xFF, len);
}

bool common_hal_nvm_bytearray_set_bytes(const ks_obj_base_t *, uint32_t start, const uint8_t *src, uint32_t len) {
    if (!ensure_nvm_open()) return false;
    uint8_t *page = static_cast<uint8_t *>(gc_alloc(nvm_erase_size, 0));
    if (!page) return false;
    bool ok = true;
    while (ok && len > 0) {
        // With 4096-byte pages, start 4090 and len 10 take two passes: offset 4090 with chunk 6,
        // then start 4096, offset 0 and chunk 4.
        uint32_t offset = start % nvm_erase_size, page_start = start - offset;
        uint32_t chunk = len < nvm_erase_size - offset ? len : uint32_t(nvm_erase_size - offset);
        ok = flash_area_read(nvm_area, page_start, page, nvm_erase_size) == 0;
        if (ok) {
            memcpy(page + offset, src, chunk);
            ok = flash_area_erase(nvm_area, page_start, nvm_erase_size) == 0 &&
                 flash_area_write(nvm_area, page_start, page, nvm_erase_size) == 0;
        }
        start += chunk;
        src += chunk;
        len -= chunk;
    }
    gc_free(page);
    return ok;
}
