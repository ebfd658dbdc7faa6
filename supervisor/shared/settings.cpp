// Settings lookups. With no drive contents yet there is no settings file.
#include "supervisor/shared/settings.h"

settings_err_t settings_get_int(const char *, ks_int_t *) { return SETTINGS_ERR_OPEN; }
settings_err_t settings_get_raw_vstr(const char *, vstr_t *) { return SETTINGS_ERR_OPEN; }
settings_err_t settings_get_obj(const char *, ks_obj_t *) { return SETTINGS_ERR_OPEN; }
