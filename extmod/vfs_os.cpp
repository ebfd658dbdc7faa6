// The path operations of the os module over the virtual filesystem: each path is made
// absolute against the current directory, looked up in the mount table and handed to the
// filesystem's method of the same name.
#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"

// Finds the mount that a path belongs to and calls that filesystem's method by name through
// ks_vfs_proxy_call. The lookup yields the mount, the path inside it and, where asked for, the
// absolute path; rename does its own lookup on plain strings. chdir stores the current path and
// mount in ks_vfs_state, getcwd reads the path back, and listdir falls back on it. sync takes no
// path and walks the mount table instead.
ks_vfs_mount_t *ks_vfs_lookup_obj(ks_obj_t path, bool strip_slashes, ks_obj_t *path_out, ks_obj_t *abs_out);

ks_obj_t ks_vfs_chdir_obj(ks_obj_t path) {
    ks_obj_t sub = KS_OBJ_NULL, abs = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, true, &sub, &abs);
    ks_vfs_proxy_call(m, KS_QSTR_chdir, 1, &sub);
    // Only a directory the filesystem accepted becomes the current one.
    ks_vfs_state.cwd_path = abs;
    // Kept in step with cwd_path: a mount left over from the old directory would disagree with the
    // path getcwd reports.
    ks_vfs_state.vfs_cur = m;
    return ks_const_none;
}

ks_obj_t ks_vfs_getcwd(void) {
    // A null cwd_path stands for the root, so callers get a usable string before any directory has
    // been stored.
    if (ks_vfs_state.cwd_path == KS_OBJ_NULL) {
        return KS_OBJ_NEW_QSTR(KS_QSTR__slash_);
    }
    return ks_vfs_state.cwd_path;
}

ks_obj_t ks_vfs_listdir(size_t n_args, const ks_obj_t *args) {
    ks_obj_t path = n_args > 0 ? args[0] : ks_vfs_getcwd();
    ks_obj_t sub = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, true, &sub, nullptr);
    ks_obj_t iter = ks_vfs_proxy_call(m, KS_QSTR_ilistdir, 1, &sub);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    ks_obj_t entry;
    while ((entry = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        size_t len;
        ks_obj_t *items;
        ks_obj_tuple_get(entry, &len, &items);
        // ilistdir yields tuples with the name first; the remaining items are dropped here.
        ks_obj_list_append(list, items[0]);
        // Run once per entry so that background work is not held up for the whole of a long
        // directory.
        background_callback_run_all();
    }
    return list;
}

ks_obj_t ks_vfs_mkdir(ks_obj_t path) {
    ks_obj_t sub = KS_OBJ_NULL, abs = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, true, &sub, &abs);
    size_t len;
    const char *p = reinterpret_cast<const char *>(ks_obj_str_get_data(abs, &len));
    // The root and existing mount points already exist as directories, though the filesystem below
    // may know nothing of them, so EEXIST is raised before it is asked.
    if ((len == 1 && p[0] == '/') || ks_vfs_mounted_at(p, len) != KS_OBJ_NULL) {
        ks_raise_OSError(RTOS_EEXIST);
    }
    return ks_vfs_proxy_call(m, KS_QSTR_mkdir, 1, &sub);
}

// An operation on one path: the filesystem's method of that name.
static ks_obj_t path_call(qstr method, ks_obj_t path, size_t n_extra, const ks_obj_t *extra) {
    ks_obj_t sub = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, false, &sub, nullptr);
    // Room for the path and one extra argument, so n_extra must be 0 or 1; utime passes 1.
    ks_obj_t args[2] = {sub, n_extra ? extra[0] : KS_OBJ_NULL};
    return ks_vfs_proxy_call(m, method, 1 + n_extra, args);
}

ks_obj_t ks_vfs_remove(ks_obj_t path) { return path_call(KS_QSTR_remove, path, 0, nullptr); }
ks_obj_t ks_vfs_rmdir(ks_obj_t path) { return path_call(KS_QSTR_rmdir, path, 0, nullptr); }
ks_obj_t ks_vfs_utime(ks_obj_t path, ks_obj_t times) { return path_call(KS_QSTR_utime, path, 1, &times); }

ks_obj_t ks_vfs_stat(ks_obj_t path) {
    ks_obj_t sub = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, false, &sub, nullptr);
    // KS_VFS_ROOT is a marker with no filesystem behind it, so the answer is made up here: a
    // directory mode, 0x4000, and nine zeros.
    if (m == KS_VFS_ROOT) {
        ks_obj_t items[10];
        items[0] = KS_OBJ_NEW_SMALL_INT(0x4000);
        for (size_t i = 1; i < 10; i++) {
            items[i] = KS_OBJ_NEW_SMALL_INT(0);
        }
        return ks_obj_new_tuple(10, items);
    }
    return ks_vfs_proxy_call(m, KS_QSTR_stat, 1, &sub);
}

ks_obj_t ks_vfs_statvfs(ks_obj_t path) {
    ks_obj_t sub = KS_OBJ_NULL;
    ks_vfs_mount_t *m = ks_vfs_lookup_obj(path, true, &sub, nullptr);
    return ks_vfs_proxy_call(m, KS_QSTR_statvfs, 1, &sub);
}

// Both paths as given (relative ones go to the current filesystem); one filesystem only.
ks_obj_t ks_vfs_rename(ks_obj_t old_path, ks_obj_t new_path) {
    const char *old_out, *new_out;
    const char *old_str = ks_vfs_fat_path(old_path);
    const char *new_str = ks_vfs_fat_path(new_path);
    ks_vfs_mount_t *old_m = ks_vfs_lookup_path(old_str, &old_out);
    ks_vfs_mount_t *new_m = ks_vfs_lookup_path(new_str, &new_out);
    // Mounts are compared by record, before either filesystem is called: with separate mounts at
    // "/" and "/host", moving "/a" to "/host/a" raises EPERM.
    if (old_m != new_m) {
        ks_raise_OSError(RTOS_EPERM);
    }
    ks_obj_t args[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    // The two markers have no path inside a filesystem, so the arguments stay null for them.
    if (old_m != KS_VFS_NONE && old_m != KS_VFS_ROOT) {
        args[0] = ks_obj_new_str(old_out, strlen(old_out));
        args[1] = ks_obj_new_str(new_out, strlen(new_out));
    }
    return ks_vfs_proxy_call(old_m, KS_QSTR_rename, 2, args);
}

void ks_vfs_fat_sync(fs_user_mount_t *vfs);

ks_obj_t ks_vfs_sync(void) {
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        // The exact type check makes the cast below valid; mounts of other types are passed over.
        if (ks_obj_is_exact_type(m->obj, &ks_fat_vfs_type)) {
            ks_vfs_fat_sync(KS_OBJ_TO_PTR<fs_user_mount_t>(m->obj));
        }
    }
    return ks_const_none;
}
