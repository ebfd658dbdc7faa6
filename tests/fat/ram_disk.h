// An in-memory disk for the FAT layer's tests: the image bytes, a status the test sets
// (STA_PROTECT, STA_NOINIT), counters of block reads and writes, a failure switch for the Nth
// write or every read, and a record of any request outside the image.
#pragma once

#include "lib/fat/fat.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RamDisk {
    std::vector<uint8_t> image;
    WORD sector_size = 512;
    DSTATUS status = 0;
    DWORD block_size = 1;      // GET_BLOCK_SIZE answer
    long writes_until_failure = -1;  // >= 0: that many more writes succeed, then all fail
    bool reads_fail = false;
    bool out_of_range = false;       // set by any request beyond the image
    uint32_t read_calls = 0, write_calls = 0, sectors_read = 0, sectors_written = 0;
    // A large disk of 512-byte sectors kept sparsely (all-zero sectors are not stored).
    LBA_t sparse_sectors = 0;
    std::map<LBA_t, std::array<uint8_t, 512>> sparse;

    RamDisk() = default;
    explicit RamDisk(size_t sectors, WORD ss = 512) : image(sectors * ss, 0), sector_size(ss) {}
    static RamDisk sparse_disk(LBA_t sectors) { RamDisk d; d.sparse_sectors = sectors; return d; }
    LBA_t sectors() const {
        return sparse_sectors ? sparse_sectors : LBA_t(image.size() / sector_size);
    }
    void reset_counts() { read_calls = write_calls = sectors_read = sectors_written = 0; }
    // Writes MBR entry `index` (0-3) and the boot-record signature into sector 0.
    void set_partition(unsigned index, LBA_t start, LBA_t count, BYTE type);
    bool load(const std::string& path);
    bool save(const std::string& path) const;
};

// A FAT volume record over its own RAM disk.
struct Volume {
    RamDisk disk;
    FATFS fs{};
    explicit Volume(size_t sectors = 0, BYTE part = 0) : disk(sectors) { attach(part); }
    void attach(BYTE part) { fs = FATFS{}; fs.drv = &disk; fs.part = part; }
};

// The clock the tests give the layer; the default is 2021-06-15 12:34:56.
extern DWORD test_fattime;
constexpr DWORD fat_time(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    return DWORD((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2);
}
