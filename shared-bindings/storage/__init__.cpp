// The storage module: mounting FAT filesystems into the virtual filesystem, remounting the
// internal drive for Python or the USB host, and rebuilding the internal drive.
#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/malloc.h"
#include "py/modules.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "rtos.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/tick.h"

// Implements the Python module storage over the mount table and the per-filesystem write flags.
// Mounting checks the object and the path, calls the filesystem's own mount method, sets who may
// write, and only then records the mount. Remounting changes just those flags on a filesystem that
// is already mounted. Erasing rebuilds the internal drive and ends in a reset, so it does not come
// back to the caller.
ks_import_stat_t ks_vfs_fat_import_stat(fs_user_mount_t *vfs, const char *path);

// Numbers carried by the OSError: E_PERM when a mount point is already taken, E_INVAL when a path
// is not a mount point.
constexpr int E_PERM = 1, E_INVAL = 22;

// mount(filesystem, mount_path, *, readonly=False)
static ks_obj_t storage_mount(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_filesystem, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mount_path, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_readonly, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ks_obj_t fs = vals[0].u_obj;
    // The exact type is required because the object is cast to fs_user_mount_t below; an instance
    // of a subclass is refused too.
    if (!ks_obj_is_exact_type(fs, &ks_fat_vfs_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(KS_QSTR_filesystem),
                                unsigned(KS_QSTR_VfsFat), unsigned(ks_obj_get_type_qstr(fs)));
    }
    ks_obj_t abs = common_hal_os_path_abspath(vals[1].u_obj);
    size_t len;
    const char *path = reinterpret_cast<const char *>(ks_obj_str_get_data(abs, &len));
    // Trailing slashes are dropped so the recorded length covers just the name: "/sd/" goes from 4
    // to 3 and becomes "/sd". Stopping at 1 keeps "/" itself intact.
    while (len > 1 && path[len - 1] == '/') {
        len--;
    }
    // A new string is needed because the trimmed length may end inside the old one. The mount
    // record keeps pointing into this string.
    ks_obj_t mount_path = ks_obj_new_str(path, len);
    path = ks_obj_str_get_str(mount_path);
    bool is_root = len == 1;
    // The root needs no existing directory; any other mount point must already be one.
    if (!is_root && ks_vfs_import_stat(path) != KS_IMPORT_STAT_DIR) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Mount point directory missing"));
    }
    const char *below;
    ks_vfs_mount_t *found = ks_vfs_lookup_path(path, &below);
    // The lookup tells which mount now serves the path. With just "/" mounted, "/sd" resolves to
    // that mount of length 1, which is allowed. Once "/sd" is mounted, both "/sd" and "/sd/x"
    // resolve to a record of length 3 and are refused, so mounts nest only directly under the
    // root.
    bool only_root = found != KS_VFS_NONE && found != KS_VFS_ROOT && found->len == 1 && !is_root;
    // Covers mounting at "/" while nothing is mounted there yet.
    bool free_root = found == KS_VFS_ROOT && ks_vfs_mounted_at("/", 1) == KS_OBJ_NULL;
    if (found != KS_VFS_NONE && !only_root && !free_root) {
        ks_raise_OSError(E_PERM);
    }
    ks_obj_t call[4];
    // The method lookup uses the first two slots, so the two positional arguments start at
    // call[2].
    ks_load_method(fs, KS_QSTR_mount, call);
    call[2] = ks_obj_new_bool(vals[2].u_bool);
    call[3] = ks_const_false;
    // Runs before the record is made: if the filesystem's mount raises, the mount table is left as
    // it was.
    ks_call_method_n_kw(2, 0, call);
    fs_user_mount_t *vfs = KS_OBJ_TO_PTR<fs_user_mount_t>(fs);
    // The flag is seen from the USB side, so readonly passes through without inversion:
    // readonly=True stops Python writing and lets the host write.
    filesystem_set_writable_by_usb(vfs, vals[2].u_bool);
    filesystem_set_concurrent_write_protection(vfs, true);

    ks_vfs_mount_t *record = m_new<ks_vfs_mount_t>(1);
    record->str = path;
    record->len = len;
    record->obj = fs;
    ks_vfs_mount_record(record);
    // The string must stay reachable as long as the record: the record is scanned, and
    // `str` points into the string's own block.
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 2, storage_mount);

static ks_obj_t storage_umount(ks_obj_t mnt) { return ks_vfs_umount(mnt); }
static KS_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

static ks_obj_t storage_getmount(ks_obj_t mount_path) {
    ks_obj_t abs = common_hal_os_path_abspath(mount_path);
    size_t len;
    const char *path = reinterpret_cast<const char *>(ks_obj_str_get_data(abs, &len));
    ks_obj_t fs = ks_vfs_mounted_at(path, len);
    // An empty mount point raises instead of returning None.
    if (fs == KS_OBJ_NULL) {
        ks_raise_OSError(E_INVAL);
    }
    return fs;
}
static KS_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

// remount(mount_path, readonly=False, *, disable_concurrent_write_protection=False)
static ks_obj_t storage_remount(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_mount_path, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_readonly, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_disable_concurrent_write_protection, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ks_obj_t abs = common_hal_os_path_abspath(vals[0].u_obj);
    const char *path = ks_obj_str_get_str(abs);
    const char *below;
    fs_user_mount_t *vfs = filesystem_for_path(path, &below);
    // The path must name a mount point, not something inside one: for "/sd/x" on a mount at "/sd"
    // the remainder is "/x", which is refused. The path "/" passes whatever the remainder is.
    if (!vfs || (strcmp(path, "/") != 0 && strcmp(below, "/") != 0)) {
        ks_raise_OSError(E_INVAL);
    }
    filesystem_set_writable_by_usb(vfs, vals[1].u_bool);
    // Inverted, since the argument disables the protection: leaving it out turns the protection
    // back on.
    filesystem_set_concurrent_write_protection(vfs, !vals[2].u_bool);
    blockdev_unlock(vfs);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

// erase_filesystem(*, extended=None): rebuilds the internal drive and resets the board.
static ks_obj_t storage_erase_filesystem(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_extended, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[1];
    ks_arg_parse_all(n_args, args, kw_args, 1, allowed, vals);
    // None and any false value go on to the erase; a true value raises here, before anything on
    // the drive is touched.
    if (vals[0].u_obj != ks_const_none && ks_obj_is_true(vals[0].u_obj)) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q=%q"), unsigned(KS_QSTR_extended), unsigned(KS_QSTR_True));
    }
    // The USB drive goes away first (the USB device comes with its own step); then the
    // host has a second to notice.
    ks_hal_delay_ms(1000);
    filesystem_init(false, true);
    // The function has no return value after this call, so it depends on the reset never
    // returning.
    reset_cpu();
}
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// Shared by the disable and enable names; both raise whatever the state of the drive.
static ks_obj_t storage_usb_drive_fixed(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("Cannot change USB devices now"));
}
static KS_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive_fixed);
static KS_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive_fixed);

// VfsFat is exposed as a type so that scripts can create the object mount insists on.
static const ks_rom_map_elem_t storage_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_storage)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&storage_mount_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&storage_umount_obj)},
    {KS_ROM_QSTR(KS_QSTR_remount), KS_ROM_PTR(&storage_remount_obj)},
    {KS_ROM_QSTR(KS_QSTR_getmount), KS_ROM_PTR(&storage_getmount_obj)},
    {KS_ROM_QSTR(KS_QSTR_erase_filesystem), KS_ROM_PTR(&storage_erase_filesystem_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable_usb_drive), KS_ROM_PTR(&storage_disable_usb_drive_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable_usb_drive), KS_ROM_PTR(&storage_enable_usb_drive_obj)},
    {KS_ROM_QSTR(KS_QSTR_VfsFat), KS_ROM_PTR(&ks_fat_vfs_type)},
};

extern const ks_obj_dict_t ks_module_storage_globals;
KS_DEFINE_CONST_DICT(ks_module_storage_globals, storage_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_storage, ks_module_storage_globals);
