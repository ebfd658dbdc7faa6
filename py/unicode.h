// Character classes of the ASCII codes and the UTF-8 walking that str needs.
//
// Text inside a str is always valid UTF-8, so the walkers below trust their input: they
// never check continuation bytes (ks_utf8_is_valid does that once, when a str is made).
// Character classes cover only the 128 ASCII codes; every code above 127 belongs to no
// class, and case conversion changes ASCII letters only.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t unichar;

// ---- character classes -----------------------------------------------------------------------
enum : uint8_t {
    KS_CHAR_PRINT = 0x01,  // printable, space included
    KS_CHAR_SPACE = 0x02,  // tab, newline, vertical tab, form feed, carriage return, space
    KS_CHAR_DIGIT = 0x04,
    KS_CHAR_ALPHA = 0x08,
    KS_CHAR_UPPER = 0x10,
    KS_CHAR_LOWER = 0x20,
    KS_CHAR_XDIGIT = 0x40,
};

extern const uint8_t ks_char_class_table[128];

inline bool ks_char_has_class(unichar c, uint8_t cls) { return c < 128 && (ks_char_class_table[c] & cls) != 0; }
inline bool unichar_isspace(unichar c) { return ks_char_has_class(c, KS_CHAR_SPACE); }
inline bool unichar_isalpha(unichar c) { return ks_char_has_class(c, KS_CHAR_ALPHA); }
inline bool unichar_isdigit(unichar c) { return ks_char_has_class(c, KS_CHAR_DIGIT); }
inline bool unichar_isxdigit(unichar c) { return ks_char_has_class(c, KS_CHAR_XDIGIT); }
inline bool unichar_isupper(unichar c) { return ks_char_has_class(c, KS_CHAR_UPPER); }
inline bool unichar_islower(unichar c) { return ks_char_has_class(c, KS_CHAR_LOWER); }
inline bool unichar_isprint(unichar c) { return ks_char_has_class(c, KS_CHAR_PRINT); }
inline unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 32 : c; }
inline unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 32 : c; }
// The value of a hex digit (the caller has checked unichar_isxdigit).
inline unsigned unichar_xdigit_value(unichar c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// ---- UTF-8 ------------------------------------------------------------------------------------
// A byte that continues a character (0x80 … 0xBF) rather than starting one.
inline bool utf8_is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The continuation bytes that follow a lead byte, or -1 for a byte that cannot lead.
constexpr int utf8_continuation_count(uint8_t lead) {
    return lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
}

// Whether the bytes are well-formed UTF-8: every lead byte followed by the right number of
// continuation bytes. (Overlong forms and surrogates are accepted, as the lexer makes them.)
bool ks_utf8_is_valid(const uint8_t *data, size_t len);

// The code point that starts at p.
unichar utf8_get_char(const uint8_t *p);

// The start of the next character (at most `end`).
inline const uint8_t *utf8_next_char(const uint8_t *p, const uint8_t *end) {
    for (p++; p < end && utf8_is_continuation(*p); p++) {
    }
    return p;
}

// The start of the character that ends just before p (at least `start`).
inline const uint8_t *utf8_prev_char(const uint8_t *p, const uint8_t *start) {
    for (p--; p > start && utf8_is_continuation(*p); p--) {
    }
    return p;
}

// Characters in len bytes: the bytes that are not continuation bytes. Counted a word at a
// time, since lengths and positions of long texts are taken often.
size_t utf8_charlen(const uint8_t *data, size_t len);

// The start of the character *count characters after the one at p, walking a word at a
// time; `end` when the text is shorter, *count then holding the characters it lacked (0
// otherwise).
const uint8_t *utf8_skip_chars(const uint8_t *p, const uint8_t *end, size_t *count);

// Bytes that the UTF-8 encoding of c takes (1 to 4).
size_t utf8_encoded_len(unichar c);
