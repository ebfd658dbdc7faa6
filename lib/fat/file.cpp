// Files: opening (and creating or truncating), reading, writing, seeking, truncating, syncing.
// Whole sectors move directly between the caller's buffer and the disk; partial sectors go
// through the volume window. A sector wholly past the end of the file is never read before it is
// written. Position and cluster keep one rule (FIL::clust, see fat.h), and a file can never span
// more clusters than the volume has, which bounds every walk of its chain.
#include "lib/fat/fat_internal.h"

namespace fat {

static FRESULT fail(FIL* fp, FRESULT res) {
    if (res == FR_INT_ERR || res == FR_DISK_ERR) fp->err = res;
    return res;
}

static FRESULT check_file(FIL* fp) {
    if (!fp) return FR_INVALID_OBJECT;
    FRESULT res = validate(fp->fs, fp->id);
    if (res != FR_OK) return res;
    return fp->err ? FRESULT(fp->err) : FR_OK;
}

static bool chain_too_long(const FIL* fp, FSIZE_t pos) {
    return pos / cluster_bytes(fp->fs) >= cluster_count(fp->fs);
}

// Cluster at byte `ofs` from the caller's cluster map; 0 when the map does not reach it.
static DWORD mapped_cluster(const FIL* fp, FSIZE_t ofs) {
    const DWORD* tbl = fp->cltbl + 1;
    DWORD cl = ofs / cluster_bytes(fp->fs);
    for (; tbl[0] != 0; tbl += 2) {
        if (cl < tbl[0]) return tbl[1] + cl;
        cl -= tbl[0];
    }
    return 0;
}

// The cluster holding byte fptr, which starts a cluster; `grow` extends the chain at its end.
static FRESULT step_cluster(FIL* fp, bool grow, DWORD* clst) {
    FATFS* fs = fp->fs;
    FRESULT res = FR_OK;
    if (chain_too_long(fp, fp->fptr)) return FR_INT_ERR;
    if (fp->fptr == 0) {
        *clst = fp->sclust;
        if (*clst == 0 && grow) {
            res = create_chain(fs, 0, clst);
            if (res == FR_OK) fp->sclust = *clst;
        }
        walk_start(&fp->walk, *clst);
    } else if (fp->cltbl && !grow) {
        *clst = mapped_cluster(fp, fp->fptr);
    } else {
        res = grow ? create_chain(fs, fp->clust, clst) : next_cluster(fs, fp->clust, clst);
        if (res == FR_OK && *clst && walk_loops(&fp->walk, *clst)) res = FR_INT_ERR;
    }
    if (res == FR_OK && *clst == 0 && !grow) res = FR_INT_ERR;  // the size says the data goes on
    return res;
}

static LBA_t current_sector(const FIL* fp) {
    FATFS* fs = fp->fs;
    return clust2sect(fs, fp->clust) + (fp->fptr / fs->ssize) % fs->csize;
}

}  // namespace fat

using namespace fat;

FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br) {
    *br = 0;
    FRESULT res = check_file(fp);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_READ)) return FR_DENIED;
    FATFS* fs = fp->fs;
    BYTE* out = static_cast<BYTE*>(buff);
    if (btr > fp->objsize - fp->fptr) btr = fp->objsize - fp->fptr;
    while (btr > 0) {
        if (fp->fptr % cluster_bytes(fs) == 0) {
            DWORD c;
            res = step_cluster(fp, false, &c);
            if (res != FR_OK) return fail(fp, res);
            fp->clust = c;
        }
        LBA_t sect = current_sector(fp);
        UINT ofs = fp->fptr % fs->ssize, n;
        if (ofs == 0 && btr >= fs->ssize) {
            UINT in_cluster = fs->csize - (fp->fptr / fs->ssize) % fs->csize;
            UINT cc = btr / fs->ssize < in_cluster ? btr / fs->ssize : in_cluster;
            res = read_sectors(fs, out, sect, cc);
            n = cc * fs->ssize;
        } else {
            res = move_window(fs, sect);
            n = fs->ssize - ofs < btr ? fs->ssize - ofs : btr;
            if (res == FR_OK) memcpy(out, fs->win + ofs, n);
        }
        if (res != FR_OK) return fail(fp, res);
        out += n;
        fp->fptr += n;
        *br += n;
        btr -= n;
    }
    return FR_OK;
}

// Writes up to one sector's worth through the window, or whole sectors directly.
static FRESULT write_piece(FIL* fp, const BYTE* in, UINT btw, UINT* n) {
    FATFS* fs = fp->fs;
    LBA_t sect = current_sector(fp);
    UINT ofs = fp->fptr % fs->ssize;
    if (ofs == 0 && btw >= fs->ssize) {
        UINT in_cluster = fs->csize - (fp->fptr / fs->ssize) % fs->csize;
        UINT cc = btw / fs->ssize < in_cluster ? btw / fs->ssize : in_cluster;
        *n = cc * fs->ssize;
        return write_sectors(fs, in, sect, cc);
    }
    bool past_end = ofs == 0 && fp->fptr >= fp->objsize;  // nothing in it worth reading
    FRESULT res = past_end ? claim_window(fs, sect) : move_window(fs, sect);
    if (res != FR_OK) return res;
    *n = fs->ssize - ofs < btw ? fs->ssize - ofs : btw;
    memcpy(fs->win + ofs, in, *n);
    fs->wflag = 1;
    return FR_OK;
}

// A handle opened while the disk was writable may outlive that (the drive handed to the USB
// host): every change through it asks the disk again.
static FRESULT check_writable(FIL* fp) {
    FRESULT res = check_file(fp);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    return disk_status_of(fp->fs, true);
}

FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw) {
    *bw = 0;
    FRESULT res = check_writable(fp);
    if (res != FR_OK) return res;
    FATFS* fs = fp->fs;
    const BYTE* in = static_cast<const BYTE*>(buff);
    if (btw > 0xFFFFFFFF - fp->fptr) btw = 0xFFFFFFFF - fp->fptr;  // files stay below 4 GiB
    fp->cltbl = nullptr;  // the chain may change: the caller's map no longer applies
    while (btw > 0) {
        if (fp->fptr % cluster_bytes(fs) == 0) {
            DWORD c;
            res = step_cluster(fp, true, &c);
            if (res != FR_OK) return fail(fp, res);
            if (c == 0) break;  // volume full: a short write
            fp->clust = c;
        }
        UINT n;
        res = write_piece(fp, in, btw, &n);
        if (res != FR_OK) return fail(fp, res);
        in += n;
        fp->fptr += n;
        *bw += n;
        btw -= n;
        if (fp->fptr > fp->objsize) fp->objsize = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    return FR_OK;
}

static FRESULT build_link_map(FIL* fp) {
    FATFS* fs = fp->fs;
    DWORD* tbl = fp->cltbl;
    DWORD room = tbl[0], used = 1;  // the size word, then (count, first) pairs, then 0
    DWORD clst = fp->sclust, walked = 0;
    while (clst != 0) {
        DWORD first = clst, count = 0, prev;
        do {
            if (++walked > cluster_count(fs)) return FR_INT_ERR;
            prev = clst;
            count++;
            FRESULT res = next_cluster(fs, clst, &clst);
            if (res != FR_OK) return res;
        } while (clst == prev + 1);
        if (used + 1 < room) {
            tbl[used] = count;
            tbl[used + 1] = first;
        }
        used += 2;
    }
    tbl[0] = used + 1;
    if (used + 1 > room) return FR_NOT_ENOUGH_CORE;
    tbl[used] = 0;
    return FR_OK;
}

static FRESULT seek_mapped(FIL* fp, FSIZE_t ofs) {
    if (ofs > fp->objsize) ofs = fp->objsize;
    fp->fptr = ofs;
    if (ofs > 0) {
        fp->clust = mapped_cluster(fp, ofs - 1);
        if (fp->clust == 0) return FR_INT_ERR;
    }
    return FR_OK;
}

// Walks (and in write mode grows) the chain cluster by cluster up to `ofs`.
static FRESULT seek_chain(FIL* fp, FSIZE_t ofs) {
    FATFS* fs = fp->fs;
    DWORD bcs = cluster_bytes(fs);
    FSIZE_t old = fp->fptr;
    bool grow = fp->flag & FA_WRITE;
    fp->fptr = 0;
    if (ofs == 0) return FR_OK;
    DWORD clst;
    if (old > 0 && (ofs - 1) / bcs >= (old - 1) / bcs) {
        fp->fptr = (old - 1) & ~FSIZE_t(bcs - 1);  // go on from the current cluster
        ofs -= fp->fptr;
        clst = fp->clust;
    } else {
        FRESULT res = step_cluster(fp, grow, &clst);
        if (res != FR_OK) return res;
        if (clst == 0) return FR_OK;  // empty file and a full volume
        fp->clust = clst;
    }
    while (ofs > bcs) {
        ofs -= bcs;
        fp->fptr += bcs;
        FRESULT res = step_cluster(fp, grow, &clst);
        if (res != FR_OK) return res;
        if (clst == 0) return FR_OK;  // the volume is full: stop at the end of the chain
        fp->clust = clst;
    }
    fp->fptr += ofs;
    return FR_OK;
}

// Grows the file from its end to `ofs` with zero bytes, so that the gap never shows what freed
// clusters held before. On a full volume it stops where the space ends.
static FRESULT fill_gap(FIL* fp, FSIZE_t ofs) {
    static const BYTE zeros[64] = {};
    FRESULT res = seek_chain(fp, fp->objsize);
    while (res == FR_OK && fp->fptr < ofs) {
        FSIZE_t left = ofs - fp->fptr;
        UINT n = left < sizeof(zeros) ? UINT(left) : UINT(sizeof(zeros)), done;
        res = f_write(fp, zeros, n, &done);
        if (done < n) break;
    }
    return res;
}

FRESULT f_lseek(FIL* fp, FSIZE_t ofs) {
    FRESULT res = check_file(fp);
    if (res != FR_OK) return res;
    if (ofs == CREATE_LINKMAP) return fp->cltbl ? fail(fp, build_link_map(fp)) : FR_INVALID_PARAMETER;
    if (fp->cltbl) return fail(fp, seek_mapped(fp, ofs));
    if (ofs > fp->objsize && !(fp->flag & FA_WRITE)) ofs = fp->objsize;
    if (ofs > fp->objsize) {
        res = check_writable(fp);
        return res != FR_OK ? res : fill_gap(fp, ofs);
    }
    return fail(fp, seek_chain(fp, ofs));
}

FRESULT f_truncate(FIL* fp) {
    FRESULT res = check_writable(fp);
    if (res != FR_OK) return res;
    if (fp->fptr >= fp->objsize) return FR_OK;
    FATFS* fs = fp->fs;
    fp->cltbl = nullptr;
    if (fp->fptr == 0) {
        res = remove_chain(fs, fp->sclust, 0);
        fp->sclust = 0;
    } else {
        DWORD next;
        res = next_cluster(fs, fp->clust, &next);
        if (res == FR_OK && next != 0) res = remove_chain(fs, next, fp->clust);
    }
    fp->objsize = fp->fptr;
    fp->flag |= FA_MODIFIED;
    return fail(fp, res);
}

FRESULT f_sync(FIL* fp) {
    FRESULT res = check_file(fp);
    if (res != FR_OK || !(fp->flag & FA_MODIFIED)) return res;
    res = disk_status_of(fp->fs, true);
    if (res != FR_OK) return res;
    FATFS* fs = fp->fs;
    res = move_window(fs, fp->dir_sect);
    if (res != FR_OK) return fail(fp, res);
    BYTE* e = fs->win + fp->dir_ofs;
    e[de::attr] |= AM_ARC;
    st_clust(fs, e, fp->sclust);
    st32(e + de::size, fp->objsize);
    stamp_entry(e, get_fattime(), false);
    fs->wflag = 1;
    fp->flag &= BYTE(~FA_MODIFIED);
    // The file's entry is complete in the window: a disk that fails to take it or to sync
    // leaves the file sound (not a sticky error), and the next sync tries again.
    return sync_fs(fs);
}

// The handle is closed whatever the sync answers (its lock must not outlive it); the answer
// says whether its data reached the disk.
FRESULT f_close(FIL* fp) {
    FRESULT res = f_sync(fp);
    if (fp && (fp->flag & FA_WRITE) && validate(fp->fs, fp->id) == FR_OK) lock_release(fp);
    if (fp) fp->fs = nullptr;
    return res;
}

// ---- opening ------------------------------------------------------------------------------

// Empties an existing file being opened with FA_CREATE_ALWAYS.
static FRESULT empty_entry(DIR* dj, DWORD tm) {
    FATFS* fs = dj->fs;
    BYTE* e = dir_entry(dj);
    DWORD clst = ld_clust(fs, e);
    st_clust(fs, e, 0);
    st32(e + de::size, 0);
    e[de::attr] = AM_ARC;
    stamp_entry(e, tm, true);
    fs->wflag = 1;
    if (clst == 0) return FR_OK;
    LBA_t dsect = fs->winsect;
    FRESULT res = remove_chain(fs, clst, 0);
    if (res == FR_OK) res = move_window(fs, dsect);  // keep the entry in the window for the caller
    return res;
}

// Finds or makes the entry; a new or emptied file gets FA_CREATE_ALWAYS so its entry is written.
static FRESULT open_or_create(DIR* dj, const char* path, BYTE* mode_io) {
    BYTE mode = *mode_io;
    FATFS* fs = dj->fs;
    FRESULT res = follow_path(dj, path);
    if (res == FR_OK && (dj->fn[NSFLAG] & NS_NONAME)) return FR_INVALID_NAME;
    // A file open for writing is not opened for writing again (nor emptied); the check comes
    // before anything changes, also for a new file (the table may be full).
    bool exists_refused = res == FR_OK && (mode & FA_CREATE_NEW);  // FR_EXIST comes first
    if ((mode & (FA_WRITE | FA_CREATE_ALWAYS)) && (res == FR_OK || res == FR_NO_FILE) && !exists_refused) {
        LBA_t sect = res == FR_OK ? fs->winsect : NO_SECTOR;
        UINT ofs = res == FR_OK ? UINT(dir_entry(dj) - fs->win) : 0;
        FRESULT locked = lock_check(fs, sect, ofs);
        if (locked != FR_OK) return locked;
    }
    bool create = mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW);
    if (!create) {
        if (res != FR_OK) return res;
        BYTE a = dir_entry(dj)[de::attr];
        if (a & AM_DIR) return FR_NO_FILE;
        return (mode & FA_WRITE) && (a & AM_RDO) ? FR_DENIED : FR_OK;
    }
    DWORD tm = get_fattime();
    if (res == FR_NO_FILE) {
        res = dir_register(dj);
        if (res != FR_OK) return res;
        BYTE* e = dir_entry(dj);
        e[de::attr] = AM_ARC;
        stamp_entry(e, tm, true);
        fs->wflag = 1;
        *mode_io |= FA_CREATE_ALWAYS;
        return FR_OK;
    }
    if (res != FR_OK) return res;
    BYTE a = dir_entry(dj)[de::attr];
    if (a & (AM_RDO | AM_DIR)) return FR_DENIED;
    if (mode & FA_CREATE_NEW) return FR_EXIST;
    return (mode & FA_CREATE_ALWAYS) ? empty_entry(dj, tm) : FR_OK;
}

FRESULT f_open(FATFS* fs, FIL* fp, const TCHAR* path, BYTE mode) {
    if (!fp) return FR_INVALID_OBJECT;
    fp->fs = nullptr;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW | FA_SEEKEND;
    bool for_write = mode & (FA_WRITE | FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW);
    FRESULT res = enter(fs, for_write);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = open_or_create(&dj, path, &mode);
    if (res != FR_OK) return res;
    const BYTE* e = dir_entry(&dj);
    DWORD sclust = ld_clust(fs, e);
    FSIZE_t size = ld32(e + de::size);
    bool sane = sclust == 0 ? size == 0 : valid_cluster(fs, sclust);
    if (!sane || uint64_t(size) > uint64_t(cluster_count(fs)) * cluster_bytes(fs)) return FR_INT_ERR;
    *fp = FIL{};
    fp->flag = BYTE(mode & (FA_READ | FA_WRITE));
    if (mode & FA_CREATE_ALWAYS) fp->flag |= FA_MODIFIED;
    fp->sclust = sclust;
    walk_start(&fp->walk, sclust);
    fp->objsize = size;
    fp->dir_sect = fs->winsect;
    fp->dir_ofs = WORD(e - fs->win);
    fp->fs = fs;
    fp->id = fs->id;
    if (mode & FA_SEEKEND) {
        res = f_lseek(fp, size);
        if (res != FR_OK) {
            fp->fs = nullptr;
            return res;
        }
    }
    if (fp->flag & FA_WRITE) lock_take(fs, fp->dir_sect, fp->dir_ofs);
    return FR_OK;
}
