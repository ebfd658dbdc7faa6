// The settings file /settings.toml, read afresh at every lookup.
#pragma once

#include "py/obj.h"

typedef enum {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN,
    SETTINGS_ERR_UNICODE,
    SETTINGS_ERR_LENGTH,
    SETTINGS_ERR_NOT_FOUND,
    SETTINGS_ERR_BAD_VALUE,
} settings_err_t;

settings_err_t settings_get_int(const char *key, ks_int_t *value);
// A Python object: str for a quoted value, else bool, int or float; nothing printed.
settings_err_t settings_get_obj(const char *key, ks_obj_t *value);
struct vstr_t;
// The value's text (quoted or not, escapes applied) appended to `vstr`; nothing printed.
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);
