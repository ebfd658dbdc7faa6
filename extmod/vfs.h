// The virtual filesystem: mounts, the current directory, the import search's stat and the
// built-in open.
#pragma once

#include "py/objfun.h"

typedef enum {
    KS_IMPORT_STAT_NO_EXIST,
    KS_IMPORT_STAT_DIR,
    KS_IMPORT_STAT_FILE,
} ks_import_stat_t;

// What `path` names, for the importer and the run cycle.
ks_import_stat_t ks_import_stat(const char *path);
void ks_vfs_chdir_root(void);
// Unmounts the mounts that Python code made; called at the end of every run.
void ks_vfs_umount_heap_mounts(void);
void ks_vfs_gc_collect(void);
bool ks_vfs_has_mounts(void);
void ks_vfs_chdir(const char *path);

// open(file, mode="r", buffering=-1, encoding=None): the built-in `open` and io.open.
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_vfs_open_obj);
