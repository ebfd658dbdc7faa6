// The disk callbacks of the FAT layer over RamDisk, for the test program.
#include "tests/fat/ram_disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Serves the FAT layer's disk calls from memory and lets a test steer and observe them. Each call
// finds its RamDisk through the drv pointer, counts itself, applies the failure switches, checks
// the range and only then copies data. Storage is either the flat image or, when sparse_sectors is
// set, a map of the sectors that are not all zero. Loading, saving and writing a partition entry
// work on the flat image only. The clock is a variable, so tests can choose the time stamps.
DWORD test_fattime = fat_time(2021, 6, 15, 12, 34, 56);

bool RamDisk::load(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    image.assign(size_t(n), 0);
    bool ok = fread(image.data(), 1, image.size(), f) == image.size();
    fclose(f);
    return ok;
}

bool RamDisk::save(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(image.data(), 1, image.size(), f) == image.size();
    // Closing flushes buffered bytes and can fail by itself, so it comes first in the test and
    // runs even after a short write.
    return fclose(f) == 0 && ok;
}

void RamDisk::set_partition(unsigned index, LBA_t start, LBA_t count, BYTE type) {
    // The table starts at byte 446 with 16 bytes per entry, so index 1 lies at 462. The image must
    // already hold sector 0.
    uint8_t* e = image.data() + 446 + index * 16;
    memset(e, 0, 16);
    e[1] = e[2] = e[3] = e[5] = e[6] = e[7] = 0xFF;  // addresses by LBA only
    e[4] = type;
    for (int i = 0; i < 4; i++) {
        e[8 + i] = uint8_t(start >> (8 * i));
        e[12 + i] = uint8_t(count >> (8 * i));
    }
    image[510] = 0x55;
    image[511] = 0xAA;
}

static RamDisk* disk_of(void* drv) { return static_cast<RamDisk*>(drv); }

static bool in_image(RamDisk* d, LBA_t sector, UINT count) {
    // A request for zero sectors is refused and recorded as out of range too.
    bool ok = count > 0 && uint64_t(sector) + count <= d->sectors();
    if (!ok) d->out_of_range = true;
    return ok;
}

DRESULT disk_read(void* drv, BYTE* buf, LBA_t sector, UINT count) {
    RamDisk* d = disk_of(drv);
    d->read_calls++;
    if (d->reads_fail) return RES_ERROR;
    if (!in_image(d, sector, count)) return RES_PARERR;
    d->sectors_read += count;
    if (d->sparse_sectors) {
        for (UINT i = 0; i < count; i++, buf += 512) {
            auto it = d->sparse.find(sector + i);
            if (it == d->sparse.end()) memset(buf, 0, 512);
            else memcpy(buf, it->second.data(), 512);
        }
        return RES_OK;
    }
    memcpy(buf, d->image.data() + size_t(sector) * d->sector_size, size_t(count) * d->sector_size);
    return RES_OK;
}

DRESULT disk_write(void* drv, const BYTE* buf, LBA_t sector, UINT count) {
    RamDisk* d = disk_of(drv);
    d->write_calls++;
    if (d->writes_until_failure == 0) return RES_ERROR;
    // Starting from 2, two writes pass this point and the third fails; a negative value never
    // reaches zero, so it sets no limit. A write refused below for its range still uses one up.
    if (d->writes_until_failure > 0) d->writes_until_failure--;
    if (!in_image(d, sector, count)) return RES_PARERR;
    d->sectors_written += count;
    if (d->sparse_sectors) {
        for (UINT i = 0; i < count; i++, buf += 512) {
            bool zero = std::all_of(buf, buf + 512, [](BYTE b) { return b == 0; });
            // Dropping a zeroed sector keeps the map small, and reading it back still gives zeros.
            if (zero) d->sparse.erase(sector + i);
            else memcpy(d->sparse[sector + i].data(), buf, 512);
        }
        return RES_OK;
    }
    memcpy(d->image.data() + size_t(sector) * d->sector_size, buf, size_t(count) * d->sector_size);
    return RES_OK;
}

DRESULT disk_ioctl(void* drv, BYTE cmd, void* buf) {
    RamDisk* d = disk_of(drv);
    switch (cmd) {
    case CTRL_SYNC: return RES_OK;
    case GET_SECTOR_COUNT: *static_cast<LBA_t*>(buf) = d->sectors(); return RES_OK;
    case GET_SECTOR_SIZE: *static_cast<WORD*>(buf) = d->sector_size; return RES_OK;
    case GET_BLOCK_SIZE: *static_cast<DWORD*>(buf) = d->block_size; return RES_OK;
    case IOCTL_INIT:
    case IOCTL_STATUS: *static_cast<DSTATUS*>(buf) = d->status; return RES_OK;
    default: return RES_PARERR;
    }
}

DWORD get_fattime(void) { return test_fattime; }

DWORD make_volid(void) { return 0x51C0FFEE; }
