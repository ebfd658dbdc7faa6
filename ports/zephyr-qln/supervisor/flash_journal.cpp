// The page journal (see flash_journal.h). The scratch page holds, from its start, the page's
// image without its longest run of one byte value, and in its last 16 bytes the record: the
// page, the run (offset, length, byte) and a CRC-32 of the image and the record. A record is
// valid only when its CRC matches, so a staging cut short is never replayed; replaying a
// record whose page was already written only writes the same bytes again.
#include "flash_journal.h"

#include <string.h>

namespace {

constexpr uint32_t MAGIC = 0x4C4E4A51;  // "QJNL"

struct record_t {
    uint32_t magic;
    uint16_t page;        // index of the page in the area
    uint16_t run_offset;  // where the run left out of the stored image starts
    uint16_t run_length;
    uint8_t run_byte;
    uint8_t unused;
    uint32_t crc;         // of the image, then of the record up to this field
};
static_assert(sizeof(record_t) == 16, "the record is the last 16 bytes of the scratch page");

constexpr uint32_t CHUNK = 64;  // bytes moved at a time at start-up, when no cache exists

uint32_t crc32(uint32_t crc, const uint8_t *p, size_t n) {
    crc = ~crc;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; k++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

uint32_t record_crc(uint32_t image_crc, const record_t *r) {
    return crc32(image_crc, reinterpret_cast<const uint8_t *>(r), offsetof(record_t, crc));
}

uint32_t record_address(const flash_journal_t *j) { return j->scratch_address + j->page_size - sizeof(record_t); }

bool write(const flash_journal_t *j, uint32_t address, const void *src, size_t len) {
    int rc = len ? flash_area_write(j->area, address, src, len) : 0;
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", unsigned(address), int(len));
    }
    return rc == 0;
}

bool erase(const flash_journal_t *j, uint32_t address) {
    int rc = flash_area_erase(j->area, address, j->page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", int(address), rc);
    }
    return rc == 0;
}

// The image as one run of bytes over its blocks.
struct image_t {
    uint8_t *const *blocks;
    uint32_t block_size;
    uint8_t at(uint32_t i) const { return blocks[i / block_size][i % block_size]; }
};

void longest_run(const image_t &img, uint32_t size, record_t *r) {
    uint32_t best = 0, best_at = 0;
    for (uint32_t i = 0; i < size;) {
        uint32_t k = i + 1;
        while (k < size && img.at(k) == img.at(i)) {
            k++;
        }
        if (k - i > best) {
            best = k - i;
            best_at = i;
        }
        i = k;
    }
    r->run_offset = uint16_t(best_at);
    r->run_length = uint16_t(best);
    r->run_byte = size ? img.at(best_at) : 0;
}

// Bytes [from, to) of the image to `address`, a block's piece at a time.
bool write_span(const flash_journal_t *j, const image_t &img, uint32_t from, uint32_t to, uint32_t address) {
    while (from < to) {
        uint32_t in_block = from % img.block_size;
        uint32_t n = img.block_size - in_block < to - from ? img.block_size - in_block : to - from;
        if (!write(j, address, img.blocks[from / img.block_size] + in_block, n)) {
            return false;
        }
        from += n;
        address += n;
    }
    return true;
}

// Bytes [pos, pos + n) of the image that the record describes, from the scratch page.
bool read_image(const flash_journal_t *j, const record_t *r, uint32_t pos, uint8_t *buf, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        uint32_t at = pos + i;
        if (at >= r->run_offset && at < uint32_t(r->run_offset + r->run_length)) {
            buf[i++] = r->run_byte;
            continue;
        }
        uint32_t stored = at < r->run_offset ? at : at - r->run_length;
        uint32_t end = at < r->run_offset ? r->run_offset : j->page_size;  // where this piece stops
        uint32_t m = end - at < n - i ? end - at : n - i;
        if (flash_area_read(j->area, j->scratch_address + stored, buf + i, m) != 0) {
            return false;
        }
        i += m;
    }
    return true;
}

// Whether the scratch page is erased already (after the last record was cleared it is): then
// staging need not erase it, and the page wears half as fast.
bool scratch_erased(const flash_journal_t *j) {
    uint8_t buf[CHUNK];
    for (uint32_t pos = 0; pos < j->page_size; pos += CHUNK) {
        if (flash_area_read(j->area, j->scratch_address + pos, buf, CHUNK) != 0) {
            return false;
        }
        for (uint8_t b : buf) {
            if (b != uint8_t(flash_area_erased_val(j->area))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool flash_journal_stage(const flash_journal_t *j, uint32_t page_address, uint8_t *const *blocks, bool *staged) {
    *staged = false;
    image_t img = {blocks, j->block_size};
    record_t r = {MAGIC, uint16_t(page_address / j->page_size), 0, 0, 0, 0xFF, 0};
    longest_run(img, j->page_size, &r);
    if (r.run_length < sizeof(record_t)) {
        return true;  // no room for the record: written back unjournaled
    }
    uint32_t crc = 0;
    for (uint32_t b = 0; b < j->page_size / j->block_size; b++) {
        crc = crc32(crc, blocks[b], j->block_size);
    }
    r.crc = record_crc(crc, &r);
    uint32_t s = j->scratch_address, end = r.run_offset + r.run_length;
    if ((!scratch_erased(j) && !erase(j, s)) || !write_span(j, img, 0, r.run_offset, s) ||
        !write_span(j, img, end, j->page_size, s + r.run_offset) || !write(j, record_address(j), &r, sizeof(r))) {
        return false;
    }
    *staged = true;
    return true;
}

bool flash_journal_clear(const flash_journal_t *j) { return erase(j, j->scratch_address); }

void flash_journal_recover(const flash_journal_t *j) {
    record_t r;
    if (flash_area_read(j->area, record_address(j), &r, sizeof(r)) != 0 || r.magic != MAGIC ||
        r.page >= j->page_count || r.run_length < sizeof(record_t) || r.run_offset + r.run_length > j->page_size) {
        return;
    }
    uint8_t buf[CHUNK];
    uint32_t crc = 0;
    for (uint32_t pos = 0; pos < j->page_size; pos += CHUNK) {
        if (!read_image(j, &r, pos, buf, CHUNK)) {
            return;
        }
        crc = crc32(crc, buf, CHUNK);
    }
    if (record_crc(crc, &r) != r.crc) {
        return;  // staging was cut short: the page itself was never touched
    }
    uint32_t page = uint32_t(r.page) * j->page_size;
    if (!erase(j, page)) {
        return;
    }
    for (uint32_t pos = 0; pos < j->page_size; pos += CHUNK) {
        if (!read_image(j, &r, pos, buf, CHUNK) || !write(j, page + pos, buf, CHUNK)) {
            return;  // the record stays: the next start tries again
        }
    }
    printk("flash page %d restored after a power loss\n", int(r.page));
    (void)flash_journal_clear(j);
}
