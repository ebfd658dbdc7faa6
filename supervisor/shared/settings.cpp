// The settings file on the internal drive: each lookup opens /settings.toml, scans it one byte
// at a time (settings_scan.cpp) and closes it on every path, also when a growing value runs
// out of heap and the lookup is left by a jump. The typed readers interpret one scan's text.
#include "supervisor/shared/settings.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/seam.h"
#include "supervisor/shared/filesystem.h"

namespace {

// ---- the file as the scan's source ------------------------------------------------------------------

struct settings_file_t {
    nlr_jump_callback_node_t close_on_jump;  // first: the callback receives this record
    FIL file;
};

uint8_t file_next_byte(void *ctx) {
    FIL *f = &static_cast<settings_file_t *>(ctx)->file;
    uint8_t b;
    UINT n;
    if (f_read(f, &b, 1, &n) != FR_OK || n == 0) {
        return 0;  // the end, or a read error: the scan ends as at the end
    }
    return b;
}

bool file_at_end(void *ctx) {
    FIL *f = &static_cast<settings_file_t *>(ctx)->file;
    return f_tell(f) >= f_size(f) || f_error(f);
}

void file_skip_to_end(void *ctx) {
    FIL *f = &static_cast<settings_file_t *>(ctx)->file;
    (void)f_lseek(f, f_size(f));
}

void file_close(void *ctx) { (void)f_close(&static_cast<settings_file_t *>(ctx)->file); }

bool open_settings(settings_file_t *sf) {
    fs_user_mount_t *vfs = filesystem_quillon();
    return vfs && f_open(&vfs->fatfs, &sf->file, "/settings.toml", FA_READ) == FR_OK;
}

// settings_get_vstr: one scan of the file into `vstr`, which may grow (and so raise).
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    settings_file_t sf;
    if (!open_settings(&sf)) {
        return SETTINGS_ERR_OPEN;
    }
    settings_source_t src = {&sf, file_next_byte, file_at_end, file_skip_to_end};
    bool may_raise = !vstr->fixed_buf;
    if (may_raise) {
        nlr_push_jump_callback(&sf.close_on_jump, file_close);
    }
    settings_err_t res = settings_scan(&src, key, vstr, quoted);
    if (may_raise) {
        nlr_pop_jump_callback(false);
    }
    file_close(&sf);
    return res;
}

settings_err_t settings_get_buf_terminated(const char *key, char *value, size_t value_len, bool *quoted) {
    settings_file_t sf;
    if (!open_settings(&sf)) {
        if (value_len > 0) {
            value[0] = '\0';
        }
        return SETTINGS_ERR_OPEN;
    }
    settings_source_t src = {&sf, file_next_byte, file_at_end, file_skip_to_end};
    settings_err_t res = settings_scan_terminated(&src, key, value, value_len, quoted);
    file_close(&sf);
    return res;
}

// ---- typed readers of unquoted texts -------------------------------------------------------------------

// An optional sign, then "inf" or "nan" alone, or a number that the float parser reads whole.
bool text_to_float(const char *text, size_t len, ks_float_t *value) {
    bool negative = false;
    if (len > 0 && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text++;
        len--;
    }
    ks_float_t f;
    if (len >= 3 && (strncmp(text, "inf", 3) == 0 || strncmp(text, "nan", 3) == 0)) {
        if (len != 3) {
            return false;
        }
        f = text[0] == 'i' ? ks_float_t(__builtin_inff()) : ks_float_t(__builtin_nanf(""));
    } else {
        size_t used = ks_parse_float_internal(text, len, &f);
        if (used == 0 || used != len) {
            return false;
        }
    }
    *value = negative ? -f : f;  // flips the sign bit, also of a NaN
    return true;
}

// The Python object of an unquoted text: the first of bool, int and float that reads it, each
// within the buffer its reader has.
bool unquoted_obj(const char *text, size_t len, ks_obj_t *value) {
    bool b;
    int32_t i;
    ks_float_t f;
    if (len < SETTINGS_BOOL_BUF && settings_text_to_bool(text, len, &b)) {
        *value = ks_obj_new_bool(b);
    } else if (len < SETTINGS_INT_BUF && settings_text_to_int(text, len, &i)) {
        *value = ks_obj_new_int(i);
    } else if (len < SETTINGS_FLOAT_BUF && text_to_float(text, len, &f)) {
        *value = ks_obj_new_float(f);
    } else {
        return false;
    }
    return true;
}

void print_error(const char *key, settings_err_t result) {
    if (result == SETTINGS_OK || result == SETTINGS_ERR_OPEN || result == SETTINGS_ERR_NOT_FOUND) {
        return;
    }
    ks_printf(&ks_plat_print, "An error occurred while retrieving '%s':\r\n", key);
    const char *why = result == SETTINGS_ERR_UNICODE     ? "Invalid unicode escape"
                      : result == SETTINGS_ERR_BAD_VALUE ? "Invalid format"
                                                         : "Internal error";
    ks_printf(&ks_plat_print, "%s\n", why);
}

}  // namespace

settings_err_t settings_get_str(const char *key, char *value, size_t value_len) {
    bool quoted;
    settings_err_t res = settings_get_buf_terminated(key, value, value_len, &quoted);
    if (res == SETTINGS_OK && !quoted) {
        res = SETTINGS_ERR_BAD_VALUE;
        value[0] = '\0';
    }
    print_error(key, res);
    return res;
}

settings_err_t settings_get_int(const char *key, ks_int_t *value) {
    char text[SETTINGS_INT_BUF];
    bool quoted;
    settings_err_t res = settings_get_buf_terminated(key, text, sizeof(text), &quoted);
    if (res == SETTINGS_OK) {
        int32_t i;
        if (quoted || !settings_text_to_int(text, strlen(text), &i)) {
            res = SETTINGS_ERR_BAD_VALUE;
        } else {
            *value = i;
        }
    }
    print_error(key, res);
    return res;
}

settings_err_t settings_get_obj(const char *key, ks_obj_t *value) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    bool quoted;
    settings_err_t res = settings_get_vstr(key, &vstr, &quoted);
    if (res == SETTINGS_OK) {
        if (quoted) {
            *value = ks_obj_new_str_from_vstr(&vstr);
            return res;
        }
        size_t len = vstr.len;
        if (!unquoted_obj(vstr_null_terminated_str(&vstr), len, value)) {
            res = SETTINGS_ERR_BAD_VALUE;
        }
    }
    vstr_clear(&vstr);
    return res;
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted;
    return settings_get_vstr(key, vstr, &quoted);
}
