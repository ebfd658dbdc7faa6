// The file allocation table: reading and writing entries of the three widths, following,
// growing and freeing cluster chains, counting free clusters. A chain is trusted only one link
// at a time: a link to a free, reserved or out-of-range cluster gives FR_INT_ERR, and every walk
// is bounded by the cluster count, so a looped chain ends in an error instead of a hang.
#include "lib/fat/fat_internal.h"

namespace fat {

static DWORD end_mark(const FATFS* fs) {
    return fs->fs_type == FS_FAT12 ? 0xFFF : fs->fs_type == FS_FAT16 ? 0xFFFF : 0x0FFFFFFF;
}

static bool is_end(const FATFS* fs, DWORD v) { return v >= (end_mark(fs) & ~DWORD(7)); }

LBA_t clust2sect(const FATFS* fs, DWORD clst) {
    return fs->database + (clst - 2) * fs->csize;
}

static FRESULT fat12_byte(FATFS* fs, DWORD ofs, BYTE** p) {
    FRESULT res = move_window(fs, fs->fatbase + ofs / fs->ssize);
    *p = fs->win + ofs % fs->ssize;
    return res;
}

static FRESULT get_fat12(FATFS* fs, DWORD clst, DWORD* val) {
    DWORD ofs = clst + clst / 2;  // entries are 12 bits and may straddle two sectors
    BYTE* p;
    FRESULT res = fat12_byte(fs, ofs, &p);
    if (res != FR_OK) return res;
    DWORD v = *p;
    res = fat12_byte(fs, ofs + 1, &p);
    if (res != FR_OK) return res;
    v |= DWORD(*p) << 8;
    *val = clst & 1 ? v >> 4 : v & 0xFFF;
    return FR_OK;
}

static FRESULT put_fat12(FATFS* fs, DWORD clst, DWORD val) {
    DWORD ofs = clst + clst / 2;
    BYTE* p;
    FRESULT res = fat12_byte(fs, ofs, &p);
    if (res != FR_OK) return res;
    *p = clst & 1 ? BYTE((*p & 0x0F) | (val << 4)) : BYTE(val);
    fs->wflag = 1;
    res = fat12_byte(fs, ofs + 1, &p);
    if (res != FR_OK) return res;
    *p = clst & 1 ? BYTE(val >> 4) : BYTE((*p & 0xF0) | ((val >> 8) & 0x0F));
    fs->wflag = 1;
    return FR_OK;
}

FRESULT get_fat(FATFS* fs, DWORD clst, DWORD* val) {
    if (!valid_cluster(fs, clst)) return FR_INT_ERR;
    if (fs->fs_type == FS_FAT12) return get_fat12(fs, clst, val);
    UINT width = fs->fs_type == FS_FAT16 ? 2 : 4;
    FRESULT res = move_window(fs, fs->fatbase + clst / (fs->ssize / width));
    if (res != FR_OK) return res;
    const BYTE* p = fs->win + clst * width % fs->ssize;
    *val = width == 2 ? ld16(p) : ld32(p) & 0x0FFFFFFF;
    return FR_OK;
}

FRESULT put_fat(FATFS* fs, DWORD clst, DWORD val) {
    if (!valid_cluster(fs, clst)) return FR_INT_ERR;
    if (fs->fs_type == FS_FAT12) return put_fat12(fs, clst, val);
    UINT width = fs->fs_type == FS_FAT16 ? 2 : 4;
    FRESULT res = move_window(fs, fs->fatbase + clst / (fs->ssize / width));
    if (res != FR_OK) return res;
    BYTE* p = fs->win + clst * width % fs->ssize;
    if (width == 2) {
        st16(p, WORD(val));
    } else {
        st32(p, (ld32(p) & 0xF0000000) | (val & 0x0FFFFFFF));  // the top 4 bits are reserved
    }
    fs->wflag = 1;
    return FR_OK;
}

FRESULT next_cluster(FATFS* fs, DWORD clst, DWORD* next) {
    DWORD v;
    FRESULT res = get_fat(fs, clst, &v);
    if (res != FR_OK) return res;
    if (valid_cluster(fs, v)) {
        *next = v;
        return FR_OK;
    }
    if (is_end(fs, v)) {
        *next = 0;
        return FR_OK;
    }
    return FR_INT_ERR;  // free, reserved, bad or beyond the volume
}

static void note_free_change(FATFS* fs, bool freed) {
    if (fs->free_clst <= cluster_count(fs)) {
        if (freed && fs->free_clst < cluster_count(fs)) fs->free_clst++;
        if (!freed && fs->free_clst > 0) fs->free_clst--;
    }
    fs->fsi_flag = 1;
}

// Searches one round of the FAT after `start` for a free entry; 0 when there is none.
static FRESULT find_free(FATFS* fs, DWORD start, DWORD* found) {
    DWORD c = valid_cluster(fs, start) ? start : 1;
    for (DWORD n = cluster_count(fs); n > 0; n--) {
        if (++c >= fs->n_fatent) c = 2;
        DWORD v;
        FRESULT res = get_fat(fs, c, &v);
        if (res != FR_OK) return res;
        if (v == 0) {
            *found = c;
            return FR_OK;
        }
    }
    *found = 0;
    return FR_OK;
}

FRESULT create_chain(FATFS* fs, DWORD prev, DWORD* clst) {
    FRESULT res;
    if (prev) {
        DWORD v;
        res = next_cluster(fs, prev, &v);
        if (res != FR_OK) return res;
        if (v) {  // the chain already goes on
            *clst = v;
            return FR_OK;
        }
    }
    *clst = 0;
    if (fs->free_clst == 0) return FR_OK;
    DWORD c = 0;
    res = find_free(fs, prev ? prev : fs->last_clst, &c);
    if (res != FR_OK || c == 0) return res;
    res = put_fat(fs, c, end_mark(fs));
    if (res == FR_OK && prev) res = put_fat(fs, prev, c);
    if (res != FR_OK) return res;
    fs->last_clst = c;
    note_free_change(fs, false);
    *clst = c;
    return FR_OK;
}

FRESULT remove_chain(FATFS* fs, DWORD clst, DWORD prev) {
    FRESULT res = FR_OK;
    if (prev) res = put_fat(fs, prev, end_mark(fs));
    for (DWORD n = cluster_count(fs); res == FR_OK && clst; n--) {
        if (n == 0) return FR_INT_ERR;  // longer than the volume: a loop
        DWORD next;
        res = next_cluster(fs, clst, &next);
        if (res == FR_OK) res = put_fat(fs, clst, 0);
        if (res == FR_OK) note_free_change(fs, true);
        clst = next;
    }
    return res;
}

FRESULT count_free(FATFS* fs, DWORD* n) {
    DWORD count = 0;
    for (DWORD c = 2; c < fs->n_fatent; c++) {
        DWORD v;
        FRESULT res = get_fat(fs, c, &v);
        if (res != FR_OK) return res;
        if (v == 0) count++;
    }
    *n = count;
    return FR_OK;
}

}  // namespace fat
