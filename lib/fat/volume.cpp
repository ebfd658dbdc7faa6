// Mounting: finding the volume (whole disk or an MBR partition), checking every boot-sector field
// before it is trusted, reading the FAT32 free-space record; the entry check of every call; and
// the free-space query. A boot sector that fails any check gives FR_NO_FILESYSTEM.
#include "lib/fat/fat_internal.h"

namespace fat {

static WORD mount_generation;  // handles remember it; remounting makes old handles invalid

// A failed read is kept apart from unsuitable contents, so that find_volume can report FR_DISK_ERR
// instead of FR_NO_FILESYSTEM.
enum class Boot { fat, other_record, none, disk_error };

// v & (v - 1) clears the lowest set bit, leaving zero for a power of two. Zero itself is refused,
// which keeps parse_bpb from dividing by a zero cluster size.
static bool power_of_two(DWORD v) { return v && !(v & (v - 1)); }

// Fields that tell a FAT boot sector from a partition table or boot code.
static bool plausible_bpb(const BYTE* w) {
    BYTE j = w[bpb::jump];
    if (j != 0xEB && j != 0xE9 && j != 0xE8) return false;
    WORD ss = ld16(w + bpb::bytes_per_sec);
    return ss >= 512 && ss <= 4096 && power_of_two(ss) && power_of_two(w[bpb::sec_per_clus]) &&
           ld16(w + bpb::rsvd) != 0 && (w[bpb::num_fats] == 1 || w[bpb::num_fats] == 2);
}

// Leaves the sector in the window, where partition_entry and parse_bpb read it.
static Boot probe(FATFS* fs, LBA_t sect) {
    if (move_window(fs, sect) != FR_OK) return Boot::disk_error;
    if (plausible_bpb(fs->win)) return Boot::fat;
    bool signed_record = fs->win[bpb::signature] == 0x55 && fs->win[bpb::signature + 1] == 0xAA;
    return signed_record ? Boot::other_record : Boot::none;
}

struct Partition { LBA_t base, size; };

// Needs the partition table still in the window. *p is filled even when the result is false, so
// use it only after true.
static bool partition_entry(FATFS* fs, UINT i, LBA_t disk_sectors, Partition* p) {
    const BYTE* e = fs->win + mbr::table + i * mbr::entry_size;
    p->base = ld32(e + mbr::lba);
    p->size = ld32(e + mbr::count);
    if (e[mbr::type] == 0 || p->base == 0 || p->size == 0) return false;
    // Added in 64 bits: a base of 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
    // appear to fit.
    return uint64_t(p->base) + p->size <= disk_sectors;
}

// Finds the boot sector: part 0 takes sector 0 itself or the first MBR entry holding FAT.
static FRESULT find_volume(FATFS* fs, LBA_t disk_sectors, Partition* vol) {
    Boot b = probe(fs, 0);
    if (b == Boot::disk_error) return FR_DISK_ERR;
    if (fs->part == 0 && b == Boot::fat) {
        *vol = {0, disk_sectors};
        return FR_OK;
    }
    // Asking for a partition by number on a disk whose sector 0 is itself a FAT boot sector also
    // ends here, as there is no table to look in.
    if (b != Boot::other_record || fs->part > 4) return FR_NO_FILESYSTEM;
    Partition entries[4];
    bool used[4];
    // All four entries are copied out first, because each probe below replaces the table in the
    // window.
    for (UINT i = 0; i < 4; i++) used[i] = partition_entry(fs, i, disk_sectors, &entries[i]);
    for (UINT i = 0; i < 4; i++) {
        // part 1 to 4 picks exactly that entry; 0 tries them in table order.
        if (fs->part != 0 && i + 1 != fs->part) continue;
        if (!used[i]) continue;
        b = probe(fs, entries[i].base);
        if (b == Boot::disk_error) return FR_DISK_ERR;
        if (b == Boot::fat) {
            *vol = entries[i];
            return FR_OK;
        }
    }
    return FR_NO_FILESYSTEM;
}

// The cluster count alone decides the type; 0 means too many clusters even for FAT32.
static BYTE type_of(DWORD nclst) {
    if (nclst <= CLUSTERS_FAT12_MAX) return FS_FAT12;
    if (nclst <= CLUSTERS_FAT16_MAX) return FS_FAT16;
    return nclst <= CLUSTERS_FAT32_MAX ? FS_FAT32 : 0;
}

static uint64_t fat_bytes_needed(BYTE type, DWORD entries) {
    // A FAT12 entry takes one and a half bytes, rounded up: 5 entries need 8 bytes.
    if (type == FS_FAT12) return (uint64_t(entries) * 3 + 1) / 2;
    return uint64_t(entries) * (type == FS_FAT16 ? 2 : 4);
}

// Checks the boot sector in the window and fills the layout of fs from it.
static FRESULT parse_bpb(FATFS* fs, const Partition& vol) {
    const BYTE* w = fs->win;
    if (ld16(w + bpb::bytes_per_sec) != fs->ssize) return FR_NO_FILESYSTEM;
    DWORD spc = w[bpb::sec_per_clus];
    DWORD rsvd = ld16(w + bpb::rsvd);
    DWORD nfats = w[bpb::num_fats];
    DWORD nroot = ld16(w + bpb::root_ents);
    DWORD tot = ld16(w + bpb::tot16);
    if (tot == 0) tot = ld32(w + bpb::tot32);
    DWORD fatsz = ld16(w + bpb::fatsz16);
    if (fatsz == 0) fatsz = ld32(w + bpb::fatsz32);
    if (tot == 0 || tot > vol.size || fatsz == 0) return FR_NO_FILESYSTEM;

    // Rounds up to whole sectors: with 32-byte entries and 512-byte sectors, 512 entries take 32
    // sectors and 513 take 33. Zero entries give zero.
    DWORD root_secs = (nroot * SZDIRE + fs->ssize - 1) / fs->ssize;
    // Summed in 64 bits, since the FAT size is an unchecked 32-bit number. Once sys < tot holds,
    // the subtraction and narrowing below cannot overflow.
    uint64_t sys = uint64_t(rsvd) + uint64_t(nfats) * fatsz + root_secs;
    if (sys >= tot) return FR_NO_FILESYSTEM;
    DWORD nclst = DWORD((tot - sys) / spc);
    BYTE type = type_of(nclst);
    if (nclst == 0 || type == 0) return FR_NO_FILESYSTEM;
    // FAT32 keeps its root directory in a cluster chain, so a fixed root size must be absent there
    // and present on the other types.
    if ((type == FS_FAT32) != (nroot == 0)) return FR_NO_FILESYSTEM;
    // The table must hold an entry for every cluster plus the two reserved ones, or lookups for
    // high clusters would run past its end.
    if (fat_bytes_needed(type, nclst + 2) > uint64_t(fatsz) * fs->ssize) return FR_NO_FILESYSTEM;

    fs->csize = WORD(spc);
    fs->n_fats = BYTE(nfats);
    fs->n_rootdir = WORD(nroot);
    fs->n_fatent = nclst + 2;
    fs->fsize = fatsz;
    fs->volbase = vol.base;
    fs->volsize = tot;
    fs->fatbase = vol.base + rsvd;
    fs->database = vol.base + LBA_t(sys);
    fs->fsi_sect = 0;
    if (type == FS_FAT32) {
        if (ld16(w + bpb::fsver) != 0) return FR_NO_FILESYSTEM;
        // On FAT32 dirbase is a cluster number; on FAT12 and FAT16 it is the sector where the
        // fixed root begins.
        fs->dirbase = ld32(w + bpb::rootclus);
        if (!valid_cluster(fs, fs->dirbase)) return FR_NO_FILESYSTEM;
        WORD fsi = ld16(w + bpb::fsinfo);
        // The record has to lie in the reserved area after the boot sector. Otherwise fsi_sect
        // stays 0 and read_fsinfo does nothing.
        if (fsi >= 1 && fsi < rsvd) fs->fsi_sect = vol.base + fsi;
    } else {
        fs->dirbase = fs->fatbase + LBA_t(nfats) * fatsz;
    }
    fs->fs_type = type;  // provisional: the caller clears it if anything later fails
    return FR_OK;
}

// A record with bad signatures or out-of-range numbers is ignored: free space is then counted.
static FRESULT read_fsinfo(FATFS* fs) {
    if (!fs->fsi_sect) return FR_OK;
    FRESULT res = move_window(fs, fs->fsi_sect);
    if (res != FR_OK) return res;
    const BYTE* w = fs->win;
    if (ld32(w + fsi::lead) != fsi::lead_sig || ld32(w + fsi::strct) != fsi::struct_sig ||
        ld32(w + fsi::trail) != fsi::trail_sig) {
        return FR_OK;
    }
    DWORD nfree = ld32(w + fsi::free_count);
    DWORD next = ld32(w + fsi::next_free);
    // The two numbers are judged separately, so a bad one leaves its field UNKNOWN without
    // discarding the other.
    if (nfree <= cluster_count(fs)) fs->free_clst = nfree;
    if (valid_cluster(fs, next)) fs->last_clst = next;
    return FR_OK;
}

static FRESULT disk_geometry(FATFS* fs, LBA_t* sectors) {
    WORD ss = 512;
    if (disk_ioctl(fs->drv, GET_SECTOR_SIZE, &ss) != RES_OK) ss = 512;
    if (ss < 512 || ss > FF_MAX_SS || !power_of_two(ss)) return FR_DISK_ERR;
    fs->ssize = ss;
    LBA_t n = 0;
    // With no usable count the disk is taken as the largest 32-bit size, so the partition bounds
    // check then rejects little.
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &n) != RES_OK || n == 0) n = 0xFFFFFFFF;
    *sectors = n;
    return FR_OK;
}

static FRESULT mount_volume(FATFS* fs) {
    fs->fs_type = 0;
    drop_window(fs);
    DSTATUS st = 0;
    if (disk_ioctl(fs->drv, IOCTL_INIT, &st) == RES_OK && (st & STA_NOINIT)) return FR_NOT_READY;
    LBA_t disk_sectors;
    FRESULT res = disk_geometry(fs, &disk_sectors);
    if (res != FR_OK) return res;
    // While probing, the whole disk is the volume.
    fs->volbase = 0;
    fs->volsize = disk_sectors;
    fs->fatbase = fs->fsize = 0;
    Partition vol;
    res = find_volume(fs, disk_sectors, &vol);
    if (res == FR_OK) res = move_window(fs, vol.base);
    if (res == FR_OK) res = parse_bpb(fs, vol);
    // Reset before read_fsinfo, which fills in only the values it accepts.
    fs->free_clst = fs->last_clst = UNKNOWN;
    fs->fsi_flag = 0;
    if (res == FR_OK) res = read_fsinfo(fs);
    if (res != FR_OK) {
        fs->fs_type = 0;
        drop_window(fs);
        return res;
    }
    fs->cdir = 0;
    // Changed only after a successful mount; validate compares it with the number a handle was
    // opened under.
    fs->id = ++mount_generation;
    return FR_OK;
}

// Mounts on demand, so the first call after f_umount mounts the volume again. The disk status is
// checked on each call, mounted or not.
FRESULT enter(FATFS* fs, bool for_write) {
    if (!fs) return FR_INVALID_OBJECT;
    if (!fs->fs_type) {
        FRESULT res = mount_volume(fs);
        if (res != FR_OK) return res;
    }
    return disk_status_of(fs, for_write);
}

// Unlike enter, this does not mount: a handle from an earlier mount has to fail rather than act on
// a new one.
FRESULT validate(FATFS* fs, WORD id) {
    if (!fs || !fs->fs_type || fs->id != id) return FR_INVALID_OBJECT;
    return FR_OK;
}

}  // namespace fat

using namespace fat;

FRESULT f_mount(FATFS* fs) {
    if (!fs) return FR_INVALID_OBJECT;
    if (fs->fs_type) (void)sync_fs(fs);  // remounting: keep what the old mount had pending
    fs->fs_type = 0;
    lock_clear(fs);  // handles of the old mount are refused from now on
    return enter(fs, false);
}

FRESULT f_umount(FATFS* fs) {
    if (!fs) return FR_INVALID_OBJECT;
    FRESULT res = fs->fs_type ? sync_fs(fs) : FR_OK;
    fs->fs_type = 0;
    lock_clear(fs);
    drop_window(fs);
    return res;
}

FRESULT f_getfree(FATFS* fs, DWORD* nclst) {
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    // UNKNOWN exceeds any cluster count, so this also catches "not yet known". The full count is
    // then stored, and later calls reuse it.
    if (fs->free_clst > cluster_count(fs)) {
        DWORD n;
        res = count_free(fs, &n);
        if (res != FR_OK) return res;
        fs->free_clst = n;
    }
    *nclst = fs->free_clst;
    return FR_OK;
}
