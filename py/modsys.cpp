// The sys module: the interpreter's identity (version, implementation, platform), the
// console streams, the loaded-module table, exit(), and the lists of the run (path and
// argv), which live in the interpreter state and are served by the module type.
//
// Every value in the table is constant data: the texts and tuples are built at compile
// time from the build's version string and date.
#include "py/modules.h"
#include "py/objint.h"
#include "py/objnamedtuple.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/seam.h"

// ---- constant texts and numbers -----------------------------------------------------------------

// The string hash of the firmware's interned strings, at compile time.
static constexpr size_t const_str_hash(const char *s, size_t len) {
    uint32_t h = 5381;
    for (size_t i = 0; i < len; i++) {
        h = (h * 33) ^ uint8_t(s[i]);
    }
    h &= 0xFF;
    return h == 0 ? 1 : h;
}

// A str object in flash over a literal.
#define KS_DEFINE_CONST_STR(sym, text)                                                                     \
    static const ks_obj_str_t sym = {{&ks_type_str}, const_str_hash(text, sizeof(text) - 1), sizeof(text) - 1, \
                                     reinterpret_cast<const uint8_t *>(text)}

KS_DEFINE_CONST_STR(version_obj, "3.4.0; Quillon " QLN_VERSION " on " QLN_BUILD_DATE);
KS_DEFINE_CONST_STR(machine_obj, "Raspberry Pi Pico with rp2040");
KS_DEFINE_CONST_STR(platform_obj, "Zephyr");

// The numbers of a version text "major.minor.micro[-level]".
static constexpr int version_part(const char *v, int index) {
    int part = 0, value = 0;
    for (; *v != '\0' && *v != '-'; v++) {
        if (*v == '.') {
            if (part == index) {
                return value;
            }
            part++;
            value = 0;
        } else {
            value = value * 10 + (*v - '0');
        }
    }
    return part == index ? value : 0;
}

// The release level: what follows a '-' in the version text, or nothing.
static constexpr const char *version_level(const char *v) {
    for (; *v != '\0'; v++) {
        if (*v == '-') {
            return v + 1;
        }
    }
    return v;
}

static constexpr size_t text_length(const char *s) {
    size_t n = 0;
    while (s[n] != '\0') {
        n++;
    }
    return n;
}

static constexpr const char *LEVEL = version_level(QLN_VERSION);
static const ks_obj_str_t level_obj = {{&ks_type_str}, const_str_hash(LEVEL, text_length(LEVEL)), text_length(LEVEL),
                                       reinterpret_cast<const uint8_t *>(LEVEL)};

template <size_t N>
struct const_tuple_t {
    ks_obj_base_t base;
    size_t len;
    ks_obj_t items[N];
};

static const const_tuple_t<3> version_info_obj = {
    {&ks_type_tuple}, 3, {KS_OBJ_NEW_SMALL_INT(3), KS_OBJ_NEW_SMALL_INT(4), KS_OBJ_NEW_SMALL_INT(0)}};

static const const_tuple_t<4> impl_version_obj = {{&ks_type_tuple},
                                                  4,
                                                  {KS_OBJ_NEW_SMALL_INT(version_part(QLN_VERSION, 0)),
                                                   KS_OBJ_NEW_SMALL_INT(version_part(QLN_VERSION, 1)),
                                                   KS_OBJ_NEW_SMALL_INT(version_part(QLN_VERSION, 2)),
                                                   KS_ROM_PTR(&level_obj)}};

// The precompiled-file format descriptor.
constexpr ks_int_t KS_KPY_DESCRIPTOR = 774;

// sys.implementation: an attribute tuple, whose field names follow its items.
static const qstr impl_fields[] = {KS_QSTR_name, KS_QSTR_version, KS_QSTR__machine, KS_QSTR__kpy};
static const const_tuple_t<5> impl_obj = {{&ks_type_attrtuple},
                                          4,
                                          {KS_OBJ_NEW_QSTR(KS_QSTR_quillon), KS_ROM_PTR(&impl_version_obj),
                                           KS_ROM_PTR(&machine_obj), KS_OBJ_NEW_SMALL_INT(KS_KPY_DESCRIPTOR),
                                           KS_ROM_PTR(impl_fields)}};

// sys.maxsize, 2^31 - 1: beyond the small integers, so an int object over fixed digits.
static const mpz_dig_t maxsize_digits[] = {0xFFFF, 0x7FFF};
static const ks_obj_int_t maxsize_obj = {{&ks_type_int}, {0, 1, 2, 2, const_cast<mpz_dig_t *>(maxsize_digits)}};

// ---- functions ---------------------------------------------------------------------------------------

// exit([arg]): SystemExit, carrying arg when given.
static ks_obj_t sys_exit(size_t n_args, const ks_obj_t *args) {
    if (n_args == 0) {
        ks_raise_o(ks_obj_new_exception(&ks_type_SystemExit));
    }
    ks_raise_o(ks_obj_new_exception_args(&ks_type_SystemExit, 1, args));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

// ---- the module -------------------------------------------------------------------------------------------

// `argv` and `path` are the state's lists; the module type answers them (py/objmodule.cpp).
static const ks_rom_map_elem_t sys_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_sys)},
    {KS_ROM_QSTR(KS_QSTR_version), KS_ROM_PTR(&version_obj)},
    {KS_ROM_QSTR(KS_QSTR_version_info), KS_ROM_PTR(&version_info_obj)},
    {KS_ROM_QSTR(KS_QSTR_implementation), KS_ROM_PTR(&impl_obj)},
    {KS_ROM_QSTR(KS_QSTR_platform), KS_ROM_PTR(&platform_obj)},
    {KS_ROM_QSTR(KS_QSTR_byteorder), KS_ROM_QSTR(KS_QSTR_little)},
    {KS_ROM_QSTR(KS_QSTR_maxsize), KS_ROM_PTR(&maxsize_obj)},
    {KS_ROM_QSTR(KS_QSTR_exit), KS_ROM_PTR(&sys_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_stdin), KS_ROM_PTR(&ks_sys_stdin_obj)},
    {KS_ROM_QSTR(KS_QSTR_stdout), KS_ROM_PTR(&ks_sys_stdout_obj)},
    {KS_ROM_QSTR(KS_QSTR_stderr), KS_ROM_PTR(&ks_sys_stderr_obj)},
    {KS_ROM_QSTR(KS_QSTR_modules), KS_ROM_PTR(&ks_state_ctx.vm.ks_loaded_modules_dict)},
};

KS_DEFINE_CONST_DICT(ks_module_sys_globals, sys_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_sys, ks_module_sys_globals);
