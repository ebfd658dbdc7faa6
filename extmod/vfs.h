// The virtual filesystem: mounts, the current directory, the import search's stat and the
// built-in open.
//
// A mount table of records, newest first, each holding a filesystem object at an absolute
// path; the root record ("/", the internal drive) is static and always last. Paths are looked
// up against it, and each operation is forwarded to the filesystem object by calling its
// method of the same name, so any object with those methods can be mounted; VfsFat answers
// them over the FAT layer. The table, the current filesystem and the current directory
// outlive nothing: mounts made by Python code and the directory are dropped at the end of
// every run (the root record stays).
#pragma once

#include <stddef.h>

#include "py/obj.h"
#include "py/objfun.h"
#include "py/seam.h"

struct ks_vfs_mount_t {
    const char *str;   // absolute, no trailing slash; "/" for the root
    size_t len;        // 0: the record is unused (the volume is absent)
    ks_obj_t obj;      // the filesystem object
    ks_vfs_mount_t *next;
};

// Lookup results besides a record.
#define KS_VFS_NONE (reinterpret_cast<ks_vfs_mount_t *>(1))  // no mount holds the path
#define KS_VFS_ROOT (reinterpret_cast<ks_vfs_mount_t *>(0))  // the path is "/" itself

struct ks_vfs_state_t {
    ks_vfs_mount_t *vfs_mount_table;  // head of the table
    ks_vfs_mount_t *vfs_cur;          // the filesystem of the current directory, or null
    ks_obj_t cwd_path;                // absolute path str, or null for "/"
};
extern ks_vfs_state_t ks_vfs_state;

// The mount holding `path` and in *path_out the path below it (the whole path for the root
// record); KS_VFS_ROOT or KS_VFS_NONE.
ks_vfs_mount_t *ks_vfs_lookup_path(const char *path, const char **path_out);
// `path` made absolute against the current directory, ".." components resolved: a new str.
ks_obj_t common_hal_os_path_abspath(ks_obj_t path);
// Calls `method` of the filesystem of `mount` with the arguments; raises OSError ENODEV for
// KS_VFS_NONE and EPERM for KS_VFS_ROOT.
ks_obj_t ks_vfs_proxy_call(ks_vfs_mount_t *mount, qstr method, size_t n_args, const ks_obj_t *args);
// Puts a record at the head of the table.
void ks_vfs_mount_record(ks_vfs_mount_t *record);
// Unmounts by path string or filesystem object.
ks_obj_t ks_vfs_umount(ks_obj_t mnt_in);
// The filesystem object mounted exactly at the absolute `path`, or null.
ks_obj_t ks_vfs_mounted_at(const char *path, size_t len);
// open(file, mode) of the built-in `open`.
ks_obj_t ks_vfs_open(ks_obj_t file, ks_obj_t mode);

// ks_vfs_import_stat(path), what a path names for the importer and the run cycle, and the
// built-in open, ks_vfs_open_obj, are named in py/seam.h.

// Resolves the "." and ".." components of the absolute path in `v` in place (".." never
// climbs above the root); empty components go too, and the root is "/".
void ks_vfs_normalise_path(vstr_t *v);
// The current directory "/" on the root volume (at every interpreter start).
void ks_vfs_chdir_root(void);
// Unmounts the mounts that Python code made; called at the end of every run.
void ks_vfs_umount_heap_mounts(void);
void ks_vfs_gc_collect(void);
bool ks_vfs_has_mounts(void);
// os.chdir(path) for the supervisor (a configured working directory); errors are ignored.
void ks_vfs_chdir(const char *path);


// The text form and the method table that every file type shares (the host view's files too):
// the generic stream methods over the type's stream record.
void ks_vfs_file_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind);
extern const ks_obj_dict_t ks_vfs_file_locals_dict;
