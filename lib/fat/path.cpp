// Paths: walking components from the root or the current directory ("." stays, ".." follows the
// directory's ".." entry, and stays at the root), the current directory, and rebuilding its path
// by climbing ".." links. A climb is bounded by the caller's buffer, so a ".." loop cannot hang.
#include "lib/fat/fat_internal.h"

namespace fat {

static const BYTE dotdot_name[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

FRESULT parent_of(FATFS* fs, DWORD clst, DWORD* parent) {
    DIR d{};
    d.fs = fs;
    d.sclust = clst;
    FRESULT res = dir_sdi(&d, 1);
    if (res == FR_OK) res = dir_load(&d);
    if (res != FR_OK) return res;
    const BYTE* e = dir_entry(&d);
    if (memcmp(e, dotdot_name, 11) != 0 || !(e[de::attr] & AM_DIR)) return FR_INT_ERR;
    return dir_cluster_of(fs, e, parent);
}

static bool is_separator(char c) { return c == '/' || c == '\\'; }

// Ends with dp on the entry of the last component, or, with NS_NONAME, on the directory the
// path names by itself ("", "/", "a/..", ".").
FRESULT follow_path(DIR* dp, const char* path) {
    FATFS* fs = dp->fs;
    dp->sclust = fs->cdir;
    if (is_separator(*path)) dp->sclust = 0;
    while (is_separator(*path)) path++;
    if (*path == 0) {
        dp->fn[NSFLAG] = NS_NONAME;
        return dir_sdi(dp, 0);
    }
    for (;;) {
        FRESULT res = create_name(dp, &path);
        if (res != FR_OK) return res;
        BYTE ns = dp->fn[NSFLAG];
        if (ns & NS_DOT) {
            if (dp->fn[1] == '.' && dp->sclust != 0) res = parent_of(fs, dp->sclust, &dp->sclust);
            if (res != FR_OK) return res;
            if (ns & NS_LAST) {
                dp->fn[NSFLAG] = NS_NONAME;
                return dir_sdi(dp, 0);
            }
            continue;
        }
        res = dir_find(dp);
        if (res != FR_OK) return res == FR_NO_FILE && !(ns & NS_LAST) ? FR_NO_PATH : res;
        if (ns & NS_LAST) return FR_OK;
        const BYTE* e = dir_entry(dp);
        if (!(e[de::attr] & AM_DIR)) return FR_NO_PATH;
        res = dir_cluster_of(fs, e, &dp->sclust);
        if (res != FR_OK) return res;
    }
}

// Finds the name under which `parent` lists the directory starting at `clst`.
static FRESULT name_in_parent(FATFS* fs, DWORD parent, DWORD clst, FILINFO* fno) {
    DIR d{};
    d.fs = fs;
    d.sclust = parent;
    FRESULT res = dir_sdi(&d, 0);
    while (res == FR_OK) {
        res = dir_read(&d, false);
        if (res == FR_NO_FILE) return FR_INT_ERR;  // not listed: the tree is damaged
        if (res != FR_OK) break;
        const BYTE* e = dir_entry(&d);
        DWORD c;
        if ((e[de::attr] & AM_DIR) && dir_cluster_of(fs, e, &c) == FR_OK && c == clst) {
            get_fileinfo(&d, fno);
            return FR_OK;
        }
        res = dir_next(&d, false);
        if (res == FR_NO_FILE) return FR_INT_ERR;
    }
    return res;
}

}  // namespace fat

using namespace fat;

FRESULT f_chdir(FATFS* fs, const TCHAR* path) {
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = follow_path(&dj, path);
    if (res == FR_OK && !(dj.fn[NSFLAG] & NS_NONAME)) {
        const BYTE* e = dir_entry(&dj);
        res = (e[de::attr] & AM_DIR) ? dir_cluster_of(fs, e, &dj.sclust) : FR_NO_PATH;
    }
    if (res == FR_OK) fs->cdir = dj.sclust;
    return res == FR_NO_FILE ? FR_NO_PATH : res;
}

FRESULT f_getcwd(FATFS* fs, TCHAR* buff, UINT len) {
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    if (len < 2) return FR_NOT_ENOUGH_CORE;
    UINT i = len;
    buff[--i] = 0;
    FILINFO fno;
    for (DWORD clst = fs->cdir; clst != 0;) {
        DWORD parent;
        res = parent_of(fs, clst, &parent);
        if (res == FR_OK) res = name_in_parent(fs, parent, clst, &fno);
        if (res != FR_OK) return res;
        UINT n = UINT(strlen(fno.fname));
        if (i < n + 1) return FR_NOT_ENOUGH_CORE;
        i -= n;
        memcpy(buff + i, fno.fname, n);
        buff[--i] = '/';
        clst = parent;
    }
    if (i == len - 1) buff[--i] = '/';
    memmove(buff, buff + i, len - i);
    return FR_OK;
}
