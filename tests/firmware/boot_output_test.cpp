// The capture of boot.py's output for boot_out.txt ends with the expanded notice once it is
// full, and keeps nothing after it.
#include <gtest/gtest.h>

#include <string>

#include "supervisor/shared/serial.h"

namespace {

TEST(BootCapture, StopsAfter486BytesWithTheNotice) {
    boot_output_start();
    std::string text(600, 'x');
    ks_hal_stdout_tx_strn(text.data(), 300);
    ks_hal_stdout_tx_strn(text.data(), 300);
    ks_hal_stdout_tx_strn("more", 4);  // after the notice nothing is kept
    size_t len;
    const char *captured = boot_output_stop(&len);
    std::string kept(captured, len);
    EXPECT_EQ(len, 512u);
    EXPECT_EQ(kept, std::string(486, 'x') + "[truncated due to length]\n");
    boot_output_free();
}

}  // namespace
