// The virtual filesystem. No drive is mounted yet: nothing exists.
#include "extmod/vfs.h"

ks_import_stat_t ks_import_stat(const char *) { return KS_IMPORT_STAT_NO_EXIST; }
void ks_vfs_chdir_root(void) {}
void ks_vfs_umount_heap_mounts(void) {}
void ks_vfs_gc_collect(void) {}
bool ks_vfs_has_mounts(void) { return false; }
void ks_vfs_chdir(const char *) {}
