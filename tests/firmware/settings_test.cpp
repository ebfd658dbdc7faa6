// The settings file's typed lookups on the internal drive: the firmware's string and integer
// lookups with their buffers, results and printed reports, and the Python object lookup.
// (The value syntax itself is covered through os.getenv in tests/settings.)
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "tests/unit/interp_fixture.h"
#include "py/objstr.h"
#include "rtos/host/host.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"

namespace {

using interp::InterpTest;

void write_settings(const std::string &text) { filesystem_write_file("/settings.toml", text.data(), text.size()); }

// What a lookup printed on the console (the boot-output capture sees every console write).
template <typename F>
std::string printed(F lookup) {
    // The captured text belongs to the console capture, so it is copied into out by its length
    // before boot_output_free gives the capture up. A lookup that prints nothing gives an empty
    // string.
    boot_output_start();
    lookup();
    size_t len;
    const char *text = boot_output_stop(&len);
    std::string out(text, len);
    boot_output_free();
    return out;
}

// The full console text of a failed lookup: the quoted key on one line, the reason on the next,
// both ended by CR LF. Tests compare it with the whole capture, so one extra or missing line fails
// them.
std::string report(const char *key, const char *why) {
    return std::string("An error occurred while retrieving '") + key + "':\r\n" + why + "\r\n";
}

// Fixture that puts a new drive under a running interpreter for each test. The mount state is
// saved before filesystem_init replaces it and restored in TearDown.
class Settings : public InterpTest {
  protected:
    Settings() : InterpTest({.heap_bytes = 64 * 1024, .pystack_bytes = 0, .runtime = true}) {}
    void SetUp() override {
        InterpTest::SetUp();
        // SetUp runs once per test but the port is to be started once per process, hence the
        // static flag.
        static bool port_ready = false;
        if (!port_ready) {
            port_init();
            port_ready = true;
        }
        saved_vfs = ks_vfs_state;
        supervisor_flash_init();
        // The cache is let go before the simulated flash is reset, so sectors held for the
        // previous test's drive do not carry over to the new one.
        supervisor_flash_release_cache();
        host_flash_reset();
        ASSERT_TRUE(filesystem_init(true, false));
    }
    void TearDown() override {
        // Pending writes go out while the test's drive is still the mounted one; only then does
        // the earlier mount state return.
        filesystem_flush();
        ks_vfs_state = saved_vfs;
        InterpTest::TearDown();
    }
    ks_vfs_state_t saved_vfs;
};

TEST_F(Settings, StringsFitTheirBufferWithTheTerminator) {
    std::string hex64(64, 'a');
    // The doubled backslashes put the escapes themselves into the file, so the settings parser has
    // to decode them, not the C++ compiler. QUILLON_WIFI_SSID has no quotes on purpose, and
    // \U00110000 is one past the last Unicode code point, 10FFFF.
    write_settings("QUILLON_WIFI_PASSWORD = \"" + hex64 + "\"\n"
                   "QUILLON_WEB_INSTANCE_NAME = \"" + std::string(60, 'n') + "\"\n"
                   "FITS = \"1234\"\nTOO_LONG = \"12345\"\n"
                   "QUILLON_WIFI_SSID = a\\tb\nTAB = \"a\\tb\"\nUNI = \"\\u00e9\"\nSPLIT = \"x\\u00e9\"\n"
                   "BIG = \"\\U00110000\"\n");
    char password[SETTINGS_WIFI_PASSWORD_LEN];
    EXPECT_EQ(settings_get_str("QUILLON_WIFI_PASSWORD", password, sizeof(password)), SETTINGS_OK);
    EXPECT_EQ(password, hex64);  // a 64-digit key fits the Wi-Fi password's buffer

    // Too long: the report, and an empty string for the caller to take its default on.
    char name[SETTINGS_WEB_INSTANCE_NAME_LEN];
    // Filled with 'z' first, so the empty string found afterwards can only come from the lookup.
    memset(name, 'z', sizeof(name));
    // The inner check runs inside the captured lookup, so one call proves both the result code and
    // the printed report.
    EXPECT_EQ(printed([&] {
                  EXPECT_EQ(settings_get_str("QUILLON_WEB_INSTANCE_NAME", name, sizeof(name)), SETTINGS_ERR_LENGTH);
              }),
              report("QUILLON_WEB_INSTANCE_NAME", "Internal error"));
    EXPECT_STREQ(name, "");

    // "1234" needs four bytes and a terminator, exactly five; "12345" would need six.
    char five[5];
    EXPECT_EQ(settings_get_str("FITS", five, sizeof(five)), SETTINGS_OK);  // buffer size - 1 bytes
    EXPECT_STREQ(five, "1234");
    EXPECT_EQ(settings_get_str("TOO_LONG", five, sizeof(five)), SETTINGS_ERR_LENGTH);
    EXPECT_STREQ(five, "");

    // Large enough for the values looked up with it, so the errors below come from their syntax
    // and not from their length.
    char buf[33];
    EXPECT_EQ(printed([&] { EXPECT_EQ(settings_get_str("QUILLON_WIFI_SSID", buf, sizeof(buf)), SETTINGS_ERR_BAD_VALUE); }),
              report("QUILLON_WIFI_SSID", "Invalid format"));
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(settings_get_str("TAB", buf, sizeof(buf)), SETTINGS_OK);
    EXPECT_STREQ(buf, "a\tb");
    // U+00E9 is two bytes in UTF-8, C3 A9, which with the terminator fill this buffer. SPLIT needs
    // 1 + 2 + 1 = 4 bytes; cutting it to size would leave 'x' and a lone C3.
    char two[3];
    EXPECT_EQ(settings_get_str("UNI", two, sizeof(two)), SETTINGS_OK);
    EXPECT_STREQ(two, "\xC3\xA9");
    EXPECT_EQ(settings_get_str("SPLIT", two, sizeof(two)), SETTINGS_ERR_LENGTH);  // never half a character
    EXPECT_EQ(printed([&] { EXPECT_EQ(settings_get_str("BIG", buf, sizeof(buf)), SETTINGS_ERR_UNICODE); }),
              report("BIG", "Invalid unicode escape"));
    // Missing keys and a missing file are silent.
    EXPECT_EQ(printed([&] { EXPECT_EQ(settings_get_str("NONE", buf, sizeof(buf)), SETTINGS_ERR_NOT_FOUND); }), "");
    // TAB was found a moment ago, so the different result must come from the missing file and not
    // from the key.
    ASSERT_EQ(f_unlink(&filesystem_quillon()->fatfs, "/settings.toml"), FR_OK);
    EXPECT_EQ(printed([&] { EXPECT_EQ(settings_get_str("TAB", buf, sizeof(buf)), SETTINGS_ERR_OPEN); }), "");
}

TEST_F(Settings, IntegersAreUnquotedAndWhole) {
    // A leading 0 means octal, so 010 is 8. HUGE does not fit 32 bits and is capped at INT32_MAX,
    // still with an OK result. LONGER is only the number 1, but its zeros make the text too long,
    // so it fails on length and not on value.
    write_settings("DEC = 8080   # the port\nHEX = 0x10\nOCT = 010\nNEG = -42\nHUGE = 99999999999\n"
                   "QUOTED = \"5\"\nWORD = five\nTRAIL = 5x\nLONGER = 000000000000000001\n");
    const struct {
        const char *key;
        settings_err_t result;
        ks_int_t value;
    } cases[] = {
        {"DEC", SETTINGS_OK, 8080},          {"HEX", SETTINGS_OK, 16},
        {"OCT", SETTINGS_OK, 8},             {"NEG", SETTINGS_OK, -42},
        {"HUGE", SETTINGS_OK, INT32_MAX},    {"QUOTED", SETTINGS_ERR_BAD_VALUE, -1},
        {"WORD", SETTINGS_ERR_BAD_VALUE, -1}, {"TRAIL", SETTINGS_ERR_BAD_VALUE, -1},
        {"LONGER", SETTINGS_ERR_LENGTH, -1},  {"ABSENT", SETTINGS_ERR_NOT_FOUND, -1},
    };
    for (const auto &c : cases) {
        // Failing rows expect -1 again: a lookup that fails must leave the caller's value as it
        // was, so a default set beforehand survives.
        ks_int_t value = -1;
        std::string out = printed([&] { EXPECT_EQ(settings_get_int(c.key, &value), c.result) << c.key; });
        EXPECT_EQ(value, c.value) << c.key;
        // Only a bad value and a length error are reported. A null reason, for success or an
        // absent key, means the console must stay empty.
        const char *why = c.result == SETTINGS_ERR_BAD_VALUE ? "Invalid format"
                          : c.result == SETTINGS_ERR_LENGTH  ? "Internal error"
                                                             : nullptr;
        EXPECT_EQ(out, why ? report(c.key, why) : "") << c.key;
    }
}

TEST_F(Settings, ObjectsTakeTheirKindFromTheText) {
    write_settings("T = true\nF = false\nH = 0x10\nO = 010\nNINF = -inf\nNAN = nan\nE = 1.5e3\nS = \"5\"\n"
                   "W = word\nINFX = infinity\nTRUEISH = True\nLONGINT = 1234567890123456\n");
    // Checks the result code and hands back the object, which stays KS_OBJ_NULL if the lookup
    // stored none.
    auto get = [](const char *key, settings_err_t expected) {
        ks_obj_t value = KS_OBJ_NULL;
        EXPECT_EQ(settings_get_obj(key, &value), expected) << key;
        return value;
    };
    // Compared by identity with the constants, so a string or an integer 1 would not pass for
    // true.
    EXPECT_EQ(get("T", SETTINGS_OK), ks_const_true);
    EXPECT_EQ(get("F", SETTINGS_OK), ks_const_false);
    EXPECT_EQ(interp::text_of(get("H", SETTINGS_OK)), "16");
    EXPECT_EQ(interp::text_of(get("O", SETTINGS_OK)), "8");
    EXPECT_EQ(interp::text_of(get("NINF", SETTINGS_OK)), "-inf");
    EXPECT_EQ(interp::text_of(get("NAN", SETTINGS_OK)), "nan");
    EXPECT_EQ(interp::text_of(get("E", SETTINGS_OK)), "1500.0");
    // The quotes are part of the expected text: they tell the string '5' from the integer 5.
    EXPECT_EQ(interp::text_of(get("S", SETTINGS_OK)), "'5'");
    // Sixteen characters are too many for an integer, not for a float.
    EXPECT_TRUE(ks_obj_is_float(get("LONGINT", SETTINGS_OK)));
    // The words are matched exactly: inf is accepted above but infinity is not, and true but not
    // True. Unlike the string and integer lookups, this one leaves a bad value unreported.
    for (const char *bad : {"W", "INFX", "TRUEISH"}) {
        EXPECT_EQ(printed([&] { get(bad, SETTINGS_ERR_BAD_VALUE); }), "") << bad;  // nothing printed
    }
    get("ABSENT", SETTINGS_ERR_NOT_FOUND);
}

}  // namespace
