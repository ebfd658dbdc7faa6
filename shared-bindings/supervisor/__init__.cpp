// The supervisor module: the supervisor's state as the running program sees it. It keeps
// nothing of its own beyond its two constant objects.
#include <string.h>

#include "extmod/vfs.h"
#include "main.h"
#include "py/malloc.h"
#include "py/objfun.h"
#include "py/modules.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "shared-bindings/supervisor/Runtime.h"
#include "shared-bindings/supervisor/StatusBar.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"


// Passes a script's requests on to the supervisor's services for reloading, choosing the next
// program, settings and time. The call that picks the next program checks all its arguments before
// it touches the stored choice, and the traceback call lends out supervisor text without copying
// it. Calls with no backing feature either do nothing or raise NotImplementedError. A reload is
// requested with its own run reason, which sets it apart from the other causes.
static ks_obj_t supervisor_reload(void) {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// The text of a str-or-None argument; TypeError for anything else.
static const char *str_or_none(ks_obj_t value, qstr arg_name) {
    // A null pointer stands for None, so the caller can tell a missing argument from a string of
    // length zero.
    if (value == ks_const_none) {
        return nullptr;
    }
    if (!ks_obj_is_str(value)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(arg_name),
                                unsigned(KS_QSTR_str), unsigned(KS_QSTR_None), unsigned(ks_obj_get_type_qstr(value)));
    }
    // The pointer leads into the Python string itself and is good only while that string is alive;
    // here the caller's arguments keep it so for the length of the call.
    return ks_obj_str_get_str(value);
}

// set_next_code_file(filename, *, working_directory=None, reload_on_success=False,
// reload_on_error=False, sticky_on_success=False, sticky_on_error=False, sticky_on_reload=False)
static ks_obj_t supervisor_set_next_code_file(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // The order is part of the logic: places 0 and 1 are the strings, and the five flags from
    // place 2 on must line up with option_bits below.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_filename, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_working_directory, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_reload_on_success, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_reload_on_error, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_sticky_on_success, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_sticky_on_error, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_sticky_on_reload, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args, args, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    const char *filename = str_or_none(vals[0].u_obj, KS_QSTR_filename);
    const char *working_directory = str_or_none(vals[1].u_obj, KS_QSTR_working_directory);
    static constexpr uint8_t option_bits[] = {
        SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS, SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR,
        SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS, SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR,
        SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD};
    uint8_t options = 0;
    for (size_t i = 0; i < KS_ARRAY_SIZE(option_bits); i++) {
        // Flag i sits at vals[2 + i]. With sticky_on_error=True, vals[5] is true, so i = 3 adds
        // SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR.
        options = uint8_t(options | (vals[2 + i].u_bool ? option_bits[i] : 0));
    }
    // Replaces null so that the tests of filename[0] and the strlen below can read the name
    // without a null check.
    if (!filename) {
        filename = "";
    }
    if (filename[0] && ks_vfs_import_stat(filename) == KS_IMPORT_STAT_NO_EXIST) {
        ks_raise_ValueError(KS_ERROR_TEXT("File not found"));
    }
    // Stricter than the file test above: the path has to be a directory, so both a missing path
    // and a plain file raise ValueError.
    if (working_directory && ks_vfs_import_stat(working_directory) != KS_IMPORT_STAT_DIR) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_working_directory));
    }
    // Comes after all the checks, so a call that fails with TypeError or ValueError leaves the
    // earlier choice in force. From here on that choice is gone, even if storing the new one
    // fails.
    supervisor_clear_next_code();
    if (options == 0 && filename[0] == '\0') {
        return ks_const_none;  // the normal choice applies again
    }
    if (!supervisor_set_next_code(filename, working_directory, options)) {
        // Works out the size again only to report it in the MemoryError: the record, then each
        // string with its terminator. For "main2.py" and "/lib" that is the record plus 9 plus 5
        // bytes.
        size_t size = sizeof(supervisor_next_code_info_t) + strlen(filename) + 1 +
                      (working_directory ? strlen(working_directory) + 1 : 0);
        m_malloc_fail(size);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 0, supervisor_set_next_code_file);

// Starts 65 536 ms below the wrap of 2^29 and wraps there, so that programs meet the wrap soon.
static ks_obj_t supervisor_ticks_ms(void) {
    constexpr uint64_t wrap = uint64_t(1) << 29;
    // The full period is added before 65536 is taken off, so the unsigned sum cannot drop below
    // zero. At 0 ms the result is 536805376, at 65535 ms it is 536870911, and at 65536 ms it is 0.
    // Values stay below 2^29 and so fit a small int; scripts comparing two readings must allow for
    // the wrap.
    return KS_OBJ_NEW_SMALL_INT(ks_int_t((supervisor_ticks_ms64() + wrap - 65536) % wrap));
}
static KS_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

// The str shares the stored text: the text is freed only when the run that sees it has ended.
static ks_obj_t supervisor_get_previous_traceback(void) {
    // No text at all and text of length zero are both reported as None.
    if (!prev_traceback_string || !prev_traceback_string[0]) {
        return ks_const_none;
    }
    // Only the small string header is allocated. Its data pointer refers to the supervisor's text,
    // so that text must not be freed or changed while the script can still reach the object.
    ks_obj_str_t *str = ks_obj_malloc<ks_obj_str_t>(&ks_type_str);
    // Zero marks the hash as not yet computed; the runtime works it out when it is first needed.
    str->hash = 0;
    str->len = strlen(prev_traceback_string);
    str->data = reinterpret_cast<const uint8_t *>(prev_traceback_string);
    return KS_OBJ_FROM_PTR(str);
}
static KS_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

// get_setting(key, default=None)
static ks_obj_t supervisor_get_setting(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_default, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args, args, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t value = ks_const_none;
    // The key must be a str, because the conversion raises for other types before the lookup
    // starts. value is filled by the lookup and is returned only on SETTINGS_OK.
    switch (settings_get_obj(ks_obj_str_get_str(vals[0].u_obj), &value)) {
        case SETTINGS_OK:
            return value;
        case SETTINGS_ERR_OPEN:
        case SETTINGS_ERR_NOT_FOUND:
            // A settings file that cannot be opened and a key that is not in it are treated alike:
            // the caller gets its default, or None if it gave none.
            return vals[1].u_obj;
        default:
            // Any other status means that the lookup failed in a different way, and this is raised
            // even when a default was given, so a bad entry is not hidden by it.
            ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_value));
    }
}
static KS_DEFINE_CONST_FUN_OBJ_KW(supervisor_get_setting_obj, 0, supervisor_get_setting);

// The console terminal is the display layer's; with no display there is nothing to restart.
static ks_obj_t supervisor_reset_terminal(ks_obj_t x_pixels, ks_obj_t y_pixels) {
    (void)ks_obj_get_int(x_pixels);
    (void)ks_obj_get_int(y_pixels);
    // The two conversions above are kept for their checks: an argument that is not an integer
    // still raises, though neither size is used.
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

// Registered with no argument table and no minimum, so any mix of arguments gives
// NotImplementedError and not a complaint about the arguments.
static ks_obj_t supervisor_set_usb_identification(size_t, const ks_obj_t *, ks_map_t *) {
    ks_raise_msg_str(&ks_type_NotImplementedError, nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// SafeModeReason is present but None, so importing the name works while looking up a member on it
// fails.
static const ks_rom_map_elem_t supervisor_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_supervisor)},
    {KS_ROM_QSTR(KS_QSTR_runtime), KS_ROM_PTR(&supervisor_runtime_obj)},
    {KS_ROM_QSTR(KS_QSTR_reload), KS_ROM_PTR(&supervisor_reload_obj)},
    {KS_ROM_QSTR(KS_QSTR_RunReason), KS_ROM_PTR(&supervisor_run_reason_type)},
    {KS_ROM_QSTR(KS_QSTR_SafeModeReason), ks_const_none},
    {KS_ROM_QSTR(KS_QSTR_set_next_code_file), KS_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {KS_ROM_QSTR(KS_QSTR_ticks_ms), KS_ROM_PTR(&supervisor_ticks_ms_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_previous_traceback), KS_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_setting), KS_ROM_PTR(&supervisor_get_setting_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_terminal), KS_ROM_PTR(&supervisor_reset_terminal_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_usb_identification), KS_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {KS_ROM_QSTR(KS_QSTR_status_bar), KS_ROM_PTR(&shared_module_supervisor_status_bar_obj)},
};

// A const object at namespace scope has internal linkage in C++. This earlier extern declaration
// gives the definition below external linkage, so other source files can refer to it.
extern const ks_obj_dict_t ks_module_supervisor_globals;
KS_DEFINE_CONST_DICT(ks_module_supervisor_globals, supervisor_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_supervisor, ks_module_supervisor_globals);
