// The collected heap's thread rule: only the main thread uses the heap (py/gc.cpp asserts
// port_on_heap_thread); the RTOS's other threads and interrupts are not it.
#include <gtest/gtest.h>

#include "py/seam.h"
#include "rtos.h"
#include "rtos/host/host.h"

namespace {

struct Probe {
    volatile bool done;
    bool on_heap_thread;
};

TEST(HeapThread, OnlyTheMainThreadIsTheHeaps) {
    EXPECT_TRUE(port_on_heap_thread());
    Probe probe = {false, true};
    k_thread_create(
        [](void *p1, void *, void *) {
            Probe *p = static_cast<Probe *>(p1);
            p->on_heap_thread = port_on_heap_thread();
            p->done = true;
        },
        &probe, 0, 5);
    for (int i = 0; i < 5000 && !probe.done; i++) k_sleep(K_MSEC(1));
    ASSERT_TRUE(probe.done);
    EXPECT_FALSE(probe.on_heap_thread) << "another RTOS thread";
    EXPECT_TRUE(port_on_heap_thread()) << "the main thread again";
    // In interrupt context (which this thread never leaves again, so in a child process).
    EXPECT_EXIT(
        {
            host_enter_isr_context();
            exit(port_on_heap_thread() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
