// The status line as the console receives it: what one line holds, the switches of the
// status bar object (switching the console off empties the host's title once, a value
// assigned again writes nothing) and suspension (a line held back is written once, after
// the resume). The console port of the simulator writes to this process's standard output,
// which the tests capture.
#include <gtest/gtest.h>

#include <string>

#include "rtos/host/host.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"

namespace {

const std::string LINE = "\x1b]0;\xF0\x9F\x90\x8D" "Wi-Fi: off | Done | " QLN_VERSION "\x1b\\";
const std::string EMPTY_TITLE = "\x1b]0;\x1b\\";

supervisor_status_bar_obj_t *const bar = &shared_module_supervisor_status_bar_obj;

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_init();
        supervisor_status_bar_init();
        background_callback_run_all();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        supervisor_status_bar_resume();
        written(false);
    }
    // What the console received since the last call, once the queued work has run.
    std::string written(bool go_on = true) {
        background_callback_run_all();
        host_flush_console();
        std::string out = testing::internal::GetCapturedStdout();
        if (go_on) {
            testing::internal::CaptureStdout();
        }
        return out;
    }
};

TEST_F(StatusBarTest, OneLineIsTheTitleSequenceWithEveryPart) {
    supervisor_status_bar_update();
    EXPECT_EQ(written(), LINE);
    EXPECT_TRUE(bar->updated);
}

TEST_F(StatusBarTest, ConsoleOffEmptiesTheTitleOnceAndKeepsLaterLinesOffTheConsole) {
    supervisor_status_bar_update();
    written();
    shared_module_supervisor_status_bar_set_console(bar, false);
    EXPECT_EQ(written(), EMPTY_TITLE) << "the line itself reaches only the display";
    supervisor_status_bar_update();
    EXPECT_EQ(written(), "");
    shared_module_supervisor_status_bar_set_console(bar, true);
    EXPECT_EQ(written(), EMPTY_TITLE + LINE);
}

TEST_F(StatusBarTest, ConsoleOffBeforeAnyLineSendsNoEmptyTitle) {
    shared_module_supervisor_status_bar_set_console(bar, false);
    EXPECT_EQ(written(), "");
}

TEST_F(StatusBarTest, AssigningTheSameValueAgainWritesNothing) {
    supervisor_status_bar_update();
    written();
    shared_module_supervisor_status_bar_set_console(bar, true);
    shared_module_supervisor_status_bar_set_display(bar, true);
    EXPECT_EQ(written(), "");
    shared_module_supervisor_status_bar_set_display(bar, false);
    EXPECT_EQ(written(), LINE) << "the display's switch leaves the console's line alone";
    shared_module_supervisor_status_bar_set_display(bar, false);
    EXPECT_EQ(written(), "");
}

TEST_F(StatusBarTest, LineHeldBackWhileSuspendedIsWrittenOnceAfterTheResume) {
    supervisor_status_bar_suspend();
    supervisor_status_bar_update();
    supervisor_status_bar_request_update(true);
    supervisor_status_bar_clear();
    EXPECT_EQ(written(), "");
    supervisor_status_bar_resume();
    EXPECT_EQ(written(), LINE);
    supervisor_status_bar_resume();
    EXPECT_EQ(written(), "") << "nothing was held back the second time";
}

TEST_F(StatusBarTest, QueuedRequestsWriteOnlyWhenForcedAndOnlyOnce) {
    supervisor_status_bar_request_update(false);
    EXPECT_EQ(written(), "") << "nothing changed";
    supervisor_status_bar_request_update(true);
    supervisor_status_bar_request_update(false);
    supervisor_status_bar_request_update(true);
    EXPECT_EQ(written(), LINE);
}

}  // namespace
