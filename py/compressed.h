// Message texts, stored compressed: the record behind ks_rom_error_text_t, the expansion
// calls and KS_ERROR_TEXT, which names a message's record.
//
// tools/makecompressed.py gathers every KS_ERROR_TEXT("...") of the sources at build time
// and writes genhdr/compressed.generated.h: the shared decoding tables, the sorted plain
// texts and one record per message. KS_ERROR_TEXT("text") finds the text's number while
// compiling (a binary search over the plain texts, which are never stored in the image)
// and yields the address of that message's record; only records that code uses are kept.
//
// The build compiles with KS_COMPRESSED_STRICT, where a text missing from the table stops
// the compile. A file compiled by hand before the generator has seen its new message gets
// the empty record instead, so a quick syntax check still passes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A message: its expanded length in bytes (no terminator), then the bit stream of its
// codes, most significant bit of each byte first.
struct compressed_string {
    uint8_t data;
    uint8_t tail[];
};
typedef const compressed_string *ks_rom_error_text_t;

// The buffer size that expanding msg needs, terminator included.
inline size_t decompress_length(ks_rom_error_text_t msg) { return size_t(msg->data) + 1; }
// Expands msg into buffer (at least decompress_length(msg) bytes), terminates it with NUL and
// returns buffer.
char *decompress(ks_rom_error_text_t msg, char *buffer);

// Every message expands into at most this many bytes with its terminator.
constexpr size_t KS_COMPRESSED_MAX_LENGTH = 256;

namespace ks_compressed {

// The layout of one generated record; it is read through compressed_string.
template <size_t N>
struct record_t {
    uint8_t data;
    uint8_t tail[N];
};

}  // namespace ks_compressed

#include "genhdr/compressed.generated.h"

namespace ks_compressed {

// A text the table lacks (only outside the strict build): the empty message.
template <>
struct message<-1> {
    static constexpr record_t<1> value = {0, {0}};
};

#if KS_COMPRESSED_STRICT
// Not constexpr: reaching it while the compiler looks up a text makes the compile fail
// here, naming the function. Run the build so that the generator sees the new message.
void message_text_is_missing_from_the_generated_table();
#endif

constexpr int compare(const char *a, const char *b) {
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y || x == 0) {
            return int(x) - int(y);
        }
    }
}

template <size_t N>
constexpr int find(const char (&text)[N]) {
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = compare(text, texts[mid]);
        if (c == 0) {
            return mid;
        }
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
#if KS_COMPRESSED_STRICT
    message_text_is_missing_from_the_generated_table();
#endif
    return -1;
}

}  // namespace ks_compressed

#define KS_ERROR_TEXT(s) \
    (reinterpret_cast<ks_rom_error_text_t>(&::ks_compressed::message<::ks_compressed::find(s)>::value))
