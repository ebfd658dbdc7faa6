// Shared by the FAT layer's own files: on-disk field offsets, byte-wise little-endian access,
// and the steps one file provides to the others. Not for users of the library.
#pragma once

#include "lib/fat/fat.h"

#include <string.h>

namespace fat {

// Fields are read byte by byte: sector buffers give no alignment promise (Cortex-M0+ faults on
// unaligned 16/32-bit loads).
inline WORD ld16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
inline DWORD ld32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline void st16(BYTE* p, WORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline void st32(BYTE* p, DWORD v) {
    p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); p[3] = BYTE(v >> 24);
}

// Boot sector (BIOS parameter block) offsets.
namespace bpb {
constexpr UINT jump = 0, oem = 3, bytes_per_sec = 11, sec_per_clus = 13, rsvd = 14, num_fats = 16,
    root_ents = 17, tot16 = 19, media = 21, fatsz16 = 22, sec_per_trk = 24, num_heads = 26,
    hidden = 28, tot32 = 32;
constexpr UINT drv16 = 36, bootsig16 = 38, volid16 = 39, label16 = 43, fstype16 = 54, code16 = 62;
constexpr UINT fatsz32 = 36, extflags = 40, fsver = 42, rootclus = 44, fsinfo = 48, bkboot = 50,
    drv32 = 64, bootsig32 = 66, volid32 = 67, label32 = 71, fstype32 = 82, code32 = 90;
constexpr UINT signature = 510;  // 0x55 0xAA
}  // namespace bpb

// FAT32 free-space record.
namespace fsi {
constexpr UINT lead = 0, strct = 484, free_count = 488, next_free = 492, trail = 508;
constexpr DWORD lead_sig = 0x41615252, struct_sig = 0x61417272, trail_sig = 0xAA550000;
}  // namespace fsi

// Master boot record.
namespace mbr {
constexpr UINT table = 446, entry_size = 16, type = 4, lba = 8, count = 12;
}

// Directory entry (32 bytes).
namespace de {
constexpr UINT name = 0, attr = 11, ntres = 12, crt_tenth = 13, crt_time = 14, acc_date = 18,
    clus_hi = 20, wrt_time = 22, wrt_date = 24, clus_lo = 26, size = 28;
}
constexpr UINT SZDIRE = 32;
constexpr DWORD MAX_DIR_ENTRIES = 0x10000;  // a directory holds at most 65536 entries (2 MiB)

// Long-name entry: order byte, 13 UTF-16 units at these offsets, checksum of the 8.3 name.
namespace lfn {
constexpr UINT ord = 0, chksum = 13, type = 12;
constexpr BYTE unit_ofs[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr BYTE last = 0x40;  // set on the entry holding the end of the name (highest order)
constexpr UINT units = 13;
}  // namespace lfn

constexpr BYTE AM_VOL = 0x08;
constexpr BYTE AM_LFN = 0x0F;   // attribute of a long-name entry
constexpr BYTE AM_MASK = 0x3F;
constexpr BYTE DDEM = 0xE5;     // first name byte of a deleted entry
constexpr BYTE NTRES_LOW_BODY = 0x08, NTRES_LOW_EXT = 0x10;  // 8.3 name shown in lower case

// Flags kept in DIR::fn[11] about the name being looked up.
constexpr BYTE NS_LOSS = 0x01;    // the 8.3 form lost characters: it needs a numeric tail
constexpr BYTE NS_LFN = 0x02;     // a long-name entry is needed
constexpr BYTE NS_LAST = 0x04;    // last component of the path
constexpr BYTE NS_BODY = 0x08;    // body is all lower case (stored as NTRES flag)
constexpr BYTE NS_EXT = 0x10;     // extension is all lower case
constexpr BYTE NS_DOT = 0x20;     // "." or ".."
constexpr BYTE NS_NONAME = 0x80;  // the path names the directory it started from (root, "", ".")
constexpr UINT NSFLAG = 11;

// Internal flag of FIL::flag.
constexpr BYTE FA_MODIFIED = 0x40;
constexpr BYTE FA_SEEKEND = 0x20;

constexpr DWORD CLUSTERS_FAT12_MAX = 4084;    // more clusters make a volume FAT16
constexpr DWORD CLUSTERS_FAT16_MAX = 65524;   // more make it FAT32
constexpr DWORD CLUSTERS_FAT32_MAX = 0x0FFFFFF5;
constexpr LBA_t NO_SECTOR = 0xFFFFFFFF;
constexpr DWORD UNKNOWN = 0xFFFFFFFF;

inline UINT entries_per_sector(const FATFS* fs) { return fs->ssize / SZDIRE; }
inline DWORD cluster_bytes(const FATFS* fs) { return DWORD(fs->csize) * fs->ssize; }
inline DWORD cluster_count(const FATFS* fs) { return fs->n_fatent - 2; }
inline bool valid_cluster(const FATFS* fs, DWORD c) { return c >= 2 && c < fs->n_fatent; }

inline void walk_start(FAT_WALK* w, DWORD first) { *w = FAT_WALK{first, 0, 1}; }
// Whether stepping onto `next` closes a loop.
inline bool walk_loops(FAT_WALK* w, DWORD next) {
    if (next == w->mark) return true;
    if (++w->steps == w->span) {
        w->mark = next;
        w->steps = 0;
        w->span *= 2;
    }
    return false;
}

// ---- disk_io.cpp: bounded sector access and the window ---------------------------------------
FRESULT read_sectors(FATFS* fs, BYTE* buf, LBA_t sect, UINT n);
FRESULT write_sectors(FATFS* fs, const BYTE* buf, LBA_t sect, UINT n);
FRESULT sync_window(FATFS* fs);
FRESULT move_window(FATFS* fs, LBA_t sect);
FRESULT claim_window(FATFS* fs, LBA_t sect);  // window for a sector about to be rewritten whole
FRESULT sync_fs(FATFS* fs);
FRESULT disk_status_of(FATFS* fs, bool for_write);
void drop_window(FATFS* fs);

// ---- volume.cpp: mounting and object checks -----------------------------------------------
FRESULT enter(FATFS* fs, bool for_write);
FRESULT validate(FATFS* fs, WORD id);

// ---- fat_table.cpp: FAT entries and cluster chains ------------------------------------------
FRESULT get_fat(FATFS* fs, DWORD clst, DWORD* val);
FRESULT put_fat(FATFS* fs, DWORD clst, DWORD val);
FRESULT next_cluster(FATFS* fs, DWORD clst, DWORD* next);  // *next = 0 at the end of the chain
FRESULT create_chain(FATFS* fs, DWORD prev, DWORD* clst);  // *clst = 0 when the volume is full
FRESULT remove_chain(FATFS* fs, DWORD clst, DWORD prev);
FRESULT count_free(FATFS* fs, DWORD* n);
LBA_t clust2sect(const FATFS* fs, DWORD clst);

// ---- names.cpp: name forms and conversions --------------------------------------------------
FRESULT create_name(DIR* dp, const char** path);  // next path component into lfnbuf and fn
BYTE sfn_checksum(const BYTE* sfn);
WCHAR wupper(WCHAR c);
UINT sfn_to_unicode(const BYTE* entry, bool use_case, WCHAR* out);  // out: 12 units, returns length
bool utf16_to_utf8(const WCHAR* s, UINT n, char* out, UINT out_size);
void make_tail_name(BYTE* fn, const BYTE* basis, DWORD seq);
void make_hashed_basis(BYTE* basis, const WCHAR* lfn, UINT len, UINT round);
bool label_char(WCHAR c, BYTE* oem);
WCHAR oem_to_unicode(BYTE b);

// ---- directory.cpp: entries of one directory --------------------------------------------------
FRESULT dir_sdi(DIR* dp, DWORD idx);
FRESULT dir_next(DIR* dp, bool stretch);
BYTE* dir_entry(DIR* dp);  // the current entry in the window (after dir_load)

// Locks of the files open for writing (locks.cpp), by the directory entry's sector and
// offset. lock_check: FR_LOCKED when the file is open for writing already,
// FR_TOO_MANY_OPEN_FILES when the table is full; lock_held whether it is open for writing.
FRESULT lock_check(const FATFS* fs, LBA_t sect, UINT ofs);
bool lock_held(const FATFS* fs, LBA_t sect, UINT ofs);
void lock_take(FATFS* fs, LBA_t sect, UINT ofs);
void lock_release(const FIL* fp);
void lock_clear(const FATFS* fs);  // the volume is mounted anew or unmounted
FRESULT dir_load(DIR* dp);
FRESULT dir_read(DIR* dp, bool want_label);  // next object, its long name in lfnbuf
FRESULT dir_find(DIR* dp);
FRESULT dir_alloc(DIR* dp, UINT n);
FRESULT dir_register(DIR* dp);
FRESULT dir_remove(DIR* dp);
FRESULT dir_clear(FATFS* fs, DWORD clst);
DWORD ld_clust(const FATFS* fs, const BYTE* e);
void st_clust(const FATFS* fs, BYTE* e, DWORD clst);
FRESULT dir_cluster_of(const FATFS* fs, const BYTE* e, DWORD* clst);
void get_fileinfo(DIR* dp, FILINFO* fno);
void stamp_entry(BYTE* e, DWORD tm, bool created);

// ---- path.cpp: walking paths ----------------------------------------------------------------
FRESULT follow_path(DIR* dp, const char* path);
FRESULT parent_of(FATFS* fs, DWORD clst, DWORD* parent);

}  // namespace fat
