// Reading the tree: directory handles (open, read, close) and f_stat. Listing skips deleted
// entries, long-name pieces, the volume label and the "." and ".." entries.
#include "lib/fat/fat_internal.h"

using namespace fat;

FRESULT f_opendir(FATFS* fs, DIR* dp, const TCHAR* path) {
    if (!dp) return FR_INVALID_OBJECT;
    dp->fs = nullptr;
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = follow_path(&dj, path);
    if (res == FR_OK && !(dj.fn[NSFLAG] & NS_NONAME)) {
        const BYTE* e = dir_entry(&dj);
        res = (e[de::attr] & AM_DIR) ? dir_cluster_of(fs, e, &dj.sclust) : FR_NO_PATH;
        if (res == FR_OK) res = dir_sdi(&dj, 0);
    }
    if (res == FR_NO_FILE) return FR_NO_PATH;
    if (res != FR_OK) return res;
    dj.id = fs->id;
    *dp = dj;
    return FR_OK;
}

FRESULT f_readdir(DIR* dp, FILINFO* fno) {
    if (!dp) return FR_INVALID_OBJECT;
    FRESULT res = validate(dp->fs, dp->id);
    if (res != FR_OK) return res;
    if (!fno) return dir_sdi(dp, 0);
    res = dir_read(dp, false);
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        fno->altname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) return res;
    get_fileinfo(dp, fno);
    res = dir_next(dp, false);
    if (res == FR_NO_FILE) {
        dp->sect = 0;  // the next call reports the end
        return FR_OK;
    }
    return res;
}

FRESULT f_closedir(DIR* dp) {
    if (!dp) return FR_INVALID_OBJECT;
    FRESULT res = validate(dp->fs, dp->id);
    if (res == FR_OK) dp->fs = nullptr;
    return res;
}

FRESULT f_stat(FATFS* fs, const TCHAR* path, FILINFO* fno) {
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    DIR dj{};
    dj.fs = fs;
    res = follow_path(&dj, path);
    if (res == FR_OK && (dj.fn[NSFLAG] & NS_NONAME)) return FR_INVALID_NAME;
    if (res != FR_OK) return res;
    if (fno) {
        // follow_path compared names: the long name must now be read back for the caller.
        res = dir_sdi(&dj, dj.blk_ofs);
        if (res == FR_OK) res = dir_read(&dj, false);
        if (res == FR_OK) get_fileinfo(&dj, fno);
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}
