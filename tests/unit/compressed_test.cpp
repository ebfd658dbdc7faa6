// The compressed message texts: every generated record expands to its text, the shared
// tables keep within what the decoder accepts, and the printers expand messages.
#include <string.h>

#include <string>
#include <utility>

#include "tests/unit/interp_fixture.h"

#include "py/print.h"
#include "py/compressed.h"

namespace {

// The text is expanded into a local buffer and copied into the returned string before that buffer
// goes away.
std::string expand(ks_rom_error_text_t msg) {
    char buf[KS_COMPRESSED_MAX_LENGTH];
    return decompress(msg, buf);
}

template <int I>
ks_rom_error_text_t record(void) {
    return reinterpret_cast<ks_rom_error_text_t>(&ks_compressed::message<I>::value);
}

template <int I>
void expect_round_trip(void) {
    EXPECT_EQ(expand(record<I>()), ks_compressed::texts[I]) << "message " << I;
    // The stored length counts the terminating zero, hence the + 1.
    EXPECT_EQ(decompress_length(record<I>()), strlen(ks_compressed::texts[I]) + 1) << "message " << I;
}

template <int... I>
void expect_all_round_trip(std::integer_sequence<int, I...>) {
    (expect_round_trip<I>(), ...);
}

TEST(Compressed, EveryMessageExpandsToItsText) {
    expect_all_round_trip(std::make_integer_sequence<int, ks_compressed::count>{});
}

TEST(Compressed, TablesKeepTheDecodersLimits) {
    using namespace ks_compressed;
    EXPECT_EQ(lengths[0], 0) << "no 1-bit codes";
    size_t codes = 0;
    double kraft = 0;
    for (size_t i = 0; i < sizeof(lengths); i++) {
        codes += lengths[i];
        // lengths[i] counts the codes of i + 1 bits, and 2u << i is 2 to the power i + 1: two
        // 2-bit codes add 2/4 = 0.5. A sum above 1 cannot belong to a prefix code.
        kraft += lengths[i] / double(2u << i);
    }
    EXPECT_EQ(codes, sizeof(values)) << "one symbol per code";
    EXPECT_LE(kraft, 1.0) << "the codes are prefix-free";
    size_t words_n = 0, word_bytes = 0;
    for (size_t i = 0; i < sizeof(wlencount); i++) {
        words_n += wlencount[i];
        // wlencount[i] counts the words of i + 2 characters, so no word is shorter than two.
        word_bytes += wlencount[i] * (i + 2);
    }
    // Words are named by symbols 128 to 212, which makes 85. With 10 words, 128 to 137 are in use
    // and 138 to 212 must not appear.
    EXPECT_LE(words_n, 85u);
    // Without words the array still has one byte.
    EXPECT_EQ(word_bytes, words_n ? sizeof(words) : 1u);
    for (uint8_t v : values) {
        EXPECT_FALSE(v >= 128 + words_n && v < 213) << "symbol " << int(v) << " names no word";
    }
}

TEST(Compressed, NoticeOfTheBootCapture) {
    ks_rom_error_text_t notice = KS_ERROR_TEXT("[truncated due to length]");
    EXPECT_EQ(decompress_length(notice), 26u);
    EXPECT_EQ(expand(notice), "[truncated due to length]");
}

TEST(Compressed, EmptyRecordReadsNoBits) {
    // The length is 0 but a byte of set bits follows; decoding any of it would overwrite the
    // filler at buf[1].
    static const ks_compressed::record_t<1> empty = {0, {0xFF}};
    char buf[4] = {'x', 'x', 'x', 'x'};
    decompress(reinterpret_cast<ks_rom_error_text_t>(&empty), buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'x');
}

TEST(Compressed, PrintersExpandMessages) {
    std::string out;
    ks_print_t print = interp::string_printer(&out);
    ks_printf(&print, "<%S>", KS_ERROR_TEXT("soft reboot\r\n"));
    EXPECT_EQ(out, "<soft reboot\r\n>");
    out.clear();
    // Here the format itself is the compressed message, whereas above it was an argument taken by
    // %S.
    ks_cprintf(&print, KS_ERROR_TEXT("%d-%s"), 42, "abc");
    EXPECT_EQ(out, "42-abc");
}

}  // namespace
