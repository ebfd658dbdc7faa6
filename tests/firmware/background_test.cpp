// Background work and time: a callback that raises ends the queue's run cleanly (the records
// it did not reach run next time, the failed one can be queued again), and long delays are
// summed in 64 bits.
#include "tests/unit/interp_fixture.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

namespace {

using interp::InterpTest;

std::string order;

void raise_value_error(void *) {
    order += "A";
    ks_raise_ValueError(KS_ERROR_TEXT("File not found"));
}

void note_b(void *) { order += "B"; }

class BackgroundTest : public InterpTest {
protected:
    BackgroundTest() : InterpTest({.runtime = true}) {}
};

// Regression: the queue was detached whole and the count set before running; an exception
// left the count at 1 (nothing ever ran again) and dropped the records not yet run.
TEST_F(BackgroundTest, ACallbackThatRaisesLeavesTheRestQueued) {
    static background_callback_t a, b;
    order.clear();
    background_callback_add(&a, raise_value_error, nullptr);
    background_callback_add(&b, note_b, nullptr);
    ks_obj_t exc = interp::raised_by([] { background_callback_run_all(); });
    EXPECT_EQ(order, "A");
    EXPECT_TRUE(background_callback_pending()) << "B waits for the next run";
    background_callback_run_all();
    EXPECT_EQ(order, "AB");
    background_callback_add(&a, note_b, nullptr);  // A can be queued again
    background_callback_run_all();
    EXPECT_EQ(order, "ABB");
    EXPECT_EQ(interp::exception_text(exc), "ValueError: File not found");
    EXPECT_FALSE(background_callback_pending());
}

TEST_F(BackgroundTest, AddingTwiceRunsOnceAndARequeueWaitsForTheNextRun) {
    static background_callback_t c;
    static int runs;
    runs = 0;
    background_callback_add(&c, [](void *) {
        if (++runs == 1) {
            background_callback_add_core(&c);
        }
    }, nullptr);
    background_callback_add_core(&c);
    background_callback_run_all();
    EXPECT_EQ(runs, 1);
    background_callback_run_all();
    EXPECT_EQ(runs, 2);
}

// Regression: ms × 32 768 was summed in 32 bits, so a 200 000 ms delay ended far too early.
TEST(DelayTest, LongDelaysEndWhereTheyShould) {
    EXPECT_EQ(supervisor_delay_end_subticks(1000, 200000), 1000u + 6553600u);
    EXPECT_EQ(supervisor_delay_end_subticks(0, UINT32_MAX), uint64_t(UINT32_MAX) * 32768 / 1000);
}

}  // namespace
