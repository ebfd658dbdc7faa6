// The virtual filesystem, before any drive can be mounted: nothing exists on the board, so
// every stat answers "absent" and open fails with ENOENT.
//
// The host simulator's stand-in lets imports find source files relative to the directory
// it runs in (the file reader, py/reader_posix.cpp, opens them), so that scripts can be
// tried with their modules beside them. Absolute paths stay on the board's side, where
// nothing is mounted: sys.path's "/" and "/lib" never reach the host's own root.
#include "extmod/vfs.h"

#include "py/runtime.h"

#ifdef QLN_HOST
#include <sys/stat.h>

ks_import_stat_t ks_import_stat(const char *path) {
    struct stat st;
    if (path[0] == '/' || path[0] == '\0' || stat(path, &st) != 0) {
        return KS_IMPORT_STAT_NO_EXIST;
    }
    if (S_ISDIR(st.st_mode)) {
        return KS_IMPORT_STAT_DIR;
    }
    return S_ISREG(st.st_mode) ? KS_IMPORT_STAT_FILE : KS_IMPORT_STAT_NO_EXIST;
}
#else
ks_import_stat_t ks_import_stat(const char *) { return KS_IMPORT_STAT_NO_EXIST; }
#endif

void ks_vfs_chdir_root(void) {}
void ks_vfs_umount_heap_mounts(void) {}
void ks_vfs_gc_collect(void) {}
bool ks_vfs_has_mounts(void) { return false; }
void ks_vfs_chdir(const char *) {}

// No drive: no file to open.
static ks_obj_t vfs_open(size_t, const ks_obj_t *, ks_map_t *) {
    constexpr int ENOENT_NUMBER = 2;
    ks_raise_OSError(ENOENT_NUMBER);
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_vfs_open_obj, 1, vfs_open);
