// Changing the tree: f_mkdir, f_unlink, f_rename, f_replace and f_utime. Each writes new structures before
// it unlinks old ones (a new entry before the old is removed, a directory's cluster before its
// entry), so an interrupted change leaks space at worst; each ends by syncing the volume.
#include "lib/fat/fat_internal.h"

namespace fat {

// Follows `path` to an existing object other than a directory the path only implies.
static FRESULT find_object(FATFS* fs, DIR* dj, const char* path) {
    *dj = DIR{};
    dj->fs = fs;
    FRESULT res = follow_path(dj, path);
    if (res == FR_OK && (dj->fn[NSFLAG] & NS_NONAME)) return FR_INVALID_NAME;
    return res;
}

static FRESULT dir_is_empty(FATFS* fs, DWORD clst) {
    DIR d{};
    d.fs = fs;
    d.sclust = clst;
    FRESULT res = dir_sdi(&d, 0);
    if (res == FR_OK) res = dir_read(&d, false);
    if (res == FR_NO_FILE) return FR_OK;
    return res == FR_OK ? FR_DENIED : res;
}

// Whether `clst` is `dir` or lies below it: moving a directory there would cut it off the tree.
static FRESULT is_within(FATFS* fs, DWORD clst, DWORD dir, bool* within) {
    FAT_WALK walk;
    walk_start(&walk, clst);
    while (clst != 0) {
        if (clst == dir) {
            *within = true;
            return FR_OK;
        }
        FRESULT res = parent_of(fs, clst, &clst);
        if (res != FR_OK) return res;
        if (clst != 0 && walk_loops(&walk, clst)) return FR_INT_ERR;  // a ".." loop
    }
    *within = false;
    return FR_OK;
}

static FRESULT write_dot_entries(FATFS* fs, DWORD clst, DWORD parent, DWORD tm) {
    FRESULT res = dir_clear(fs, clst);  // leaves the zeroed first sector in the window
    if (res != FR_OK) return res;
    for (UINT i = 0; i < 2; i++) {
        BYTE* e = fs->win + i * SZDIRE;
        memset(e, ' ', 11);
        memset(e, '.', i + 1);
        e[de::attr] = AM_DIR;
        stamp_entry(e, tm, true);
        st_clust(fs, e, i == 0 ? clst : parent);
    }
    fs->wflag = 1;
    return sync_window(fs);
}

// Points the ".." entry of a moved directory at its new parent.
static FRESULT relink_parent(FATFS* fs, DWORD clst, DWORD parent) {
    FRESULT res = move_window(fs, clust2sect(fs, clst));
    if (res != FR_OK) return res;
    BYTE* e = fs->win + SZDIRE;
    if (e[0] != '.' || e[1] != '.') return FR_INT_ERR;
    st_clust(fs, e, parent);
    fs->wflag = 1;
    return FR_OK;
}

static FRESULT finish(FATFS* fs, FRESULT res) {
    return res == FR_OK ? sync_fs(fs) : res;
}

}  // namespace fat

using namespace fat;

FRESULT f_mkdir(FATFS* fs, const TCHAR* path) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = follow_path(&dj, path);
    if (res == FR_OK) return FR_EXIST;
    if (res != FR_NO_FILE) return res;
    DWORD clst;
    res = create_chain(fs, 0, &clst);
    if (res != FR_OK) return res;
    if (clst == 0) return FR_DENIED;
    DWORD tm = get_fattime();
    res = write_dot_entries(fs, clst, dj.sclust, tm);
    if (res == FR_OK) res = dir_register(&dj);
    if (res != FR_OK) {
        (void)remove_chain(fs, clst, 0);  // give the cluster back; the first error is reported
        (void)sync_fs(fs);
        return res;
    }
    BYTE* e = dir_entry(&dj);
    e[de::attr] = AM_DIR;
    stamp_entry(e, tm, true);
    st_clust(fs, e, clst);
    fs->wflag = 1;
    return finish(fs, FR_OK);
}

FRESULT f_unlink(FATFS* fs, const TCHAR* path) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    DIR dj;
    res = find_object(fs, &dj, path);
    if (res != FR_OK) return res;
    const BYTE* e = dir_entry(&dj);
    if (lock_held(fs, fs->winsect, UINT(e - fs->win))) return FR_LOCKED;  // an open file
    if (e[de::attr] & AM_RDO) return FR_DENIED;
    DWORD clst = ld_clust(fs, e);
    if (e[de::attr] & AM_DIR) {
        res = dir_cluster_of(fs, e, &clst);
        if (res == FR_OK && clst == fs->cdir) res = FR_DENIED;  // the current directory
        if (res == FR_OK) res = dir_is_empty(fs, clst);
        if (res != FR_OK) return res;
    } else if (clst != 0 && !valid_cluster(fs, clst)) {
        return FR_INT_ERR;
    }
    res = dir_remove(&dj);
    if (res == FR_OK && clst != 0) res = remove_chain(fs, clst, 0);
    return finish(fs, res);
}

FRESULT f_rename(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    DIR djo, djn;
    res = find_object(fs, &djo, path_old);
    if (res != FR_OK) return res;
    if (lock_held(fs, fs->winsect, UINT(dir_entry(&djo) - fs->win))) return FR_LOCKED;  // an open file
    BYTE saved[SZDIRE];
    memcpy(saved, dir_entry(&djo), SZDIRE);
    bool is_dir = saved[de::attr] & AM_DIR;
    DWORD clst = 0;
    if (is_dir && (res = dir_cluster_of(fs, saved, &clst)) != FR_OK) return res;

    res = find_object(fs, &djn, path_new);
    if (res == FR_OK) {  // only the same object under another case may be found
        bool same = djn.sclust == djo.sclust && djn.index == djo.index;
        if (!same) return FR_EXIST;
        res = FR_NO_FILE;
    }
    if (res != FR_NO_FILE) return res;
    if (is_dir) {
        bool within;
        res = is_within(fs, djn.sclust, clst, &within);
        if (res != FR_OK) return res;
        if (within) return FR_INVALID_NAME;
    }
    res = dir_register(&djn);
    if (res != FR_OK) return res;
    BYTE* e = dir_entry(&djn);
    memcpy(e + de::crt_tenth, saved + de::crt_tenth, SZDIRE - de::crt_tenth);
    e[de::attr] = is_dir ? saved[de::attr] : BYTE(saved[de::attr] | AM_ARC);
    fs->wflag = 1;
    if (is_dir && djn.sclust != djo.sclust) res = relink_parent(fs, clst, djn.sclust);
    if (res == FR_OK) res = dir_remove(&djo);
    return finish(fs, res);
}

FRESULT f_replace(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    DIR djo, djn;
    res = find_object(fs, &djo, path_old);
    if (res != FR_OK) return res;
    if (lock_held(fs, fs->winsect, UINT(dir_entry(&djo) - fs->win))) return FR_LOCKED;
    BYTE saved[SZDIRE];
    memcpy(saved, dir_entry(&djo), SZDIRE);
    res = find_object(fs, &djn, path_new);
    if (res == FR_NO_FILE || (res == FR_OK && djn.sclust == djo.sclust && djn.index == djo.index)) {
        return f_rename(fs, path_old, path_new);  // nothing to replace (or only the case changes)
    }
    if (res != FR_OK) return res;
    BYTE* e = dir_entry(&djn);
    if ((saved[de::attr] | e[de::attr]) & AM_DIR) return FR_DENIED;  // files only
    if (e[de::attr] & AM_RDO) return FR_DENIED;
    if (lock_held(fs, fs->winsect, UINT(e - fs->win))) return FR_LOCKED;
    DWORD replaced = ld_clust(fs, e);
    // The one sector write after which the new name holds the old name's data.
    memcpy(e + de::crt_tenth, saved + de::crt_tenth, SZDIRE - de::crt_tenth);
    e[de::attr] = BYTE(saved[de::attr] | AM_ARC);
    fs->wflag = 1;
    res = sync_window(fs);
    if (res == FR_OK) res = dir_remove(&djo);
    if (res == FR_OK && valid_cluster(fs, replaced)) res = remove_chain(fs, replaced, 0);
    return finish(fs, res);
}

FRESULT f_utime(FATFS* fs, const TCHAR* path, const FILINFO* fno) {
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    DIR dj;
    res = find_object(fs, &dj, path);
    if (res != FR_OK) return res;
    BYTE* e = dir_entry(&dj);
    st16(e + de::wrt_time, fno->ftime);
    st16(e + de::wrt_date, fno->fdate);
    fs->wflag = 1;
    return finish(fs, FR_OK);
}
