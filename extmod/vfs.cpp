// The virtual filesystem: the mount table, path resolution against the current directory,
// the forwarding of each operation to the filesystem object that holds the path, the import
// search's stat and the built-in open. The os and storage modules (shared-bindings/) are thin
// tables over the ks_vfs_* calls of extmod/vfs_os.cpp.
#include "extmod/vfs.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "supervisor/shared/filesystem.h"

// Finds the filesystem object behind a path and calls its method for the operation.
// ks_vfs_lookup_obj makes a Python path absolute before the lookup, while ks_vfs_open and
// ks_vfs_import_stat pass the text as it is, so a relative name reaches the current filesystem
// unchanged. A lookup yields a record or one of two marker values that must not be dereferenced;
// ks_vfs_proxy_call turns those into errors. The state below is shared: vfs_cur serves relative
// lookups, cwd_path serves the building of absolute paths, and the collector scans the whole
// struct.
ks_vfs_state_t ks_vfs_state;

// ---- lookup ------------------------------------------------------------------------------------------

ks_vfs_mount_t *ks_vfs_lookup_path(const char *path, const char **path_out) {
    // A relative path is not joined to cwd_path here; the current filesystem resolves it against
    // the directory it keeps itself.
    if (path[0] != '/') {
        if (ks_vfs_state.vfs_cur) {
            *path_out = path;
            return ks_vfs_state.vfs_cur;
        }
        return KS_VFS_NONE;
    }
    // No path is stored for "/" alone, so a caller must test for the two markers before it reads
    // *path_out.
    if (path[1] == '\0') {
        return KS_VFS_ROOT;
    }
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        // The root record matches any absolute path that gets this far, so records behind it in
        // the list are not reached. It has to stay last.
        if (m->len == 1) {
            *path_out = path;
            return m;
        }
        // Equal text is not enough, the match must end at a component boundary. With a mount at
        // "/sd" (len 3), "/sd/a.txt" has '/' at index 3 and gives "/a.txt", while "/sdcard" has
        // 'c' there and the search goes on. The length test also skips unused records of length 0.
        if (m->len > 1 && strncmp(path, m->str, m->len) == 0) {
            if (path[m->len] == '/') {
                *path_out = path + m->len;
                return m;
            }
            // The mount point itself is the root directory of its filesystem.
            if (path[m->len] == '\0') {
                *path_out = "/";
                return m;
            }
        }
    }
    return KS_VFS_NONE;
}

// Compares the whole path, without normalising it: "/sd/" does not find a mount at "/sd". The
// length is passed in, so the path needs no terminator.
ks_obj_t ks_vfs_mounted_at(const char *path, size_t len) {
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        if (m->len == len && strncmp(m->str, path, len) == 0) {
            return m->obj;
        }
    }
    return KS_OBJ_NULL;
}

// The record of the root volume, or KS_VFS_ROOT when none is mounted.
static ks_vfs_mount_t *root_record(void) {
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        if (m->len == 1) {
            return m;
        }
    }
    return KS_VFS_ROOT;
}

// ---- absolute paths --------------------------------------------------------------------------------

// Whether the path has a ".." component: "/.." followed by "/" or the end.
static bool has_dotdot(const char *p, size_t len) {
    // The bound keeps p[i + 2] inside the text, and the end test comes before p[i + 3] is read.
    // "/a/.." (5 characters) matches at i = 2, since 2 + 3 is the length; "/a/..b" does not match.
    for (size_t i = 0; i + 3 <= len; i++) {
        if (p[i] == '/' && p[i + 1] == '.' && p[i + 2] == '.' && (i + 3 == len || p[i + 3] == '/')) {
            return true;
        }
    }
    return false;
}

void ks_vfs_normalise_path(vstr_t *v) {
    char *p = v->buf;
    size_t len = v->len, out = 0;
    size_t i = 0;
    while (i < len) {
        while (i < len && p[i] == '/') {
            i++;
        }
        size_t start = i;
        while (i < len && p[i] != '/') {
            i++;
        }
        size_t n = i - start;
        if (n == 0 || (n == 1 && p[start] == '.')) {
            continue;
        }
        if (n == 2 && p[start] == '.' && p[start + 1] == '.') {
            while (out > 0 && p[out - 1] != '/') {
                out--;
            }
            if (out > 0) {
                out--;  // the slash before the dropped component
            }
            continue;
        }
        p[out++] = '/';
        memmove(p + out, p + start, n);
        out += n;
    }
    if (out == 0) {
        p[out++] = '/';
    }
    v->len = out;
}

// The absolute form of `path` (str or bytes bytes) into `v`.
static void abspath_into(vstr_t *v, ks_obj_t path) {
    size_t len;
    const char *p = reinterpret_cast<const char *>(ks_obj_str_get_data(path, &len));
    (void)ks_vfs_fat_path(path);  // no NUL inside
    vstr_init(v, len + 16);
    if (len == 0 || p[0] != '/') {
        if (ks_vfs_state.cwd_path == KS_OBJ_NULL) {
            ks_vfs_state.cwd_path = KS_OBJ_NEW_QSTR(KS_QSTR__slash_);
        }
        size_t cwd_len;
        const char *cwd = reinterpret_cast<const char *>(ks_obj_str_get_data(ks_vfs_state.cwd_path, &cwd_len));
        vstr_add_strn(v, cwd, cwd_len);
        if (cwd_len == 0 || cwd[cwd_len - 1] != '/') {
            vstr_add_byte(v, '/');
        }
    }
    vstr_add_strn(v, p, len);
    if (has_dotdot(v->buf, v->len)) {
        ks_vfs_normalise_path(v);
    }
}

// A bytes path gets a bytes answer; other path types get a str.
static ks_obj_t path_of_type(ks_obj_t like, const char *p, size_t len) {
    if (ks_obj_is_exact_type(like, &ks_type_bytes)) {
        return ks_obj_new_bytes(reinterpret_cast<const uint8_t *>(p), len);
    }
    return ks_obj_new_str(p, len);
}

ks_obj_t common_hal_os_path_abspath(ks_obj_t path) {
    vstr_t v;
    abspath_into(&v, path);
    ks_obj_t result = path_of_type(path, v.buf, v.len);
    vstr_clear(&v);
    return result;
}

ks_vfs_mount_t *ks_vfs_lookup_obj(ks_obj_t path, bool strip_slashes, ks_obj_t *path_out, ks_obj_t *abs_out) {
    vstr_t v;
    abspath_into(&v, path);
    if (strip_slashes) {
        // Stops at one character so that "/" itself survives.
        while (v.len > 1 && v.buf[v.len - 1] == '/') {
            v.len--;
        }
    }
    const char *out;
    ks_vfs_mount_t *m = ks_vfs_lookup_path(vstr_null_terminated_str(&v), &out);
    // With strip_slashes, "/" means the directory of the root volume, so the marker is exchanged
    // for that volume's record. Without a root volume it stays KS_VFS_ROOT.
    if (m == KS_VFS_ROOT && strip_slashes) {
        m = root_record();
        out = "/";
    }
    // For either marker *path_out is left untouched. Otherwise `out` can point into the buffer of
    // v, so the copy has to be made before vstr_clear.
    if (path_out && m != KS_VFS_NONE && m != KS_VFS_ROOT) {
        *path_out = path_of_type(path, out, strlen(out));
    }
    if (abs_out) {
        *abs_out = path_of_type(path, v.buf, v.len);
    }
    vstr_clear(&v);
    return m;
}

// ---- calling the filesystem ----------------------------------------------------------------------

ks_obj_t ks_vfs_proxy_call(ks_vfs_mount_t *mount, qstr method, size_t n_args, const ks_obj_t *args) {
    if (mount == KS_VFS_NONE) {
        ks_raise_OSError(RTOS_ENODEV);
    }
    if (mount == KS_VFS_ROOT) {
        ks_raise_OSError(RTOS_EPERM);
    }
    ks_obj_t call[2 + 3];
    KS_ASSERT(n_args <= 3);
    ks_load_method(mount->obj, method, call);
    for (size_t i = 0; i < n_args; i++) {
        call[2 + i] = args[i];
    }
    return ks_call_method_n_kw(n_args, 0, call);
}

// ---- the import search's stat --------------------------------------------------------------------

ks_import_stat_t ks_vfs_fat_import_stat(fs_user_mount_t *vfs, const char *path);

ks_import_stat_t ks_vfs_import_stat(const char *path) {
    const char *path_out;
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, &path_out);
    // "/" itself also counts as not existing here, because the lookup gives it a marker and no
    // record.
    if (m == KS_VFS_NONE || m == KS_VFS_ROOT) {
        return KS_IMPORT_STAT_NO_EXIST;
    }
    if (ks_obj_is_exact_type(m->obj, &ks_fat_vfs_type)) {
        return ks_vfs_fat_import_stat(KS_OBJ_TO_PTR<fs_user_mount_t>(m->obj), path_out);
    }
    // Any other filesystem is asked for stat(path): an error means there is no such file.
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and comes back nonzero after a raise. Everything that can raise,
    // the new string included, stays between it and nlr_pop, which must run before the return.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t arg = ks_obj_new_str(path_out, strlen(path_out));
        ks_obj_t st = ks_vfs_proxy_call(m, KS_QSTR_stat, 1, &arg);
        size_t len;
        ks_obj_t *items;
        ks_obj_tuple_get(st, &len, &items);
        // The mode is the first item of the stat tuple. An empty tuple counts as mode 0, which
        // lacks the directory bit and so is reported as a file.
        ks_int_t mode = len > 0 ? ks_obj_get_int(items[0]) : 0;
        nlr_pop();
        return (mode & 0x4000) ? KS_IMPORT_STAT_DIR : KS_IMPORT_STAT_FILE;
    }
    return KS_IMPORT_STAT_NO_EXIST;
}

// ---- open ---------------------------------------------------------------------------------------------

// A failure names the path as the program gave it, also below another mount than "/".
ks_obj_t ks_vfs_open(ks_obj_t file, ks_obj_t mode) {
    const char *path = ks_vfs_fat_path(file);
    const char *path_out;
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, &path_out);
    ks_obj_t args[2] = {KS_OBJ_NULL, mode};
    if (m != KS_VFS_NONE && m != KS_VFS_ROOT) {
        args[0] = path_out == path ? file : ks_obj_new_str(path_out, strlen(path_out));
        if (ks_obj_is_exact_type(m->obj, &ks_fat_vfs_type)) {
            return ks_vfs_fat_file_open(KS_OBJ_TO_PTR<fs_user_mount_t>(m->obj), args[0], mode, file);
        }
    }
    return ks_vfs_proxy_call(m, KS_QSTR_open, 2, args);
}

// open(file, mode="r", buffering=-1, encoding=None): buffering and encoding are accepted and
// ignored.
static ks_obj_t vfs_open(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_file, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mode, KS_ARG_OBJ, {.u_rom_obj = KS_OBJ_NEW_QSTR(KS_QSTR_r)}},
        {KS_QSTR_buffering, KS_ARG_INT, {.u_int = -1}},
        {KS_QSTR_encoding, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args, args, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // The values come in the order of the table above: 0 is file, 1 is mode.
    return ks_vfs_open(vals[0].u_obj, vals[1].u_obj);
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_vfs_open_obj, 0, vfs_open);

// ---- mounts ---------------------------------------------------------------------------------------------

void ks_vfs_mount_record(ks_vfs_mount_t *record) {
    // The record is linked, not copied, so its memory must last as long as it is mounted. At the
    // head it is found before older mounts, also before one at the same path.
    record->next = ks_vfs_state.vfs_mount_table;
    ks_vfs_state.vfs_mount_table = record;
}

// Takes the record holding `obj` out of the table; false when there is none.
static bool unlink_mount(ks_obj_t obj) {
    // Walks the links instead of the records, so that removing the head needs no case of its own.
    // Objects are compared by identity, and the newest record of an object goes first.
    for (ks_vfs_mount_t **link = &ks_vfs_state.vfs_mount_table; *link; link = &(*link)->next) {
        if ((*link)->obj == obj) {
            // The current filesystem must not stay on a record that has left the table; relative
            // lookups then give KS_VFS_NONE.
            if (ks_vfs_state.vfs_cur == *link) {
                ks_vfs_state.vfs_cur = nullptr;
            }
            *link = (*link)->next;
            return true;
        }
    }
    return false;
}

ks_obj_t ks_vfs_umount(ks_obj_t mnt_in) {
    ks_obj_t obj = mnt_in;
    if (ks_obj_is_str(mnt_in)) {
        size_t len;
        const char *p = reinterpret_cast<const char *>(ks_obj_str_get_data(mnt_in, &len));
        obj = ks_vfs_mounted_at(p, len);
        if (obj == KS_OBJ_NULL) {
            ks_raise_OSError(RTOS_EINVAL);
        }
    }
    if (!unlink_mount(obj)) {
        ks_raise_OSError(RTOS_EINVAL);
    }
    ks_obj_t call[2];
    ks_load_method_maybe(obj, KS_QSTR_umount, call);
    if (call[0] != KS_OBJ_NULL) {
        ks_call_method_n_kw(0, 0, call);
    }
    return ks_const_none;
}

static bool is_fat_file(const ks_obj_base_t *obj) {
    return obj->type == &ks_type_vfs_fat_fileio || obj->type == &ks_type_vfs_fat_textio;
}

void ks_vfs_umount_heap_mounts(void) {
    // Files the program left open are closed first, while their volumes and block devices are
    // all still there, so that what was written to them reaches the disk.
    gc_finalise_matching(is_fat_file);
    bool again = true;
    while (again) {
        again = false;
        for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
            if (gc_ptr_on_heap(m)) {
                // A failing umount() of a filesystem written in Python does not keep its record.
                volatile ks_obj_t obj = m->obj;
                nlr_buf_t nlr;
                if (nlr_push(&nlr) == 0) {
                    ks_vfs_umount(obj);
                    nlr_pop();
                } else {
                    unlink_mount(obj);
                }
                again = true;
                break;
            }
        }
    }
    // The internal drive stays mounted for the firmware's life: a program that unmounted it
    // only did so for its own run.
    if (!ks_vfs_state.vfs_mount_table) {
        ks_vfs_state.vfs_mount_table = filesystem_root_record();
    }
    ks_vfs_mount_t *last = nullptr;
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        last = m;
    }
    ks_vfs_state.vfs_cur = last;
    ks_vfs_state.cwd_path = KS_OBJ_NULL;
}

void ks_vfs_gc_collect(void) {
    // Scans the struct as an array of pointers, which requires each field to be pointer-sized.
    // Heap records and the directory string are reachable for the collector through it.
    gc_collect_root(reinterpret_cast<void **>(&ks_vfs_state), sizeof(ks_vfs_state) / sizeof(void *));
}

bool ks_vfs_has_mounts(void) { return ks_vfs_state.vfs_mount_table != nullptr; }

void ks_vfs_fat_chdir_root(fs_user_mount_t *vfs);

void ks_vfs_chdir_root(void) {
    ks_vfs_mount_t *root = root_record();
    ks_vfs_state.cwd_path = KS_OBJ_NULL;
    if (root == KS_VFS_ROOT) {
        ks_vfs_state.vfs_cur = nullptr;
        return;
    }
    ks_vfs_state.vfs_cur = root;
    // A FAT volume keeps a current directory of its own, against which it resolves relative paths,
    // so it has to go back to "/" as well.
    if (ks_obj_is_exact_type(root->obj, &ks_fat_vfs_type)) {
        ks_vfs_fat_chdir_root(KS_OBJ_TO_PTR<fs_user_mount_t>(root->obj));
    }
}

ks_obj_t ks_vfs_chdir_obj(ks_obj_t path);

void ks_vfs_chdir(const char *path) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // The string is created inside the protected part, so a failed allocation is dropped like
        // any other error.
        ks_vfs_chdir_obj(ks_obj_new_str(path, strlen(path)));
        nlr_pop();
    }
}
