// The flash chip of the host RTOS layer: the board's 2 MB of external flash, kept in a file
// (--flash FILE) or, for the tool commands and the tests, in memory.
//
// The chip behaves as NOR flash does: erasing a 4096-byte page sets its bytes to 0xFF and a
// write can only clear bits (the stored byte becomes old & new), so a layer that writes
// without erasing first sees corrupted data here as it would on the board. A fresh file or
// memory image reads as erased. The file is mapped shared, so what the firmware writes is
// in the file at once and survives the process, like the chip survives a reset.
//
// Tests reach the chip's insides through host.h: a fresh erased image, the erase count of a
// page, and a failure injected after a number of further operations.
//
// A power cut: with QUILLON_FLASH_CUT=K in the environment the board loses its power at the
// Kth change of the chip (program or erase) since it started: the process ends at once (exit
// status 75) without doing it, and the chip file keeps what was done before. When the board
// ends before that, the number of changes it made is written to standard error, so that a
// sweep knows how far to go.
#include "rtos.h"
#include "rtos/host/host.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t FLASH_SIZE = 2 * 1024 * 1024;
constexpr size_t PAGE_SIZE = 4096;
constexpr size_t PAGE_COUNT = FLASH_SIZE / PAGE_SIZE;

const device flash_device = {"flash", nullptr, nullptr};

// The board's partitions: 2 the non-volatile bytes, 3 the filesystem (to the chip's end).
const flash_area areas[] = {
    {2, 0x180000, 4096, &flash_device},
    {3, 0x181000, FLASH_SIZE - 0x181000, &flash_device},
};

uint8_t *chip;               // FLASH_SIZE bytes: the mapped file or memory
uint32_t erase_counts[PAGE_COUNT];
long fail_after = -1;        // operations until the injected failure; -1 none
int erases_to_pass;          // erases that succeed before the failing ones
int erases_to_fail;          // the erases that fail then

void erased_memory(void) {
    if (chip) {
        munmap(chip, FLASH_SIZE);
    }
    void *p = mmap(nullptr, FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    chip = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
    if (chip) {
        memset(chip, 0xFF, FLASH_SIZE);
    }
}

// Maps the file, making it the chip's size first; new bytes read as erased.
bool map_file(const char *path) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    if (size_t(st.st_size) < FLASH_SIZE) {
        static uint8_t erased[PAGE_SIZE];
        memset(erased, 0xFF, sizeof(erased));
        for (size_t off = size_t(st.st_size) & ~(PAGE_SIZE - 1); off < FLASH_SIZE; off += PAGE_SIZE) {
            if (pwrite(fd, erased, PAGE_SIZE, off_t(off)) != ssize_t(PAGE_SIZE)) {
                close(fd);
                return false;
            }
        }
    }
    void *p = mmap(nullptr, FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        return false;
    }
    chip = static_cast<uint8_t *>(p);
    return true;
}

uint8_t *the_chip(void) {
    if (!chip) {
        const char *path = host_opts.flash_path;
        if (path && !map_file(path)) {
            fprintf(stderr, "quillon: cannot use %s as the flash chip; the drive is in memory\n", path);
        }
        if (!chip) {
            erased_memory();
        }
    }
    return chip;
}

bool in_area(const flash_area *fa, uint32_t off, size_t len) {
    return fa && off <= fa->fa_size && len <= fa->fa_size - off;
}

constexpr int POWER_CUT_STATUS = 75;
long cut_at = -1;  // the change the power is cut at; 0 none, -1 not yet read
long changes;      // programs and erases so far

void report_changes(void) { fprintf(stderr, "quillon: %ld flash changes\n", changes); }

// Counts one change of the chip; the power fails before the Kth.
void count_change(void) {
    if (cut_at < 0) {
        const char *k = getenv("QUILLON_FLASH_CUT");
        cut_at = k ? atol(k) : 0;
        if (cut_at > 0) {
            atexit(report_changes);
        }
    }
    if (cut_at > 0 && ++changes >= cut_at) {
        _exit(POWER_CUT_STATUS);
    }
}

// Counts one operation towards the injected failure; true when this one fails.
bool injected_failure(void) {
    if (fail_after < 0) {
        return false;
    }
    if (fail_after == 0) {
        return true;
    }
    fail_after--;
    return false;
}

}  // namespace

// ---- the flash map ------------------------------------------------------------------------------

int flash_area_open(uint8_t id, const flash_area **fa) {
    for (const flash_area &a : areas) {
        if (a.fa_id == id) {
            if (!the_chip()) {
                return -RTOS_ENODEV;
            }
            *fa = &a;
            return 0;
        }
    }
    return -RTOS_ENOENT;
}

void flash_area_close(const flash_area *) {}

int flash_area_read(const flash_area *fa, uint32_t off, void *dst, size_t len) {
    if (!in_area(fa, off, len)) {
        return -RTOS_EINVAL;
    }
    if (injected_failure()) {
        return -RTOS_EIO;
    }
    memcpy(dst, the_chip() + fa->fa_off + off, len);
    return 0;
}

int flash_area_write(const flash_area *fa, uint32_t off, const void *src, size_t len) {
    if (!in_area(fa, off, len)) {
        return -RTOS_EINVAL;
    }
    if (injected_failure()) {
        return -RTOS_EIO;
    }
    count_change();
    uint8_t *dst = the_chip() + fa->fa_off + off;
    const uint8_t *s = static_cast<const uint8_t *>(src);
    for (size_t i = 0; i < len; i++) {
        dst[i] &= s[i];
    }
    return 0;
}

int flash_area_erase(const flash_area *fa, uint32_t off, size_t len) {
    if (!in_area(fa, off, len) || (fa->fa_off + off) % PAGE_SIZE != 0 || len % PAGE_SIZE != 0) {
        return -RTOS_EINVAL;
    }
    bool erase_fails = erases_to_fail > 0 && (erases_to_pass > 0 ? (erases_to_pass--, false) : (erases_to_fail--, true));
    if (injected_failure() || erase_fails) {
        return -RTOS_EIO;
    }
    count_change();
    size_t start = fa->fa_off + off;
    memset(the_chip() + start, 0xFF, len);
    for (size_t page = start / PAGE_SIZE; page < (start + len) / PAGE_SIZE; page++) {
        erase_counts[page]++;
    }
    return 0;
}

uint32_t flash_area_erased_val(const flash_area *) { return 0xFF; }

int flash_get_page_info_by_offs(const device *dev, uint32_t offset, flash_pages_info *info) {
    if (dev != &flash_device || offset >= FLASH_SIZE) {
        return -RTOS_EINVAL;
    }
    info->index = offset / PAGE_SIZE;
    info->start_offset = info->index * PAGE_SIZE;
    info->size = PAGE_SIZE;
    return 0;
}

// ---- for the tests ----------------------------------------------------------------------------------

void host_flash_reset(void) {
    erased_memory();
    memset(erase_counts, 0, sizeof(erase_counts));
    fail_after = -1;
    erases_to_pass = erases_to_fail = 0;
}

uint8_t *host_flash_chip(void) { return the_chip(); }

uint32_t host_flash_erase_count(uint32_t chip_offset) {
    return chip_offset < FLASH_SIZE ? erase_counts[chip_offset / PAGE_SIZE] : 0;
}

void host_flash_fail_after(long operations) { fail_after = operations; }

void host_flash_fail_erases(int count, int after) {
    erases_to_pass = after;
    erases_to_fail = count;
}
