// The ASCII class table, built at compile time from the class rules, and the UTF-8 walkers
// that go a word at a time.
#include "py/unicode.h"

#include <string.h>

namespace {

constexpr uint8_t class_of(unsigned c) {
    uint8_t cls = 0;
    if (c >= 0x20 && c < 0x7F) {
        cls |= KS_CHAR_PRINT;
    }
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        cls |= KS_CHAR_SPACE;
    }
    if (c >= '0' && c <= '9') {
        cls |= KS_CHAR_DIGIT | KS_CHAR_XDIGIT;
    }
    if (c >= 'A' && c <= 'Z') {
        cls |= KS_CHAR_ALPHA | KS_CHAR_UPPER;
    }
    if (c >= 'a' && c <= 'z') {
        cls |= KS_CHAR_ALPHA | KS_CHAR_LOWER;
    }
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
        cls |= KS_CHAR_XDIGIT;
    }
    return cls;
}

struct class_table_t {
    uint8_t entries[128];
};

constexpr class_table_t make_class_table() {
    class_table_t t{};
    for (unsigned c = 0; c < 128; c++) {
        t.entries[c] = class_of(c);
    }
    return t;
}

constexpr class_table_t class_table = make_class_table();
static_assert(class_table.entries[' '] == (KS_CHAR_PRINT | KS_CHAR_SPACE));
static_assert(class_table.entries['\n'] == KS_CHAR_SPACE);
static_assert(class_table.entries['a'] == (KS_CHAR_PRINT | KS_CHAR_ALPHA | KS_CHAR_LOWER | KS_CHAR_XDIGIT));

}  // namespace

// A copy with external linkage of the compile-time table.
constinit const uint8_t ks_char_class_table[128] = {
#define ROW(i) class_table.entries[i], class_table.entries[i + 1], class_table.entries[i + 2], class_table.entries[i + 3]
    ROW(0), ROW(4), ROW(8), ROW(12), ROW(16), ROW(20), ROW(24), ROW(28),
    ROW(32), ROW(36), ROW(40), ROW(44), ROW(48), ROW(52), ROW(56), ROW(60),
    ROW(64), ROW(68), ROW(72), ROW(76), ROW(80), ROW(84), ROW(88), ROW(92),
    ROW(96), ROW(100), ROW(104), ROW(108), ROW(112), ROW(116), ROW(120), ROW(124),
#undef ROW
};

namespace {

// Whole aligned words of text are examined at once: four bytes a load, and a load that the
// board can make (it faults on unaligned words).
inline bool is_word_aligned(const uint8_t *p) { return (uintptr_t(p) & 3) == 0; }

inline uint32_t load_word(const uint8_t *p) {
    uint32_t w;
    memcpy(&w, __builtin_assume_aligned(p, 4), sizeof(w));
    return w;
}

constexpr uint32_t HIGH_BITS = 0x80808080u;

// The continuation bytes among the four of w: those with bit 7 set and bit 6 clear, each
// leaving a 1 in its byte, the bytes then summed by the multiplication.
inline size_t continuation_bytes(uint32_t w) {
    uint32_t marks = (w & ~(w << 1) & HIGH_BITS) >> 7;
    return (marks * 0x01010101u) >> 24;
}

// Whether the sixteen bytes at the aligned p are all ASCII.
inline bool is_ascii16(const uint8_t *p) {
    return ((load_word(p) | load_word(p + 4) | load_word(p + 8) | load_word(p + 12)) & HIGH_BITS) == 0;
}

// The end of the bytes before the first aligned word at or after p, at most `end`.
inline const uint8_t *word_boundary(const uint8_t *p, const uint8_t *end) {
    size_t head = (0 - uintptr_t(p)) & 3;
    return size_t(end - p) < head ? end : p + head;
}

// Walks single bytes from p up to `stop`, passing a character start only while `count` is
// above 0: it stops at the start of character `count`.
inline const uint8_t *skip_bytes(const uint8_t *p, const uint8_t *stop, size_t &count) {
    for (; p < stop; p++) {
        if (!utf8_is_continuation(*p)) {
            if (count == 0) {
                break;
            }
            count--;
        }
    }
    return p;
}

}  // namespace

bool ks_utf8_is_valid(const uint8_t *data, size_t len) {
    const uint8_t *end = data + len;
    while (data < end) {
        if (is_word_aligned(data) && end - data >= 4 && (load_word(data) & HIGH_BITS) == 0) {
            data += 4;  // four ASCII bytes
            continue;
        }
        int n = utf8_continuation_count(*data++);
        if (n < 0 || end - data < n) {
            return false;
        }
        for (; n > 0; n--) {
            if (!utf8_is_continuation(*data++)) {
                return false;
            }
        }
    }
    return true;
}

unichar utf8_get_char(const uint8_t *p) {
    uint8_t lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    int n = utf8_continuation_count(lead);
    if (n < 0) {
        return lead;  // not reached for valid text; keeps a stray byte readable
    }
    unichar c = lead & (0x3Fu >> n);
    for (; n > 0; n--) {
        c = (c << 6) | (*p++ & 0x3Fu);
    }
    return c;
}

size_t utf8_charlen(const uint8_t *data, size_t len) {
    const uint8_t *p = data, *end = data + len, *aligned = word_boundary(p, end);
    size_t continuations = 0;
    for (; p < aligned; p++) {
        continuations += utf8_is_continuation(*p);
    }
    for (; end - p >= 4; p += 4) {
        continuations += continuation_bytes(load_word(p));
    }
    for (; p < end; p++) {
        continuations += utf8_is_continuation(*p);
    }
    return len - continuations;
}

// A whole word is passed when it starts no more characters than are left to pass; its
// continuation bytes belong to characters already counted. ASCII text, the common case,
// goes 32 bytes a step.
const uint8_t *utf8_skip_chars(const uint8_t *p, const uint8_t *end, size_t *count) {
    size_t left = *count;
    const uint8_t *aligned = word_boundary(p, end);
    p = skip_bytes(p, aligned, left);
    if (p == aligned) {
        while (end - p >= 4) {
            if (left >= 32 && end - p >= 32 && is_ascii16(p) && is_ascii16(p + 16)) {
                p += 32;
                left -= 32;
                continue;
            }
            size_t starts = 4 - continuation_bytes(load_word(p));
            if (starts > left) {
                break;
            }
            left -= starts;
            p += 4;
        }
    }
    p = skip_bytes(p, end, left);
    *count = left;
    return p;
}

size_t utf8_encoded_len(unichar c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
