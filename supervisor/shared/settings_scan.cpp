// The scan of the settings file for one key: a line holding the key, "=" and a value, where
// the value is a double-quoted string with backslash escapes or the bare text up to the end
// of the line or a "#" comment. A table header ("[") ends the search; the first matching line
// wins. Nothing is allocated here beyond what a growable vstr asks for.
#include "supervisor/shared/settings_scan.h"

#include <limits.h>
#include <stdlib.h>

namespace {

// White space inside a line: everything that strtol would skip except the line feed.
bool is_blank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\v' || b == '\f'; }

// What an unquoted value loses at its end.
bool is_trailing_blank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

uint8_t get_next_byte(const settings_source_t *src) { return src->next_byte(src->ctx); }

uint8_t consume_whitespace(const settings_source_t *src) {
    uint8_t b;
    do {
        b = get_next_byte(src);
    } while (is_blank(b));
    return b;
}

// Reads to the end of the line; the byte that ended it (a line feed, or 0 at the end).
uint8_t next_line(const settings_source_t *src) {
    uint8_t b;
    do {
        b = get_next_byte(src);
    } while (b != '\n' && b != 0);
    return b;
}

// A fixed buffer that is full only counts the byte, so that its length ends as the whole
// value's and the length check sees the overflow.
void vstr_add_byte_nonstd(vstr_t *vstr, uint8_t b) {
    if (vstr->fixed_buf && vstr->len >= vstr->alloc) {
        vstr->len++;
    } else {
        vstr_add_byte(vstr, char(b));
    }
}

void add_utf8(vstr_t *vstr, uint32_t c) {
    uint8_t bytes[4];
    size_t n;
    if (c < 0x80) {
        bytes[0] = uint8_t(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = uint8_t(0xC0 | c >> 6);
        bytes[1] = uint8_t(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = uint8_t(0xE0 | c >> 12);
        bytes[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = uint8_t(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = uint8_t(0xF0 | c >> 18);
        bytes[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = uint8_t(0x80 | (c & 0x3F));
        n = 4;
    }
    if (vstr->fixed_buf && vstr->len + n > vstr->alloc) {
        vstr->len += n;  // a character is stored whole or not at all
        return;
    }
    for (size_t i = 0; i < n; i++) {
        vstr_add_byte(vstr, char(bytes[i]));
    }
}

// \u with 4 or \U with 8 characters that strtoul with base 16 must read in full.
settings_err_t read_unicode_escape(const settings_source_t *src, size_t digits, vstr_t *vstr) {
    char hex[9];
    for (size_t i = 0; i < digits; i++) {
        hex[i] = char(get_next_byte(src));
    }
    hex[digits] = '\0';
    char *end;
    unsigned long c = strtoul(hex, &end, 16);
    if (end != hex + digits) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    if (c >= 0x110000) {
        return SETTINGS_ERR_UNICODE;
    }
    add_utf8(vstr, uint32_t(c));
    return SETTINGS_OK;
}

uint8_t escaped(uint8_t b) {
    switch (b) {
        case 'b': return 0x08;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        case 'v': return 0x0B;
        default: return b;  // \" and \\ too: the character itself
    }
}

// After the opening quote: the text up to the closing quote, then only blanks or a comment.
settings_err_t read_quoted(const settings_source_t *src, vstr_t *vstr) {
    for (;;) {
        uint8_t b = get_next_byte(src);
        if (b == '"') {
            break;
        }
        if (b == '\\') {
            b = get_next_byte(src);
            if (b == 'u' || b == 'U') {
                settings_err_t res = read_unicode_escape(src, b == 'u' ? 4 : 8, vstr);
                if (res != SETTINGS_OK) {
                    return res;
                }
                continue;
            }
            if (b == '\n' || b == 0) {
                return SETTINGS_ERR_BAD_VALUE;
            }
            vstr_add_byte_nonstd(vstr, escaped(b));
            continue;
        }
        if (b == '\n' || b == 0) {
            return SETTINGS_ERR_BAD_VALUE;  // the string does not end on its line
        }
        vstr_add_byte_nonstd(vstr, b);
    }
    uint8_t b = consume_whitespace(src);
    if (b == '#') {
        (void)next_line(src);
        return SETTINGS_OK;
    }
    return b == '\n' || b == 0 ? SETTINGS_OK : SETTINGS_ERR_BAD_VALUE;
}

// From its first byte `b`: the bare text up to the line's end or a comment, trailing blanks cut.
settings_err_t read_unquoted(const settings_source_t *src, uint8_t b, vstr_t *vstr) {
    if (b == '\n' || b == 0) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    size_t trailing = 0;
    for (;; b = get_next_byte(src)) {
        if (b == '\n' || b == 0 || b == '#') {
            vstr->len -= trailing;
            if (b == '#') {
                (void)next_line(src);
            }
            return SETTINGS_OK;
        }
        vstr_add_byte_nonstd(vstr, b);
        trailing = is_trailing_blank(b) ? trailing + 1 : 0;
    }
}

// Whether the line that starts with `b` sets `key`: the key, blanks, "=". On a match the
// source stands after the "=" and *b is no longer needed; otherwise *b is the first byte
// after the part that matched.
bool line_sets_key(const settings_source_t *src, const char *key, uint8_t *b) {
    if (*b == '#') {
        return false;  // a comment never matches
    }
    for (const char *k = key; *k; k++) {
        if (*b != uint8_t(*k)) {
            return false;
        }
        *b = get_next_byte(src);
    }
    if (is_blank(*b)) {
        *b = consume_whitespace(src);
    }
    return *b == '=';
}

}  // namespace

settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *vstr, bool *quoted) {
    *quoted = false;
    while (!src->at_end(src->ctx)) {
        uint8_t b = consume_whitespace(src);
        if (b == '[' || b == 0) {
            src->skip_to_end(src->ctx);  // keys after the first table are never found
            continue;
        }
        if (!line_sets_key(src, key, &b)) {
            if (b != '\n' && b != 0) {
                b = next_line(src);
            }
            if (b == 0) {
                src->skip_to_end(src->ctx);  // a NUL anywhere ends the file
            }
            continue;
        }
        b = consume_whitespace(src);
        *quoted = b == '"';
        return *quoted ? read_quoted(src, vstr) : read_unquoted(src, b, vstr);
    }
    return SETTINGS_ERR_NOT_FOUND;
}

settings_err_t settings_scan_terminated(const settings_source_t *src, const char *key, char *value,
                                        size_t value_len, bool *quoted) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, value_len, value);
    settings_err_t res = settings_scan(src, key, &vstr, quoted);
    if (res == SETTINGS_OK) {
        vstr_add_byte_nonstd(&vstr, 0);
        if (vstr.len > value_len) {
            res = SETTINGS_ERR_LENGTH;
        }
    }
    if (res != SETTINGS_OK && value_len > 0) {
        value[0] = '\0';  // never a value without its terminator
    }
    return res;
}

bool settings_text_to_bool(const char *text, size_t len, bool *value) {
    if (len == 4 && text[0] == 't' && text[1] == 'r' && text[2] == 'u' && text[3] == 'e') {
        *value = true;
        return true;
    }
    if (len == 5 && text[0] == 'f' && text[1] == 'a' && text[2] == 'l' && text[3] == 's' && text[4] == 'e') {
        *value = false;
        return true;
    }
    return false;
}

bool settings_text_to_int(const char *text, size_t len, int32_t *value) {
    char *end;
    long long n = strtoll(text, &end, 0);
    if (end == text) {
        return false;  // no digit
    }
    for (const char *p = end; p < text + len; p++) {
        if (!is_blank(uint8_t(*p)) && *p != '\n') {
            return false;
        }
    }
    if (end > text + len) {
        return false;
    }
    *value = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
    return true;
}
