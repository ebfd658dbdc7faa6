// The supervisor's fixed choices: which program file runs, and the safe-mode report.
#include <gtest/gtest.h>

#include <string>

#include "main.h"
#include "py/print.h"
#include "supervisor/shared/safe_mode.h"

namespace {

// is_present is passed as a plain function pointer and cannot carry data, so the current row's
// files reach it through this global. It must be set before each search.
const char *const *present_files;

// Walks the list up to its null entry, which the list must have. Whole names are compared, so
// code.py.txt does not count as code.py.
bool is_present(const char *name) {
    for (const char *const *f = present_files; *f; f++) {
        if (std::string(*f) == name) {
            return true;
        }
    }
    return false;
}

// The order of the searched list decides, not the order of the files present: with code.py and
// code.txt both there, code.txt is found. Together the first three rows fix the order code.txt,
// code.py, main.py, main.txt.
TEST(ProgramFiles, FirstOfTheListWins) {
    struct {
        const char *present[4];
        const char *const *list;
        size_t n;
        const char *expected;
    } cases[] = {
        {{"code.py", "code.txt", nullptr}, main_files, 4, "code.txt"},
        {{"main.txt", "main.py", nullptr}, main_files, 4, "main.py"},
        {{"main.py", "code.py", nullptr}, main_files, 4, "code.py"},
        {{"code.py.txt", nullptr}, main_files, 4, nullptr},
        {{"code.py.txt", "main.txt.py", nullptr}, double_extension_files, 8, "code.py.txt"},
        {{"main.py.py", nullptr}, double_extension_files, 8, "main.py.py"},
        {{"boot.txt", "boot.py", nullptr}, boot_files, 2, "boot.py"},
        {{nullptr}, main_files, 4, nullptr},
    };
    for (const auto &c : cases) {
        present_files = c.present;
        const char *found = supervisor_first_existing_file(c.list, c.n, is_present);
        // EXPECT_STREQ takes two null pointers as equal, so the rows that expect nothing pass only
        // when the search returns null.
        EXPECT_STREQ(found, c.expected) << "first present: " << (c.present[0] ? c.present[0] : "(none)");
    }
}

// The result is read up to the terminator, so the fixed buffer must hold a terminated string even
// when the report prints nothing, as for SAFE_MODE_NONE.
std::string report(safe_mode_t reason) {
    char buf[512];
    ks_print_fixed_t fixed;
    ks_print_fixed_init(&fixed, buf, sizeof(buf));
    safe_mode_print_report(&fixed.print, reason);
    return buf;
}

// The expected report is put together from these pieces. CRASH and FILE_ISSUE surround the
// reason's text and appear only in rows marked as a crash.
const std::string CRASH = "Quillon core code crashed hard. Whoops!\r\n";
const std::string FILE_ISSUE = "\r\nPlease file an issue with your program at https://wrenfield.org/quillon/issues";
const std::string HEAD = "\r\nYou are in safe mode because:\r\n";
const std::string TAIL = "\r\nPress reset to exit safe mode.\r\n";

TEST(SafeMode, ReportTexts) {
    EXPECT_EQ(report(SAFE_MODE_NONE), "");
    struct {
        safe_mode_t reason;
        // True where the report blames the firmware and asks for an issue to be filed; false where
        // the text alone tells the user what happened.
        bool crash;
        const char *text;
    } cases[] = {
        {SAFE_MODE_BROWNOUT, false, "Power dipped. Make sure you are providing enough power."},
        {SAFE_MODE_FLASH_WRITE_FAIL, true, "Failed to write internal flash."},
        {SAFE_MODE_GC_ALLOC_OUTSIDE_VM, true, "Heap allocation when VM not running."},
        {SAFE_MODE_HARD_FAULT, true, "Hard fault: memory access or instruction error."},
        {SAFE_MODE_INTERRUPT_ERROR, true, "Interrupt error."},
        {SAFE_MODE_MANUAL, true, "Unknown reason."},
        {SAFE_MODE_NLR_JUMP_FAIL, true, "NLR jump failed. Likely memory corruption."},
        {SAFE_MODE_NO_QUILLON, false, "QUILLON drive could not be found or created."},
        {SAFE_MODE_NO_HEAP, true, "Unable to allocate to the heap."},
        {SAFE_MODE_PROGRAMMATIC, false, "The `microcontroller` module was used to boot into safe mode."},
        {SAFE_MODE_SAFEMODE_PY_ERROR, true, "Unknown reason."},
        {SAFE_MODE_SDK_FATAL_ERROR, true, "Third-party firmware fatal error."},
        {SAFE_MODE_STACK_OVERFLOW, false, "Stack overflow. Increase stack size."},
        {SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO, false, "Boot device must be first (interface #0)."},
        {SAFE_MODE_USB_TOO_MANY_ENDPOINTS, false, "USB devices need more endpoints than are available."},
        {SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES, false, "USB devices specify too many interface names."},
        {SAFE_MODE_USER, false, "You pressed the reset button during boot."},
        {SAFE_MODE_WATCHDOG, false, "Internal watchdog timer expired."},
        {safe_mode_t(19), true, "Unknown reason."},
        {safe_mode_t(200), true, "Unknown reason."},
    };
    for (const auto &c : cases) {
        // A brownout gives HEAD, its text and TAIL; a hard fault also gets CRASH before its text
        // and FILE_ISSUE after it. The plain numbers 19 and 200 check that a value without a text
        // of its own still yields a complete report.
        std::string expected = c.crash ? HEAD + CRASH + c.text + FILE_ISSUE + TAIL : HEAD + c.text + TAIL;
        EXPECT_EQ(report(c.reason), expected) << "reason " << int(c.reason);
    }
}

}  // namespace
