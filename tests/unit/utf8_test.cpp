// The UTF-8 walkers read whole aligned words where they can (four bytes a step, 32 for
// ASCII runs) and single bytes at the unaligned ends. Every start, length and count is
// checked here against byte-by-byte definitions, over texts that mix ASCII runs with two-,
// three- and four-byte characters at every alignment, so that both paths and every seam
// between them are covered.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "py/unicode.h"

namespace {

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

size_t charlen_by_bytes(const uint8_t *p, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += !is_continuation(p[i]);
    }
    return n;
}

// The start of the character `count` characters on from p, or end with the count lacking.
const uint8_t *skip_by_bytes(const uint8_t *p, const uint8_t *end, size_t *count) {
    for (; *count > 0 && p < end; --*count) {
        for (p++; p < end && is_continuation(*p); p++) {
        }
    }
    return p;
}

// Valid UTF-8 of `chars` characters: long ASCII runs with other widths between them.
std::string random_text(std::mt19937 &rng, size_t chars) {
    static const char *const others[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xdf\xbf"};
    std::string s;
    for (size_t i = 0; i < chars; i++) {
        if (rng() % 8 == 0) {
            s += others[rng() % 4];
        } else {
            s += char('a' + rng() % 26);
        }
    }
    return s;
}

// One of three shapes: pure ASCII, a long ASCII run and then mixed text, or mixed text.
std::string text_for_round(std::mt19937 &rng, int round, size_t max_chars) {
    std::string ascii(size_t(rng() % max_chars), char('a' + round % 26));
    switch (round % 3) {
        case 0: return ascii;
        case 1: return ascii + random_text(rng, rng() % 40);
        default: return random_text(rng, rng() % max_chars);
    }
}

// Text kept at a chosen offset from a word boundary.
struct placed_text_t {
    alignas(16) uint8_t buf[1024];
    const uint8_t *data;
    size_t len;
    placed_text_t(const std::string &s, size_t offset) : data(buf + offset), len(s.size()) {
        EXPECT_LE(offset + s.size(), sizeof(buf));
        memcpy(buf + offset, s.data(), offset + s.size() <= sizeof(buf) ? s.size() : 0);
    }
};

TEST(Utf8WalkTest, CharlenAgreesWithCountingBytes) {
    std::mt19937 rng(11);
    for (int round = 0; round < 100; round++) {
        std::string s = text_for_round(rng, round, 120);
        for (size_t offset = 0; offset < 4; offset++) {
            placed_text_t t(s, offset);
            for (size_t from = 0; from <= t.len; from += 1 + from / 16) {
                for (size_t n = 0; from + n <= t.len; n += 1 + n / 8) {
                    ASSERT_EQ(utf8_charlen(t.data + from, n), charlen_by_bytes(t.data + from, n))
                        << "round " << round << " offset " << offset << " from " << from << " n " << n;
                }
            }
        }
    }
}

TEST(Utf8WalkTest, SkipCharsAgreesWithWalkingBytes) {
    std::mt19937 rng(5);
    for (int round = 0; round < 60; round++) {
        std::string s = text_for_round(rng, round, 150);
        for (size_t offset = 0; offset < 4; offset++) {
            placed_text_t t(s, offset);
            const uint8_t *end = t.data + t.len;
            size_t chars = charlen_by_bytes(t.data, t.len);
            // From every character start, every count up to past the end.
            size_t start_chars = 0;
            for (const uint8_t *from = t.data; from <= end; start_chars++) {
                for (size_t n = 0; n <= chars - start_chars + 2; n++) {
                    size_t want_left = n, got_left = n;
                    const uint8_t *want = skip_by_bytes(from, end, &want_left);
                    const uint8_t *got = utf8_skip_chars(from, end, &got_left);
                    ASSERT_EQ(got - t.data, want - t.data) << "round " << round << " offset " << offset << " n " << n;
                    ASSERT_EQ(got_left, want_left);
                }
                if (from == end) {
                    break;
                }
                from = utf8_next_char(from, end);
            }
        }
    }
}

TEST(Utf8WalkTest, ValidityAgreesAcrossTheAsciiWords) {
    // A bad byte or a truncated character anywhere in a long ASCII text is found, whatever
    // word it falls in.
    std::string ascii(40, 'a');
    for (size_t offset = 0; offset < 4; offset++) {
        for (size_t at = 0; at < ascii.size(); at++) {
            for (const char *bad : {"\x80", "\xff", "\xc3", "\xe2\x82"}) {
                std::string s = ascii;
                s.replace(at, strlen(bad), bad);
                placed_text_t t(s, offset);
                EXPECT_FALSE(ks_utf8_is_valid(t.data, t.len)) << "offset " << offset << " at " << at;
            }
            std::string good = ascii;
            good.replace(at, 2, "\xc3\xa9");
            placed_text_t t(good.substr(0, ascii.size()), offset);
            EXPECT_EQ(ks_utf8_is_valid(t.data, t.len), at + 2 <= ascii.size()) << "offset " << offset << " at " << at;
        }
    }
}

}  // namespace
