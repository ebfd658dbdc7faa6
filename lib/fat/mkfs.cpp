// Volume creation: picks FAT12/16/32 and the cluster size from the volume size as desktop tools
// do (FAT32 from 512 MiB, FAT12 for volumes below about 4 MiB), lays out reserved sectors, FATs
// and root so the cluster count matches the type, and writes a standard boot sector (FAT32: with
// its free-space record and backups at sectors 6 and 7). With part 0 and no FM_SFD it also writes
// a partition table with one entry. Only the caller's work buffer is used for writing.
#include "lib/fat/fat_internal.h"

namespace fat {
namespace {

// Filled in two stages: f_mkfs sets n_fat and want_root, then lay_out computes the rest from them.
// want_root stays untouched so that each retry with another type or cluster size starts from the
// same request.
struct Layout {
    BYTE type;
    BYTE n_fat;
    DWORD spc;        // sectors a cluster
    DWORD rsvd;       // reserved sectors, alignment padding included
    DWORD fatsz;      // sectors a FAT
    DWORD want_root;  // FAT12/16 root entries asked for
    DWORD root_ents;  // FAT12/16 root entries, rounded up to fill whole sectors
    DWORD root_secs;
    DWORD nclst;
};

// The disk and the range being formatted. Sector numbers here count from the start of the disk, in
// units of ss bytes; buf is the caller's work area, and each step that builds a sector overwrites
// it.
struct Target {
    void* drv;
    BYTE* buf;
    UINT buf_secs;
    WORD ss;
    LBA_t disk_sectors;
    LBA_t base;  // first sector of the volume
    LBA_t size;  // sectors of the volume
};

struct SizeStep { DWORD up_to; BYTE spc; };  // volume size in 512-byte units, cluster in them

constexpr SizeStep fat16_steps[] = {
    {32680, 2}, {262144, 4}, {524288, 8}, {1048576, 16}, {2097152, 32}, {4194304, 64},
    {0xFFFFFFFF, 128}};
constexpr SizeStep fat32_steps[] = {
    {532480, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}, {0xFFFFFFFF, 64}};
constexpr DWORD FAT12_LIMIT_512 = 8400;       // below this many 512-byte units: FAT12
constexpr DWORD FAT32_FROM_512 = 1048576;     // from 512 MiB: FAT32 first
constexpr DWORD MIN_CLUSTERS = 16;

DWORD units512(const Target& t) { return DWORD(uint64_t(t.size) * t.ss / 512); }

// The last step of each table reaches 0xFFFFFFFF, which ends the search. The result is in real
// sectors: a step of 8 gives 8 * 512 / 4096 = 1 on a 4096-byte disk, and a step of 1 would give 0,
// so it is raised to one sector.
DWORD step_spc(const SizeStep* steps, DWORD sz512, WORD ss) {
    while (sz512 > steps->up_to) steps++;
    DWORD spc = DWORD(steps->spc) * 512 / ss;
    return spc ? spc : 1;
}

// FAT12 packs two entries into three bytes and rounds a half byte up: 3 entries take (9 + 1) / 2 =
// 5 bytes.
uint64_t fat_bytes(BYTE type, DWORD entries) {
    if (type == FS_FAT12) return (uint64_t(entries) * 3 + 1) / 2;
    return uint64_t(entries) * (type == FS_FAT16 ? 2 : 4);
}

BYTE type_for(DWORD nclst) {
    if (nclst <= CLUSTERS_FAT12_MAX) return FS_FAT12;
    if (nclst <= CLUSTERS_FAT16_MAX) return FS_FAT16;
    return nclst <= CLUSTERS_FAT32_MAX ? FS_FAT32 : 0;
}

// Lays out a volume of `type` with `spc`; false when its cluster count would not give that type.
bool lay_out(const Target& t, BYTE type, DWORD spc, UINT align, Layout* L) {
    L->type = type;
    L->spc = spc;
    L->rsvd = type == FS_FAT32 ? 32 : 1;
    L->root_secs = type == FS_FAT32 ? 0 : (L->want_root * SZDIRE + t.ss - 1) / t.ss;
    // Rounding up to whole sectors leaves no partly used one: 100 entries asked for on 512-byte
    // sectors need 7 sectors, which hold 112.
    L->root_ents = L->root_secs * t.ss / SZDIRE;
    L->fatsz = 1;
    // FAT size and cluster count depend on each other, so fatsz grows until it covers the clusters
    // left beside it. With 2880 sectors of 512 bytes, FAT12, spc 1, two FATs and 512 root entries,
    // the first pass sees 2845 clusters and needs 9 sectors; the second sees 2829, still needs 9
    // and stops. The two extra entries are the reserved ones before cluster 2.
    for (UINT pass = 0; pass < 8; pass++) {
        uint64_t sys = L->rsvd + uint64_t(L->n_fat) * L->fatsz + L->root_secs;
        if (sys >= t.size) return false;
        DWORD nclst = DWORD((t.size - sys) / spc);
        DWORD need = DWORD((fat_bytes(type, nclst + 2) + t.ss - 1) / t.ss);
        if (need <= L->fatsz) break;
        L->fatsz = need;
    }
    uint64_t sys = L->rsvd + uint64_t(L->n_fat) * L->fatsz + L->root_secs;
    // Padding the reserved area moves the start of the data area, not of the volume, onto a
    // multiple of align. In the example above with base 0 and align 8, sys is 51, pad is 5 and the
    // data starts at sector 56. The reserved count is a 16-bit field in the boot sector, hence the
    // limit.
    if (align > 1) {
        DWORD pad = DWORD((align - (t.base + sys) % align) % align);
        if (L->rsvd + pad > 0xFFFF) return false;
        L->rsvd += pad;
        sys += pad;
    }
    if (sys >= t.size) return false;
    L->nclst = DWORD((t.size - sys) / spc);
    // Readers derive the FAT type from the cluster count alone, so a layout whose count falls into
    // another type's range must be rejected. The count is taken again because padding may have
    // cost clusters.
    return L->nclst >= MIN_CLUSTERS && type_for(L->nclst) == type;
}

bool plan_fat32(const Target& t, DWORD au_spc, UINT align, Layout* L) {
    // Too few clusters is the usual obstacle to FAT32, so each retry halves the cluster to get
    // more of them. A cluster size given by the caller is tried once and never changed.
    for (DWORD spc = au_spc ? au_spc : step_spc(fat32_steps, units512(t), t.ss); spc >= 1; spc /= 2) {
        if (lay_out(t, FS_FAT32, spc, align, L)) return true;
        if (au_spc) break;
    }
    return false;
}

bool plan_fat12_16(const Target& t, DWORD au_spc, UINT align, Layout* L) {
    DWORD sz = units512(t);
    if (sz < FAT12_LIMIT_512) {  // small volumes are FAT12 with the smallest cluster that fits
        // Doubling the cluster brings the count down into the FAT12 range: 8000 sectors of 512
        // bytes give too many clusters at spc 1, but 3971 at spc 2 with the default root and FATs
        // and no alignment. If nothing fits here, the search below still runs.
        for (DWORD spc = au_spc ? au_spc : 1; spc <= 128 && spc * t.ss <= 0x10000; spc *= 2) {
            if (lay_out(t, FS_FAT12, spc, align, L)) return true;
            if (au_spc) break;
        }
    }
    DWORD spc = au_spc ? au_spc : step_spc(fat16_steps, sz, t.ss);
    for (; spc <= 128 && spc * t.ss <= 0x10000; spc *= 2) {
        if (lay_out(t, FS_FAT12, spc, align, L) || lay_out(t, FS_FAT16, spc, align, L)) return true;
        if (au_spc) break;
    }
    return false;
}

// If both families are allowed, the volume size decides which is tried first and the other serves
// as fallback. If only FAT32 is allowed, the 512 MiB threshold does not apply.
bool plan(const Target& t, BYTE fmt, DWORD au_spc, UINT align, Layout* L) {
    bool fat = fmt & FM_FAT, fat32 = fmt & FM_FAT32;
    if (fat32 && (!fat || units512(t) >= FAT32_FROM_512)) {
        if (plan_fat32(t, au_spc, align, L)) return true;
        return fat && plan_fat12_16(t, au_spc, align, L);
    }
    if (fat && plan_fat12_16(t, au_spc, align, L)) return true;
    return fat32 && plan_fat32(t, au_spc, align, L);
}

// ---- writing ---------------------------------------------------------------------------------

FRESULT put(const Target& t, LBA_t sect, UINT n) {
    // Stops a layout error from writing beyond the disk. The sum is 64-bit so that it cannot wrap
    // around.
    if (uint64_t(sect) + n > t.disk_sectors) return FR_INT_ERR;
    return disk_write(t.drv, t.buf, sect, n) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// Clears the whole work buffer, so a sector must be built after this call, not before. A count of
// zero writes nothing and succeeds.
FRESULT put_zeros(const Target& t, LBA_t sect, DWORD n) {
    memset(t.buf, 0, size_t(t.buf_secs) * t.ss);
    FRESULT res = FR_OK;
    while (n > 0 && res == FR_OK) {
        UINT k = n < t.buf_secs ? UINT(n) : t.buf_secs;
        res = put(t, sect, k);
        sect += k;
        n -= k;
    }
    return res;
}

void build_boot_sector(const Target& t, const Layout& L, DWORD volid, BYTE* b) {
    static const BYTE stub[] = {0xCD, 0x18, 0xEB, 0xFE};  // not bootable: hand back to the BIOS
    bool fat32 = L.type == FS_FAT32;
    memset(b, 0, t.ss);
    b[0] = 0xEB;
    // The jump counts from offset 2, the byte after it: 2 + 0x58 = 90 is code32 and 2 + 0x3C = 62
    // is code16, where the stub is copied.
    b[1] = fat32 ? 0x58 : 0x3C;
    b[2] = 0x90;
    memcpy(b + bpb::oem, "QUILLON ", 8);
    st16(b + bpb::bytes_per_sec, t.ss);
    b[bpb::sec_per_clus] = BYTE(L.spc);
    st16(b + bpb::rsvd, WORD(L.rsvd));
    b[bpb::num_fats] = L.n_fat;
    st16(b + bpb::root_ents, WORD(L.root_ents));
    // Only one of the two size fields is filled; the other stays zero from the memset, which tells
    // readers to use its partner.
    if (t.size < 0x10000 && !fat32) st16(b + bpb::tot16, WORD(t.size));
    else st32(b + bpb::tot32, t.size);
    b[bpb::media] = 0xF8;
    st16(b + bpb::sec_per_trk, 63);
    st16(b + bpb::num_heads, 255);
    st32(b + bpb::hidden, t.base);
    // From the drive number on, both formats share the same field order, so one base offset serves
    // both: drv + 7 is 71 for FAT32 and 43 for FAT12/16, the label offsets.
    UINT drv = fat32 ? bpb::drv32 : bpb::drv16;
    if (fat32) {
        st32(b + bpb::fatsz32, L.fatsz);
        st32(b + bpb::rootclus, 2);
        st16(b + bpb::fsinfo, 1);
        st16(b + bpb::bkboot, 6);
    } else {
        st16(b + bpb::fatsz16, WORD(L.fatsz));
    }
    b[drv] = 0x80;
    b[drv + 2] = 0x29;  // extended boot signature: serial, label and type follow
    st32(b + drv + 3, volid);
    memcpy(b + drv + 7, "NO NAME    ", 11);
    memcpy(b + drv + 18, L.type == FS_FAT12 ? "FAT12   " : L.type == FS_FAT16 ? "FAT16   " : "FAT32   ", 8);
    memcpy(b + (fat32 ? bpb::code32 : bpb::code16), stub, sizeof stub);
    b[bpb::signature] = 0x55;
    b[bpb::signature + 1] = 0xAA;
}

void build_fsinfo(const Target& t, const Layout& L, BYTE* b) {
    memset(b, 0, t.ss);
    st32(b + fsi::lead, fsi::lead_sig);
    st32(b + fsi::strct, fsi::struct_sig);
    st32(b + fsi::free_count, L.nclst - 1);  // the root directory holds cluster 2
    st32(b + fsi::next_free, 2);
    st32(b + fsi::trail, fsi::trail_sig);
}

FRESULT write_reserved(const Target& t, const Layout& L, DWORD volid) {
    static constexpr LBA_t copies[] = {0, 6};  // FAT32 keeps a backup at sector 6
    // Clears everything behind the boot sector first, because this wipes the buffer and would also
    // erase the backup if it came later.
    FRESULT res = put_zeros(t, t.base + 1, L.rsvd - 1);
    for (LBA_t at : copies) {
        if (res != FR_OK || (at && L.type != FS_FAT32)) break;
        build_boot_sector(t, L, volid, t.buf);
        res = put(t, t.base + at, 1);
        if (res == FR_OK && L.type == FS_FAT32) {
            build_fsinfo(t, L, t.buf);
            res = put(t, t.base + at + 1, 1);
        }
    }
    return res;
}

FRESULT write_fats(const Target& t, const Layout& L) {
    static const BYTE head12[] = {0xF8, 0xFF, 0xFF};
    static const BYTE head16[] = {0xF8, 0xFF, 0xFF, 0xFF};
    static const BYTE head32[] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F,
                                  0xFF, 0xFF, 0xFF, 0x0F};  // media, end mark, root's chain end
    FRESULT res = FR_OK;
    for (UINT i = 0; i < L.n_fat && res == FR_OK; i++) {
        LBA_t first = t.base + L.rsvd + i * L.fatsz;
        // Zero entries mean free clusters. Each copy is cleared in full and its first sector is
        // then rewritten with the reserved entries.
        res = put_zeros(t, first, L.fatsz);
        if (res != FR_OK) break;
        memset(t.buf, 0, t.ss);
        if (L.type == FS_FAT12) memcpy(t.buf, head12, sizeof head12);
        else if (L.type == FS_FAT16) memcpy(t.buf, head16, sizeof head16);
        else memcpy(t.buf, head32, sizeof head32);
        res = put(t, first, 1);
    }
    return res;
}

FRESULT write_root(const Target& t, const Layout& L) {
    LBA_t root = t.base + L.rsvd + L.n_fat * L.fatsz;
    // FAT32 has no fixed root area, so root_secs is 0 and this address is already cluster 2, the
    // root's first cluster. It must be zeroed, or old data would show up as directory entries.
    return put_zeros(t, root, L.type == FS_FAT32 ? L.spc : L.root_secs);
}

// Packs a sector number for a geometry of 255 heads and 63 sectors, the one the boot sector
// states. Sector 63 becomes cylinder 0, head 1, sector 1. The top two cylinder bits share a byte
// with the sector, which limits cylinders to 1023; anything beyond is stored as the highest
// address.
void lba_to_chs(LBA_t lba, BYTE* chs) {
    DWORD c = lba / (255 * 63), h = lba / 63 % 255, s = lba % 63 + 1;
    if (c > 1023) { c = 1023; h = 254; s = 63; }
    chs[0] = BYTE(h);
    chs[1] = BYTE(s | ((c >> 2) & 0xC0));
    chs[2] = BYTE(c);
}

// Replaces sector 0 completely, so the other three partition entries become empty.
FRESULT write_mbr(const Target& t, const Layout& L) {
    memset(t.buf, 0, t.ss);
    BYTE* e = t.buf + mbr::table;
    BYTE type = L.type == FS_FAT32 ? 0x0C : L.type == FS_FAT12 ? 0x01 : t.size < 0x10000 ? 0x04 : 0x06;
    lba_to_chs(t.base, e + 1);
    e[mbr::type] = type;
    lba_to_chs(t.base + t.size - 1, e + 5);
    st32(e + mbr::lba, t.base);
    st32(e + mbr::count, t.size);
    t.buf[bpb::signature] = 0x55;
    t.buf[bpb::signature + 1] = 0xAA;
    return put(t, 0, 1);
}

// Where the volume goes: the whole disk, a new partition, or an existing MBR entry.
FRESULT place_volume(FATFS* fs, BYTE fmt, UINT align, Target* t) {
    if (fs->part == 0) {
        // A new partition starts at the first aligned sector, or at 63 if no alignment is known,
        // which keeps sector 0 free for the partition table.
        t->base = (fmt & FM_SFD) ? 0 : align > 1 ? align : 63;
        if (t->disk_sectors <= t->base) return FR_MKFS_ABORTED;
        t->size = t->disk_sectors - t->base;
        return FR_OK;
    }
    if (fs->part > 4) return FR_INVALID_DRIVE;
    if (disk_read(t->drv, t->buf, 0, 1) != RES_OK) return FR_DISK_ERR;
    if (t->buf[bpb::signature] != 0x55 || t->buf[bpb::signature + 1] != 0xAA) return FR_MKFS_ABORTED;
    const BYTE* e = t->buf + mbr::table + (fs->part - 1) * mbr::entry_size;
    t->base = ld32(e + mbr::lba);
    t->size = ld32(e + mbr::count);
    // The entry comes from the disk and is checked before use: a start of 0 would overwrite the
    // table itself, and the 64-bit sum catches a range that wraps.
    bool fits = t->base != 0 && uint64_t(t->base) + t->size <= t->disk_sectors;
    return e[mbr::type] != 0 && t->size != 0 && fits ? FR_OK : FR_MKFS_ABORTED;
}

FRESULT query_disk(FATFS* fs, UINT len, Target* t) {
    DSTATUS st = 0;
    if (disk_ioctl(fs->drv, IOCTL_INIT, &st) == RES_OK && (st & STA_NOINIT)) return FR_NOT_READY;
    FRESULT res = disk_status_of(fs, true);
    if (res != FR_OK) return res;
    WORD ss = 512;
    // A driver that cannot report a size gets 512, set again in case the failed call changed ss.
    if (disk_ioctl(fs->drv, GET_SECTOR_SIZE, &ss) != RES_OK) ss = 512;
    if (ss < 512 || ss > FF_MAX_SS || (ss & (ss - 1))) return FR_DISK_ERR;
    if (len < ss) return FR_NOT_ENOUGH_CORE;
    LBA_t n = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &n) != RES_OK || n == 0) return FR_DISK_ERR;
    t->ss = ss;
    t->disk_sectors = n;
    t->buf_secs = len / ss;
    return FR_OK;
}

UINT erase_block(FATFS* fs, const MKFS_PARM& opt) {
    DWORD align = opt.align;
    if (align == 0 && disk_ioctl(fs->drv, GET_BLOCK_SIZE, &align) != RES_OK) align = 1;
    // The alignment is in sectors. Anything but a power of two up to 32768 becomes 1, meaning no
    // alignment.
    return align >= 1 && align <= 32768 && !(align & (align - 1)) ? UINT(align) : 1;
}

// The partition table comes after the volume, so a failure while writing the volume leaves sector
// 0 of a partitioned disk unchanged. The final sync makes the driver finish its pending writes
// before success is reported.
FRESULT write_volume(const Target& t, const Layout& L, bool with_mbr) {
    FRESULT res = write_reserved(t, L, make_volid());
    if (res == FR_OK) res = write_fats(t, L);
    if (res == FR_OK) res = write_root(t, L);
    if (res == FR_OK && with_mbr) res = write_mbr(t, L);
    if (res == FR_OK && disk_ioctl(t.drv, CTRL_SYNC, nullptr) != RES_OK) res = FR_DISK_ERR;
    return res;
}

}  // namespace
}  // namespace fat

using namespace fat;

FRESULT f_mkfs(FATFS* fs, const MKFS_PARM* opt_in, void* work, UINT len) {
    if (!fs || !work) return FR_INVALID_PARAMETER;
    MKFS_PARM opt = opt_in ? *opt_in : MKFS_PARM{FM_ANY, 0, 0, 0, 0};
    if (!(opt.fmt & (FM_FAT | FM_FAT32))) opt.fmt |= FM_ANY;
    Target t{};
    t.drv = fs->drv;
    t.buf = static_cast<BYTE*>(work);
    FRESULT res = query_disk(fs, len, &t);
    if (res != FR_OK) return res;
    // The mount is gone from here on, even if a later check refuses the request; the disk itself
    // is not written before write_volume.
    fs->fs_type = 0;  // whatever was mounted is gone; pending window data must not be written
    drop_window(fs);
    UINT align = erase_block(fs, opt);
    res = place_volume(fs, opt.fmt, align, &t);
    if (res != FR_OK) return res;

    Layout L{};
    L.n_fat = opt.n_fat ? opt.n_fat : 2;
    L.want_root = opt.n_root ? opt.n_root : 512;
    DWORD au_spc = opt.au_size / t.ss;
    // The cluster size must be a whole power-of-two number of sectors. With 512-byte sectors 4096
    // gives 8 and passes; 4100 also divides to 8, but 8 * 512 differs from it and it is refused.
    bool au_ok = opt.au_size == 0 || (au_spc >= 1 && au_spc <= 128 && !(au_spc & (au_spc - 1)) &&
                                      au_spc * t.ss == opt.au_size);
    if (L.n_fat > 2 || L.want_root > 0xFFF0 || !au_ok) return FR_INVALID_PARAMETER;
    if (!plan(t, opt.fmt, au_spc, align, &L)) return FR_MKFS_ABORTED;
    return write_volume(t, L, fs->part == 0 && !(opt.fmt & FM_SFD));
}
