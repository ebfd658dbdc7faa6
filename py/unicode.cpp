// The ASCII class table, built at compile time from the class rules, and the UTF-8 walkers.
#include "py/unicode.h"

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

// Continuation bytes that follow a lead byte, or -1 for a byte that cannot lead.
int continuation_count(uint8_t lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 3;
    }
    return -1;
}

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

bool ks_utf8_is_valid(const uint8_t *data, size_t len) {
    const uint8_t *end = data + len;
    while (data < end) {
        int n = continuation_count(*data++);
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
    int n = continuation_count(lead);
    if (n < 0) {
        return lead;  // not reached for valid text; keeps a stray byte readable
    }
    unichar c = lead & (0x3Fu >> n);
    for (; n > 0; n--) {
        c = (c << 6) | (*p++ & 0x3Fu);
    }
    return c;
}

const uint8_t *utf8_next_char(const uint8_t *p, const uint8_t *end) {
    p++;
    while (p < end && utf8_is_continuation(*p)) {
        p++;
    }
    return p;
}

const uint8_t *utf8_prev_char(const uint8_t *p, const uint8_t *start) {
    p--;
    while (p > start && utf8_is_continuation(*p)) {
        p--;
    }
    return p;
}

size_t utf8_charlen(const uint8_t *data, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += !utf8_is_continuation(data[i]);
    }
    return n;
}

size_t utf8_encoded_len(unichar c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
