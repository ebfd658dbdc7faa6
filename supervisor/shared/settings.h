// The settings file /settings.toml on the internal drive, read afresh at every lookup: each
// opens the file, scans it from the start and closes it, so an edit over USB is seen by the
// next lookup. The firmware never writes the file.
//
// The string and integer lookups are the firmware's own: they need no heap (fixed buffers),
// and print a two-line report for a value that is malformed, out of range or too long. The
// object and raw-text lookups are Python's and print nothing.
#pragma once

#include "py/obj.h"
#include "supervisor/shared/settings_scan.h"

// A quoted value into `value` (`value_len` bytes, NUL-terminated); an unquoted one is a bad
// value. On any error `value` holds the empty string.
settings_err_t settings_get_str(const char *key, char *value, size_t value_len);
// An unquoted integer (decimal, 0x hexadecimal, leading-0 octal), clamped to 32 bits.
settings_err_t settings_get_int(const char *key, ks_int_t *value);
// str for a quoted value, else bool, int or float, whichever reads the whole text.
settings_err_t settings_get_obj(const char *key, ks_obj_t *value);
// The value's text (quoted or not, escapes applied) appended to `vstr`.
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);

// Buffers of the firmware's own string keys, terminator included. A Wi-Fi password may be a
// 64-digit hexadecimal key, so its buffer holds 64 characters.
constexpr size_t SETTINGS_TERMINAL_FONT_LEN = 128;       // QUILLON_TERMINAL_FONT
constexpr size_t SETTINGS_WIFI_SSID_LEN = 33;            // QUILLON_WIFI_SSID
constexpr size_t SETTINGS_WIFI_PASSWORD_LEN = 65;        // QUILLON_WIFI_PASSWORD
constexpr size_t SETTINGS_WEB_INSTANCE_NAME_LEN = 50;    // QUILLON_WEB_INSTANCE_NAME
constexpr size_t SETTINGS_WEB_API_PASSWORD_LEN = 63;     // QUILLON_WEB_API_PASSWORD
