// The settings file's reader, apart from where its bytes come from: the scan for one key and
// its value, and the plain readers of unquoted values. settings.cpp feeds it the file on the
// drive; the fuzz target feeds it memory.
//
// The scan keeps no state between lookups and reads each byte once, in order, through the
// source; a value lands in a vstr: a growable one, or a fixed one that keeps the first bytes of
// an over-long value and counts the rest (its length then exceeds its capacity).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/vstr.h"

typedef enum {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN,       // no internal drive, or the file cannot be opened
    SETTINGS_ERR_UNICODE,    // a \u or \U escape names a code point of 0x110000 or above
    SETTINGS_ERR_LENGTH,     // the value and its terminator do not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND,  // the key is not in the file
    SETTINGS_ERR_BAD_VALUE,  // the value is malformed or of the wrong kind
} settings_err_t;

// Where the bytes come from: the next byte (0 at the end or after a read error, which a NUL in
// the file reads like), whether the end or an error has been reached, and a jump to the end.
struct settings_source_t {
    void *ctx;
    uint8_t (*next_byte)(void *ctx);
    bool (*at_end)(void *ctx);
    void (*skip_to_end)(void *ctx);
};

// Finds `key` and reads its value into `vstr` (escapes applied); *quoted says whether it was a
// quoted string. SETTINGS_ERR_NOT_FOUND when the key is absent.
settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *vstr, bool *quoted);

// The same into a fixed buffer of `value_len` bytes, NUL-terminated. A value that does not fit
// gives SETTINGS_ERR_LENGTH and leaves an empty string, so that a caller that goes on with
// the buffer sees no value rather than an unterminated one.
settings_err_t settings_scan_terminated(const settings_source_t *src, const char *key, char *value,
                                        size_t value_len, bool *quoted);

// Fixed buffers of the typed readers; a longer value is not of that kind.
constexpr size_t SETTINGS_BOOL_BUF = 16, SETTINGS_INT_BUF = 16, SETTINGS_FLOAT_BUF = 48;

// Unquoted texts as the typed readers take them (`len` bytes, NUL-terminated): exactly "true"
// or "false"; an integer as strtol with base 0 reads it, clamped to 32 bits, blanks after it
// allowed. False when the text is not of the kind.
bool settings_text_to_bool(const char *text, size_t len, bool *value);
bool settings_text_to_int(const char *text, size_t len, int32_t *value);
