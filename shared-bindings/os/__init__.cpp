// The os module: paths and directories on the virtual filesystem (extmod/vfs_os.cpp), the
// board's identity, the settings file's values, and no random source.
#include "extmod/vfs.h"
#include "py/objnamedtuple.h"
#include "py/objstr.h"
#include "py/modules.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "supervisor/shared/settings.h"

// Builds the Python module os as a constant table from names to function objects. The path and
// directory calls go straight to the ks_vfs functions declared here, with no checks added on the
// way. Three calls have bodies of their own: uname builds its result from build-time strings,
// getenv asks the settings reader, and urandom raises. Nothing here keeps state between calls.
ks_obj_t ks_vfs_chdir_obj(ks_obj_t path);
ks_obj_t ks_vfs_getcwd(void);
ks_obj_t ks_vfs_listdir(size_t n_args, const ks_obj_t *args);
ks_obj_t ks_vfs_mkdir(ks_obj_t path);
ks_obj_t ks_vfs_remove(ks_obj_t path);
ks_obj_t ks_vfs_rmdir(ks_obj_t path);
ks_obj_t ks_vfs_rename(ks_obj_t old_path, ks_obj_t new_path);
ks_obj_t ks_vfs_stat(ks_obj_t path);
ks_obj_t ks_vfs_statvfs(ks_obj_t path);
ks_obj_t ks_vfs_utime(ks_obj_t path, ks_obj_t times);
ks_obj_t ks_vfs_sync(void);

// Names pair with the items array in os_uname by position, so both must keep the same order and
// the same length of five.
static const qstr uname_fields[5] = {KS_QSTR_sysname, KS_QSTR_nodename, KS_QSTR_release, KS_QSTR_version,
                                     KS_QSTR_machine};

static ks_obj_t os_uname(void) {
    // The three arrays are sized by their literals, and each sizeof below counts the closing NUL,
    // hence the - 1 when the strings are made. The version text relies on both macros being string
    // literals that the compiler can join.
    static const char release[] = QLN_VERSION;
    static const char version[] = QLN_VERSION " on " QLN_BUILD_DATE;
    static const char machine[] = "Raspberry Pi Pico with rp2040";
    ks_obj_t items[5] = {KS_OBJ_NEW_QSTR(KS_QSTR_rp2040), KS_OBJ_NEW_QSTR(KS_QSTR_rp2040),
                         ks_obj_new_str(release, sizeof(release) - 1), ks_obj_new_str(version, sizeof(version) - 1),
                         ks_obj_new_str(machine, sizeof(machine) - 1)};
    return ks_obj_new_attrtuple(uname_fields, 5, items);
}
static KS_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

static KS_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, ks_vfs_chdir_obj);
static KS_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, ks_vfs_getcwd);

// getenv(key, default=None): the settings file's raw text for the key.
static ks_obj_t os_getenv(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_default, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    // Filled in the order of the allowed table: vals[0] is key, vals[1] is default.
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    const char *key = ks_obj_str_get_str(vals[0].u_obj);
    vstr_t value;
    vstr_init(&value, 64);
    // Any result but SETTINGS_OK selects the default, not just an absent key. The default comes
    // back untouched and need not be a string: getenv("X", 5) gives the integer 5 when X cannot be
    // read. The buffer is cleared first because no string takes it over on this path.
    if (settings_get_raw_vstr(key, &value) != SETTINGS_OK) {
        vstr_clear(&value);
        return vals[1].u_obj;
    }
    return ks_obj_new_str_from_vstr(&value);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 0, os_getenv);

static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, ks_vfs_listdir);
static KS_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, ks_vfs_mkdir);
// Listed twice in the module table, as remove and as unlink, so a change here affects both names.
static KS_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, ks_vfs_remove);
static KS_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, ks_vfs_rename);
static KS_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, ks_vfs_rmdir);
static KS_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, ks_vfs_stat);
static KS_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, ks_vfs_statvfs);
static KS_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, ks_vfs_utime);
static KS_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, ks_vfs_sync);

// The argument is ignored, so even a request for zero bytes raises.
static ks_obj_t os_urandom(ks_obj_t) {
    ks_raise_NotImplementedError(KS_ERROR_TEXT("No hardware random available"));
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

// A function object becomes visible to Python only through an entry here. The sep entry is a plain
// string, not a function.
static const ks_rom_map_elem_t os_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_os)},
    {KS_ROM_QSTR(KS_QSTR_uname), KS_ROM_PTR(&os_uname_obj)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&os_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&os_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_getenv), KS_ROM_PTR(&os_getenv_obj)},
    {KS_ROM_QSTR(KS_QSTR_listdir), KS_ROM_PTR(&os_listdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&os_mkdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&os_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&os_rename_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&os_rmdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&os_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&os_statvfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlink), KS_ROM_PTR(&os_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&os_utime_obj)},
    {KS_ROM_QSTR(KS_QSTR_sync), KS_ROM_PTR(&os_sync_obj)},
    {KS_ROM_QSTR(KS_QSTR_urandom), KS_ROM_PTR(&os_urandom_obj)},
    {KS_ROM_QSTR(KS_QSTR_sep), KS_ROM_QSTR(KS_QSTR__slash_)},
};

// A const object at namespace scope is local to its file in C++ unless declared extern first.
extern const ks_obj_dict_t ks_module_os_globals;
KS_DEFINE_CONST_DICT(ks_module_os_globals, os_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_os, ks_module_os_globals);
