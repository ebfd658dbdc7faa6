// Time, the tick interrupt, sleeping, the two thread records and events.
//
// Time comes from the board's free-running counter, not from counting tick interrupts: an emulator
// that is late to deliver an interrupt merges two of them, and a clock counting them falls behind
// (by 5 to 15 per cent under qemu). The SysTick interrupt at 10 kHz brings the 64-bit tick count up
// to date, which it must do at least once per counter wrap (71 minutes on the board, 171 s on the
// emulator), runs the timers that are due, and wakes the waiters to look at their deadlines.
//
// The "threads" are records only: the firmware's main thread, and the work queue whose items run
// in PendSV (timer_work.cpp). Events are plain bit sets: setters OR bits in with interrupts masked,
// waiters poll them on WFI.
#include "rtos/bare/bare.h"

namespace bare {

namespace {
int64_t ticks = 0;
uint32_t last_count = 0;
uint32_t counts_pending = 0;  // counts not yet worth a whole tick
}  // namespace

int64_t clock_now() {
    uint32_t count = board_counter();
    counts_pending += count - last_count;
    last_count = count;
    if (counts_pending >= counts_per_tick) {
        uint32_t n = counts_pending / counts_per_tick;
        counts_pending -= n * counts_per_tick;
        ticks += n;
    }
    return ticks;
}

void tick_start() {
    last_count = board_counter();
    counts_pending = 0;
    ticks = 0;
    // The reload counts cpu_hz / 10 000 processor cycles; 12 500 on the board, 2 500 on the emulator.
    reg(SYST_RVR) = cpu_hz / CONFIG_SYS_CLOCK_TICKS_PER_SEC - 1;
    reg(SYST_CVR) = 0;
    reg(SCB_SHPR3) = (reg(SCB_SHPR3) & 0x0000FFFFu) | (uint32_t(PRIO_TICK) << 24) |
                     (uint32_t(PRIO_WORK) << 16);
    reg(SYST_CSR) = 0x7;  // processor clock, interrupt, enable
}

}  // namespace bare

using namespace bare;

extern "C" void SysTick_Handler(void) {
    int64_t now;
    {
        IrqLock lock;
        now = clock_now();
    }
    if (now >= next_due) timers_due(now);
}

// ---- time ----------------------------------------------------------------------------------

int64_t k_uptime_ticks(void) {
    IrqLock lock;
    return clock_now();
}

int64_t k_uptime_get(void) { return k_uptime_ticks() / (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }

int32_t k_sleep(k_timeout_t timeout) {
    // Nothing can wake a sleeper early, so the whole time always passes: 0 is left.
    wait_until([] { return false; }, timeout);
    return 0;
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER_TICKS) return {INT64_MAX};
    if (timeout.ticks <= 0) return {0};
    return {k_uptime_ticks() + timeout.ticks};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == INT64_MAX) return K_FOREVER;
    int64_t left = timepoint.tick - k_uptime_ticks();
    return {left > 0 ? left : 0};
}

bool k_is_in_isr(void) {
    uint32_t exc = ipsr();
    return exc != 0 && !(in_work && exc == EXC_PENDSV);
}

// ---- threads -------------------------------------------------------------------------------

struct k_thread {
    const char *name;
    int priority;
};

static k_thread main_thread = {"main", 0};
// Stands for the work queue while its items run; the RTOS runs it above every preemptible priority.
static k_thread work_thread = {"workq", -1};

extern "C" char __main_stack_start[], __main_stack_end[];

k_tid_t k_current_get(void) { return in_work ? &work_thread : &main_thread; }

void k_thread_priority_set(k_tid_t thread, int priority) {
    if (thread) thread->priority = priority;
}

int k_thread_priority_get(k_tid_t thread) { return thread ? thread->priority : 0; }

void k_thread_stack_bounds(uintptr_t *start, size_t *size) {
    // Interrupts and work items share the main stack: there is only one.
    *start = reinterpret_cast<uintptr_t>(__main_stack_start);
    *size = size_t(__main_stack_end - __main_stack_start);
}

k_tid_t k_thread_create(k_thread_entry_t entry, void *p1, size_t stack_size, int priority) {
    printk("k_thread_create: no threads in the bare-metal kernel\n");
    return nullptr;
}

// ---- events --------------------------------------------------------------------------------

void k_event_init(k_event *event) {
    event->impl = nullptr;
    event->events = 0;
}

uint32_t k_event_set(k_event *event, uint32_t events) {
    IrqLock lock;
    uint32_t previous = event->events;
    event->events = previous | events;
    return previous;
}

uint32_t k_event_clear(k_event *event, uint32_t events) {
    IrqLock lock;
    uint32_t previous = event->events;
    event->events = previous & ~events;
    return previous;
}

uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    if (reset) k_event_clear(event, UINT32_MAX);
    uint32_t matched = 0;
    wait_until([&] { return (matched = event->events & events) != 0; }, timeout);
    return matched;
}
