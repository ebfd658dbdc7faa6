// Fuzz target: an arbitrary disk image is mounted and walked, read, and changed through the
// layer. Any crash, sanitizer report, or disk access outside the mounted volume fails the run.
//
// Input: sector count (4 bytes, little-endian), partition number (1 byte), then records of a
// sector number (3 bytes) and that sector's 512 bytes; sectors not given read as zeros.
#include "lib/fat/fat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs one fuzz input as a disk: the bytes become a sparse sector map, the volume on it is
// mounted, walked, changed and walked again. The disk callbacks reach the map through the drv
// pointer of the FATFS, and each read or write passes a range check that aborts on a stray access.
// Results of the layer's calls are mostly ignored, because a damaged image may make them fail;
// what counts is that the run ends without an abort. The map lives for one input, while the visit
// budget is global and is set before each walk.
struct SparseDisk {
    LBA_t sectors = 0;
    std::map<LBA_t, std::vector<BYTE>> data;
    const FATFS* mounted = nullptr;  // while set, writes must fall inside its volume
};

// Reads may touch the whole disk, but writes are held to the volume once fs_type is set. With
// volbase 63 and volsize 1000, writing one sector at 1062 passes and writing two aborts. Sums are
// taken in 64 bits so that a large sector number cannot wrap past the test.
void check_range(SparseDisk* d, LBA_t sector, UINT count, bool write) {
    if (uint64_t(sector) + count > d->sectors) {
        fprintf(stderr, "access beyond the disk: %u+%u of %u\n", sector, count, d->sectors);
        abort();
    }
    const FATFS* fs = d->mounted;
    if (write && fs && fs->fs_type &&
        (sector < fs->volbase || uint64_t(sector) + count > uint64_t(fs->volbase) + fs->volsize)) {
        fprintf(stderr, "write outside the volume: %u+%u\n", sector, count);
        abort();
    }
}

constexpr int max_depth = 4, max_entries = 48;
int budget;  // objects one input may visit: a directory listing itself must not take forever
constexpr UINT max_read = 1 << 16;

void read_file(FATFS* fs, const char* path) {
    FIL f;
    if (f_open(fs, &f, path, FA_READ) != FR_OK) return;
    static BYTE buf[4096];
    // The file size comes from the image and may be huge, so reading stops at 65536 bytes, which
    // is 16 full buffers.
    UINT br, total = 0;
    while (total < max_read && f_read(&f, buf, sizeof buf, &br) == FR_OK && br > 0) total += br;
    (void)f_lseek(&f, f_size(&f) / 2);
    (void)f_read(&f, buf, 100, &br);
    (void)f_close(&f);
}

void walk(FATFS* fs, const std::string& dir, int depth) {
    DIR d;
    // A directory costs one unit here and, unless it is the root, one more as an entry of its
    // parent. Together with max_depth this ends the walk even when a directory's clusters lead
    // back to an ancestor.
    if (--budget < 0) return;
    if (f_opendir(fs, &d, dir.c_str()) != FR_OK) return;
    FILINFO fno;
    std::vector<std::pair<std::string, bool>> found;
    for (int n = 0; n < max_entries && f_readdir(&d, &fno) == FR_OK && fno.fname[0]; n++) {
        found.emplace_back(fno.fname, (fno.fattrib & AM_DIR) != 0);
    }
    (void)f_closedir(&d);
    for (const auto& [name, is_dir] : found) {
        std::string path = dir + (dir == "/" ? "" : "/") + name;
        if (--budget < 0) return;
        (void)f_stat(fs, path.c_str(), &fno);
        if (!is_dir) {
            read_file(fs, path.c_str());
        } else if (depth < max_depth) {
            char cwd[128];
            // Moving the current directory does not disturb the walk, since its paths all start at
            // the root.
            if (f_chdir(fs, path.c_str()) == FR_OK) (void)f_getcwd(fs, cwd, sizeof cwd);
            walk(fs, path, depth + 1);
        }
    }
}

// The first file and directory found, for the changing calls.
void first_objects(FATFS* fs, std::string* file, std::string* dir) {
    DIR d;
    FILINFO fno;
    if (f_opendir(fs, &d, "/") != FR_OK) return;
    for (int n = 0; n < max_entries && f_readdir(&d, &fno) == FR_OK && fno.fname[0]; n++) {
        std::string* slot = (fno.fattrib & AM_DIR) ? dir : file;
        // Only the first name of each kind is kept; a string stays empty when the root has no such
        // object.
        if (slot->empty()) *slot = std::string("/") + fno.fname;
    }
    (void)f_closedir(&d);
}

// The order makes the calls build on each other: the new file is moved into the found directory,
// which is then moved into "/fuzz dir". Removing "/fuzz dir" therefore meets a filled directory if
// that move worked, and an empty one if there was nothing to move.
void change(FATFS* fs) {
    static BYTE data[3000];
    memset(data, 'z', sizeof data);
    std::string file, dir;
    first_objects(fs, &file, &dir);
    FIL f;
    UINT bw;
    if (f_open(fs, &f, "/fuzz new file.txt", FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        (void)f_write(&f, data, sizeof data, &bw);
        (void)f_close(&f);
    }
    if (!file.empty() && f_open(fs, &f, file.c_str(), FA_WRITE | FA_OPEN_APPEND) == FR_OK) {
        (void)f_write(&f, data, 700, &bw);
        (void)f_lseek(&f, f_size(&f) / 3);
        (void)f_truncate(&f);
        (void)f_close(&f);
    }
    (void)f_mkdir(fs, "/fuzz dir");
    if (!dir.empty()) {
        (void)f_rename(fs, "/fuzz new file.txt", (dir + "/moved here").c_str());
        (void)f_rename(fs, dir.c_str(), "/fuzz dir/moved dir");
    }
    if (!file.empty()) (void)f_unlink(fs, file.c_str());
    (void)f_unlink(fs, "/fuzz dir");
    (void)f_setlabel(fs, "FUZZED");
}

SparseDisk* disk_of(void* drv) { return static_cast<SparseDisk*>(drv); }

}  // namespace

DRESULT disk_read(void* drv, BYTE* buf, LBA_t sector, UINT count) {
    SparseDisk* d = disk_of(drv);
    check_range(d, sector, count, false);
    for (UINT i = 0; i < count; i++, buf += 512) {
        auto it = d->data.find(sector + i);
        if (it == d->data.end()) memset(buf, 0, 512);
        else memcpy(buf, it->second.data(), 512);
    }
    return RES_OK;
}

DRESULT disk_write(void* drv, const BYTE* buf, LBA_t sector, UINT count) {
    SparseDisk* d = disk_of(drv);
    check_range(d, sector, count, true);
    for (UINT i = 0; i < count; i++, buf += 512) d->data[sector + i].assign(buf, buf + 512);
    return RES_OK;
}

DRESULT disk_ioctl(void* drv, BYTE cmd, void* buf) {
    switch (cmd) {
    case CTRL_SYNC: return RES_OK;
    case GET_SECTOR_COUNT: *static_cast<LBA_t*>(buf) = disk_of(drv)->sectors; return RES_OK;
    case GET_SECTOR_SIZE: *static_cast<WORD*>(buf) = 512; return RES_OK;
    case IOCTL_INIT:
    case IOCTL_STATUS: *static_cast<DSTATUS*>(buf) = 0; return RES_OK;
    default: return RES_PARERR;
    }
}

// Constants instead of a clock and a random source make a given input repeat exactly.
DWORD get_fattime(void) { return 0x52CF6000; }
DWORD make_volid(void) { return 0x12345678; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t len) {
    if (len < 5) return 0;
    SparseDisk disk;
    // The count is folded into 1 to 2097152 sectors, so zero is impossible: a stored 0 gives 1 and
    // a stored 2048 gives 2049.
    disk.sectors = (in[0] | in[1] << 8 | in[2] << 16 | DWORD(in[3]) << 24) % (1u << 21) + 1;
    FATFS fs{};
    fs.drv = &disk;
    fs.part = in[4] % 5;
    // Each record takes 515 bytes. An incomplete one at the end is dropped, one beyond the disk is
    // skipped, and a repeated sector number replaces the earlier content.
    for (size_t p = 5; p + 3 + 512 <= len; p += 3 + 512) {
        LBA_t s = in[p] | in[p + 1] << 8 | in[p + 2] << 16;
        if (s < disk.sectors) disk.data[s].assign(in + p + 3, in + p + 3 + 512);
    }
    // Set before mounting, but the write limit starts only when fs_type becomes nonzero, because
    // volbase and volsize mean nothing until then.
    disk.mounted = &fs;
    if (f_mount(&fs) != FR_OK) return 0;
    DWORD nfree;
    char label[FF_LABEL_BUF];
    (void)f_getfree(&fs, &nfree);
    (void)f_getlabel(&fs, label, nullptr);
    budget = 300;
    walk(&fs, "/", 0);
    (void)f_chdir(&fs, "/");
    change(&fs);
    // The first walk may have used up the budget, and the changed tree needs a full one.
    budget = 300;
    walk(&fs, "/", 0);
    (void)f_umount(&fs);
    return 0;
}
