// Sector access of a volume: every read and write is checked against the volume's bounds here,
// so no damaged number elsewhere can reach outside it. The one window per volume caches a single
// sector; a dirty FAT sector is written to every FAT copy when it leaves the window.
#include "lib/fat/fat_internal.h"

namespace fat {

static bool in_volume(const FATFS* fs, LBA_t sect, UINT n) {
    return n > 0 && sect >= fs->volbase &&
           uint64_t(sect) + n <= uint64_t(fs->volbase) + fs->volsize;
}

static FRESULT result_of(DRESULT r) {
    switch (r) {
    case RES_OK: return FR_OK;
    case RES_WRPRT: return FR_WRITE_PROTECTED;
    case RES_NOTRDY: return FR_NOT_READY;
    default: return FR_DISK_ERR;
    }
}

static bool window_in(const FATFS* fs, LBA_t sect, UINT n) {
    return fs->winsect != NO_SECTOR && fs->winsect - sect < n;
}

FRESULT read_sectors(FATFS* fs, BYTE* buf, LBA_t sect, UINT n) {
    if (!in_volume(fs, sect, n)) return FR_INT_ERR;
    FRESULT res = result_of(disk_read(fs->drv, buf, sect, n));
    if (res == FR_OK && fs->wflag && window_in(fs, sect, n)) {
        // The window holds a newer copy of one of these sectors.
        memcpy(buf + (fs->winsect - sect) * fs->ssize, fs->win, fs->ssize);
    }
    return res;
}

FRESULT write_sectors(FATFS* fs, const BYTE* buf, LBA_t sect, UINT n) {
    if (!in_volume(fs, sect, n)) return FR_INT_ERR;
    FRESULT res = result_of(disk_write(fs->drv, buf, sect, n));
    if (res == FR_OK && window_in(fs, sect, n)) {
        // Keep the window equal to the disk so it is neither stale nor written back over this.
        memcpy(fs->win, buf + (fs->winsect - sect) * fs->ssize, fs->ssize);
        fs->wflag = 0;
    }
    return res;
}

FRESULT sync_window(FATFS* fs) {
    if (!fs->wflag) return FR_OK;
    LBA_t sect = fs->winsect;
    if (!in_volume(fs, sect, 1)) return FR_INT_ERR;
    FRESULT res = result_of(disk_write(fs->drv, fs->win, sect, 1));
    if (res != FR_OK) return res;
    fs->wflag = 0;
    if (sect - fs->fatbase < fs->fsize) {
        for (UINT i = 1; i < fs->n_fats; i++) {  // mirror into the other FAT copies
            sect += fs->fsize;
            if (!in_volume(fs, sect, 1)) return FR_INT_ERR;
            res = result_of(disk_write(fs->drv, fs->win, sect, 1));
            if (res != FR_OK) return res;
        }
    }
    return FR_OK;
}

FRESULT move_window(FATFS* fs, LBA_t sect) {
    if (sect == fs->winsect) return FR_OK;
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    if (!in_volume(fs, sect, 1)) return FR_INT_ERR;
    res = result_of(disk_read(fs->drv, fs->win, sect, 1));
    fs->winsect = res == FR_OK ? sect : NO_SECTOR;
    return res;
}

FRESULT claim_window(FATFS* fs, LBA_t sect) {
    if (sect == fs->winsect) return FR_OK;
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    if (!in_volume(fs, sect, 1)) return FR_INT_ERR;
    memset(fs->win, 0, fs->ssize);
    fs->winsect = sect;
    return FR_OK;
}

void drop_window(FATFS* fs) {
    fs->winsect = NO_SECTOR;
    fs->wflag = 0;
}

static FRESULT write_fsinfo(FATFS* fs) {
    FRESULT res = move_window(fs, fs->fsi_sect);
    if (res != FR_OK) return res;
    BYTE* w = fs->win;
    if (ld32(w + fsi::lead) != fsi::lead_sig || ld32(w + fsi::strct) != fsi::struct_sig) {
        memset(w, 0, fs->ssize);
        st32(w + fsi::lead, fsi::lead_sig);
        st32(w + fsi::strct, fsi::struct_sig);
        st32(w + fsi::trail, fsi::trail_sig);
    }
    st32(w + fsi::free_count, fs->free_clst);
    st32(w + fsi::next_free, fs->last_clst);
    fs->wflag = 1;
    fs->fsi_flag = 0;
    return sync_window(fs);
}

FRESULT sync_fs(FATFS* fs) {
    FRESULT res = sync_window(fs);
    if (res == FR_OK && fs->fs_type == FS_FAT32 && fs->fsi_flag && fs->fsi_sect) {
        res = write_fsinfo(fs);
    }
    if (res == FR_OK && disk_ioctl(fs->drv, CTRL_SYNC, nullptr) != RES_OK) res = FR_DISK_ERR;
    return res;
}

FRESULT disk_status_of(FATFS* fs, bool for_write) {
    DSTATUS st = 0;
    if (disk_ioctl(fs->drv, IOCTL_STATUS, &st) != RES_OK) st = 0;  // no status: assume ready
    if (st & STA_NOINIT) return FR_NOT_READY;
    if (for_write && (st & STA_PROTECT)) return FR_WRITE_PROTECTED;
    return FR_OK;
}

}  // namespace fat
