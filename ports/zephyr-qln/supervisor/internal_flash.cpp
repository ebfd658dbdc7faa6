// The filesystem's flash partition (RTOS flash area 3) as 512-byte blocks, with a RAM copy of
// the one erase page being modified.
//
// Flash is erased a page at a time, so changing one block means erasing its page and writing
// every block of it back. Writes land in the cache of the current page; the page is written
// back (erased once) when another page needs the cache or at a flush. A block whose place in
// flash is still erased is written straight through, skipping the cache. When the cache cannot
// be allocated, the partition's last page (the scratch page, never part of the filesystem)
// stands in for it: the blocks go there, and the flush first copies the rest of the page there
// too, so the page's whole new content is in flash before the page is erased.
//
// Row flags, one byte per block of the current page: bit 0 the cache (or scratch page) holds
// the block, bit 1 the block was written and not yet flushed, bit 2 the block is erased in
// flash and need not be written back.
//
// A page written back from the RAM cache goes through the page journal (flash_journal.cpp), so
// that a power loss while the page is erased and written leaves its old or its new content.
#include "supervisor/flash.h"

#include <string.h>

#include "flash_journal.h"
#include "rtos.h"
#include "supervisor/port.h"

namespace {

constexpr uint8_t ROW_CACHED = 1, ROW_WRITTEN = 2, ROW_ERASED = 4;
constexpr uint32_t BLOCK = FILESYSTEM_BLOCK_SIZE;
constexpr uint32_t CHUNK = 64;  // bytes moved at a time when no RAM cache exists

bool flash_inited;
const flash_area *drive_area;
uint32_t page_size, blocks_per_page, page_mask, scratch_page_address, block_count;
uint8_t erase_value;

int32_t current_page_address = -1;
uint8_t **flash_cache_table;  // blocks-per-page buffers of 512 bytes, or null
uint8_t *row_flags;
k_mutex mutex;
flash_journal_t journal;
bool journal_uncleared;  // the scratch page may still hold a record of a page written since

struct Lock {
    Lock() { k_mutex_lock(&mutex, K_FOREVER); }
    ~Lock() { k_mutex_unlock(&mutex); }
};

bool flash_read(uint32_t address, void *dst, size_t len) {
    int rc = flash_area_read(drive_area, address, dst, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", unsigned(address), int(len));
    }
    return rc == 0;
}

bool flash_write(uint32_t address, const void *src, size_t len) {
    int rc = flash_area_write(drive_area, address, src, len);
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", unsigned(address), int(len));
    }
    return rc == 0;
}

bool flash_erase(uint32_t address) {
    int rc = flash_area_erase(drive_area, address, page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", int(address), rc);
    }
    return rc == 0;
}

bool block_erased(uint32_t address) {
    uint8_t buf[CHUNK];
    if (!flash_read(address, buf, 4)) {
        return false;
    }
    for (size_t i = 0; i < 4; i++) {
        if (buf[i] != erase_value) {
            return false;
        }
    }
    for (uint32_t off = 0; off < BLOCK; off += CHUNK) {
        if (!flash_read(address + off, buf, CHUNK)) {
            return false;
        }
        for (size_t i = 0; i < CHUNK; i++) {
            if (buf[i] != erase_value) {
                return false;
            }
        }
    }
    return true;
}

bool buffer_erased(const uint8_t *buf) {
    for (uint32_t i = 0; i < BLOCK; i++) {
        if (buf[i] != erase_value) {
            return false;
        }
    }
    return true;
}

// Copies one block from flash to flash through a small buffer (no RAM cache to use).
bool copy_block(uint32_t from, uint32_t to) {
    uint8_t buf[CHUNK];
    for (uint32_t off = 0; off < BLOCK; off += CHUNK) {
        if (!flash_read(from + off, buf, CHUNK) || !flash_write(to + off, buf, CHUNK)) {
            return false;
        }
    }
    return true;
}

void free_cache(void) {
    if (flash_cache_table) {
        for (uint32_t i = 0; i < blocks_per_page; i++) {
            port_free(flash_cache_table[i]);
        }
        port_free(flash_cache_table);
        flash_cache_table = nullptr;
    }
}

void clear_row_flags(void) { memset(row_flags, 0, blocks_per_page); }

// The RAM cache for a new current page, or none (the scratch page then serves).
void allocate_cache(void) {
    flash_cache_table = static_cast<uint8_t **>(port_malloc(blocks_per_page * sizeof(uint8_t *), false));
    if (!flash_cache_table) {
        printk("Unable to allocate ram cache table\n");
        return;
    }
    memset(flash_cache_table, 0, blocks_per_page * sizeof(uint8_t *));
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        flash_cache_table[i] = static_cast<uint8_t *>(port_malloc(BLOCK, false));
        if (!flash_cache_table[i]) {
            printk("Unable to allocate ram cache pages\n");
            free_cache();
            return;
        }
    }
}

// A record left from an earlier write-back must go before flash changes again: replayed after
// a power loss, it would undo what was written to its page since.
bool journal_cleared(void) {
    if (journal_uncleared && !flash_journal_clear(&journal)) {
        return false;
    }
    journal_uncleared = false;
    return true;
}

bool any_written(void) {
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (row_flags[i] & ROW_WRITTEN) {
            return true;
        }
    }
    return false;
}

// Writes the current page back from the RAM cache; unless `keep`, frees the cache after. A
// failed read, erase or write leaves the page current with its written flags and the cache in
// place, so its data stays readable and the next flush tries again; false then.
bool flush_keep_cache(bool keep) {
    Lock lock;
    if (current_page_address >= 0 && any_written()) {
        uint32_t page = uint32_t(current_page_address);
        for (uint32_t i = 0; i < blocks_per_page; i++) {
            if (!(row_flags[i] & ROW_CACHED)) {
                if (!flash_read(page + i * BLOCK, flash_cache_table[i], BLOCK)) {
                    return false;  // nothing erased yet: the page is as it was
                }
                row_flags[i] |= ROW_CACHED;
                if (buffer_erased(flash_cache_table[i])) {
                    row_flags[i] |= ROW_ERASED;
                }
            }
        }
        if (!journal_cleared()) {
            return false;
        }
        bool staged;
        if (!flash_journal_stage(&journal, page, flash_cache_table, &staged) || !flash_erase(page)) {
            return false;
        }
        for (uint32_t i = 0; i < blocks_per_page; i++) {
            if (!(row_flags[i] & ROW_ERASED) && !flash_write(page + i * BLOCK, flash_cache_table[i], BLOCK)) {
                return false;
            }
        }
        for (uint32_t i = 0; i < blocks_per_page; i++) {
            row_flags[i] &= uint8_t(~ROW_WRITTEN);
        }
        if (staged && !flash_journal_clear(&journal)) {
            journal_uncleared = true;  // the page is written; its record goes before the next
            return false;
        }
    }
    if (!keep) {
        free_cache();
        current_page_address = -1;
        clear_row_flags();
    }
    return true;
}

// Writes the current page back from the scratch page. Here the cached flag means the scratch
// page holds the block: the written blocks, then the rest of the page copied there, so the
// page's whole new content is in flash before the page is erased. A failure leaves the page
// current, its data readable from the scratch page and the page itself, and the next flush
// goes on from what is already in the scratch page; false then. Afterwards no page is
// current, so the next write erases the scratch page again.
bool flush_scratch(void) {
    Lock lock;
    if (current_page_address < 0) {
        return true;
    }
    uint32_t page = uint32_t(current_page_address);
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!(row_flags[i] & ROW_CACHED)) {
            if (!copy_block(page + i * BLOCK, scratch_page_address + i * BLOCK)) {
                return false;
            }
            row_flags[i] |= ROW_CACHED;
        }
    }
    if (!flash_erase(page)) {
        return false;
    }
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!copy_block(scratch_page_address + i * BLOCK, page + i * BLOCK)) {
            return false;  // the scratch page still holds it all: the next flush erases again
        }
    }
    current_page_address = -1;
    clear_row_flags();
    return true;
}

bool flush_current(bool keep) { return flash_cache_table ? flush_keep_cache(keep) : flush_scratch(); }

}  // namespace

void supervisor_flash_init(void) {
    if (flash_inited) {
        return;
    }
    flash_inited = true;
    k_mutex_init(&mutex);
    int rc = flash_area_open(3, &drive_area);
    if (rc != 0) {
        printk("Unable to open QUILLON flash area: %d\n", rc);
        printk("no flash found for filesystem\n");
        drive_area = nullptr;
        return;
    }
    flash_pages_info info;
    page_size = BLOCK;
    if (flash_get_page_info_by_offs(drive_area->fa_dev, drive_area->fa_off, &info) == 0 && info.size > BLOCK) {
        page_size = uint32_t(info.size);
    }
    blocks_per_page = page_size / BLOCK;
    page_mask = ~(page_size - 1);
    scratch_page_address = (uint32_t(drive_area->fa_size) - BLOCK) & page_mask;
    erase_value = uint8_t(flash_area_erased_val(drive_area));
    row_flags = static_cast<uint8_t *>(port_malloc(blocks_per_page, false));
    if (!row_flags) {
        printk("Unable to allocate row flags (%d bytes)\n", int(blocks_per_page));
        drive_area = nullptr;
        return;
    }
    clear_row_flags();
    block_count = scratch_page_address / BLOCK;
    journal = {drive_area, page_size, BLOCK, scratch_page_address, scratch_page_address / page_size};
    flash_journal_recover(&journal);
}

uint32_t supervisor_flash_get_block_size(void) { return BLOCK; }

uint32_t supervisor_flash_get_block_count(void) { return drive_area ? block_count : 0; }

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    Lock lock;
    for (uint32_t i = 0; i < num_blocks; i++, dest += BLOCK) {
        uint32_t b = block + i;
        bool ok = drive_area && b < block_count;
        if (ok) {
            uint32_t address = b * BLOCK;
            uint32_t page = address & page_mask;
            uint32_t row = (address - page) / BLOCK;
            if (int32_t(page) == current_page_address && (row_flags[row] & ROW_CACHED)) {
                if (flash_cache_table) {
                    memcpy(dest, flash_cache_table[row], BLOCK);
                } else {
                    ok = flash_read(scratch_page_address + row * BLOCK, dest, BLOCK);
                }
            } else {
                ok = flash_read(address, dest, BLOCK);
            }
        }
        if (!ok) {
            printk("error reading block %04d\n", int(b));
            return 1;
        }
    }
    return 0;
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    Lock lock;
    for (uint32_t i = 0; i < num_blocks; i++, src += BLOCK) {
        uint32_t b = block + i;
        if (!drive_area || b >= block_count) {
            printk("error writing block %04d\n", int(b));
            return 1;
        }
        uint32_t address = b * BLOCK;
        uint32_t page = address & page_mask;
        uint32_t row = (address - page) / BLOCK;
        // The scratch page's place for a block takes one write: a block written again goes
        // back to its page first, and the page starts afresh.
        if (int32_t(page) == current_page_address && !flash_cache_table && (row_flags[row] & ROW_CACHED) &&
            !flush_scratch()) {
            return 1;
        }
        if (int32_t(page) != current_page_address) {
            if (block_erased(address)) {
                if (!journal_cleared() || !flash_write(address, src, BLOCK)) {
                    return 1;
                }
                continue;
            }
            // The page held so far goes back to flash. (Only the page: the flush timer keeps
            // running for the page that becomes current now.) If it cannot, it stays current
            // and this write fails.
            if (current_page_address >= 0 && !flush_current(true)) {
                return 1;
            }
            if (!flash_cache_table) {
                allocate_cache();
                if (!flash_cache_table) {
                    if (!flash_erase(scratch_page_address)) {
                        return 1;
                    }
                    journal_uncleared = false;  // the erase took any record with it
                }
            }
            current_page_address = int32_t(page);
            clear_row_flags();
        }
        row_flags[row] = ROW_CACHED | ROW_WRITTEN;
        if (flash_cache_table) {
            memcpy(flash_cache_table[row], src, BLOCK);
        } else if (!flash_write(scratch_page_address + row * BLOCK, src, BLOCK)) {
            return 1;
        }
    }
    return 0;
}

bool port_internal_flash_flush(void) { return !drive_area || flush_current(true); }

bool supervisor_flash_release_cache(void) { return !drive_area || flush_current(false); }
