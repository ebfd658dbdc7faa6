// Timers, the work queue and the scheduler lock.
//
// Timers and delayed work are checked by the tick interrupt, and only when the earliest of them is
// due (next_due), so an idle tick costs one comparison. Timer expiry functions run in the tick
// interrupt, as the RTOS runs them; k_is_in_isr() is true there.
//
// Work items run in PendSV, the lowest exception priority: they preempt the firmware's thread code
// as soon as they are submitted or due, like the RTOS's work-queue thread that outranks the main
// thread, and interrupts still preempt them. While they run k_current_get() names the work queue and
// k_is_in_isr() is false. k_sched_lock() holds them back until k_sched_unlock(). They cannot block
// on the main thread (it is the one they preempted): mutexes are trivial and waits only see what
// interrupts change.
//
// Timer records live in a fixed table (the firmware arms a handful); a work item's `impl` is its link
// in the run queue or, while a delayable item is pending, in the delayed list.
#include "rtos/bare/bare.h"

#include <string.h>

namespace bare {

volatile int64_t next_due = INT64_MAX;
volatile bool in_work = false;

namespace {

struct TimerRecord {
    k_timer *owner;
    k_timer_expiry_t stop;
    int64_t due;
    int64_t period;  // 0: one-shot
    bool active;
};

constexpr int kMaxTimers = 8;
TimerRecord timer_table[kMaxTimers];

// Ends every list, so that a null link means "in no list".
k_work end_marker;
k_work *const kEnd = &end_marker;

k_work *run_head = kEnd, *run_tail = kEnd;
k_work_delayable *delayed_head = nullptr;  // linked through work.impl, ends in kEnd

int sched_locks = 0;
bool work_held = false;  // work was due while the scheduler was locked

k_work_delayable *next_delayed(k_work_delayable *d) {
    void *link = d->work.impl;
    return link == kEnd ? nullptr : k_work_delayable_from_work(static_cast<k_work *>(link));
}

void pend_work() { reg(SCB_ICSR) = ICSR_PENDSVSET; }

// Interrupts masked.
void run_append(k_work *work) {
    work->impl = kEnd;
    if (run_head == kEnd) {
        run_head = work;
    } else {
        run_tail->impl = work;
    }
    run_tail = work;
}

// Interrupts masked. True when it was queued.
bool run_remove(k_work *work) {
    k_work *prev = nullptr;
    for (k_work *w = run_head; w != kEnd; prev = w, w = static_cast<k_work *>(w->impl)) {
        if (w != work) continue;
        k_work *next = static_cast<k_work *>(w->impl);
        if (prev) {
            prev->impl = next;
        } else {
            run_head = next;
        }
        if (run_tail == w) run_tail = prev ? prev : kEnd;
        w->impl = nullptr;
        return true;
    }
    return false;
}

// Interrupts masked.
void delayed_remove(k_work_delayable *dwork) {
    k_work_delayable *prev = nullptr;
    for (k_work_delayable *d = delayed_head; d; prev = d, d = next_delayed(d)) {
        if (d != dwork) continue;
        if (prev) {
            prev->work.impl = dwork->work.impl;
        } else {
            delayed_head = next_delayed(dwork);
        }
        break;
    }
    dwork->work.impl = nullptr;
    dwork->pending = false;
}

TimerRecord *record_of(k_timer *timer) { return static_cast<TimerRecord *>(timer->impl); }

}  // namespace

void recompute_next_due() {
    IrqLock lock;
    int64_t due = INT64_MAX;
    for (TimerRecord &t : timer_table) {
        if (t.active && t.due < due) due = t.due;
    }
    for (k_work_delayable *d = delayed_head; d; d = next_delayed(d)) {
        if (d->due_tick < due) due = d->due_tick;
    }
    next_due = due;
}

void timers_due(int64_t now) {
    for (TimerRecord &t : timer_table) {
        if (!t.active || t.due > now) continue;
        if (t.period > 0) {
            t.due += t.period;
            if (t.due <= now) t.due = now + t.period;  // missed periods are dropped, not replayed
        } else {
            t.active = false;
        }
        if (t.owner->expiry) t.owner->expiry(t.owner);
    }
    bool moved = false;
    for (k_work_delayable *d = delayed_head; d;) {
        k_work_delayable *next = next_delayed(d);
        if (d->due_tick <= now) {
            delayed_remove(d);
            run_append(&d->work);
            moved = true;
        }
        d = next;
    }
    if (moved) pend_work();
    recompute_next_due();
}

}  // namespace bare

using namespace bare;

extern "C" void PendSV_Handler(void) {
    for (;;) {
        uint32_t key = bare::irq_lock();
        if (sched_locks > 0) {
            work_held = true;
            irq_unlock(key);
            return;
        }
        k_work *work = run_head;
        if (work == kEnd) {
            irq_unlock(key);
            return;
        }
        run_head = static_cast<k_work *>(work->impl);
        if (run_head == kEnd) run_tail = kEnd;
        work->impl = nullptr;  // a handler may submit its own item again
        irq_unlock(key);
        in_work = true;
        work->handler(work);
        in_work = false;
    }
}

// ---- timers --------------------------------------------------------------------------------

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry, k_timer_expiry_t stop) {
    IrqLock lock;
    TimerRecord *slot = nullptr;
    for (TimerRecord &t : timer_table) {
        if (t.owner == timer) {
            slot = &t;
            break;
        }
        if (!slot && !t.owner) slot = &t;
    }
    timer->expiry = expiry;
    timer->impl = slot;
    if (!slot) {
        printk("k_timer_init: all %d timers in use\n", kMaxTimers);
        return;
    }
    *slot = TimerRecord{timer, stop, 0, 0, false};
}

void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    TimerRecord *t = record_of(timer);
    if (!t || duration.ticks == K_FOREVER_TICKS) return;
    {
        IrqLock lock;
        // The RTOS expires a zero duration at the next tick.
        t->due = clock_now() + (duration.ticks > 0 ? duration.ticks : 1);
        t->period = period.ticks > 0 ? period.ticks : 0;
        t->active = true;
    }
    recompute_next_due();
}

void k_timer_stop(k_timer *timer) {
    TimerRecord *t = record_of(timer);
    if (!t) return;
    bool was_active;
    {
        IrqLock lock;
        was_active = t->active;
        t->active = false;
    }
    recompute_next_due();
    if (was_active && t->stop) t->stop(timer);
}

// ---- work queue ----------------------------------------------------------------------------

void k_work_init(k_work *work, k_work_handler_t handler) {
    work->handler = handler;
    work->impl = nullptr;
}

int k_work_submit(k_work *work) {
    IrqLock lock;
    if (work->impl) return 0;  // already queued
    run_append(work);
    pend_work();
    return 1;
}

void k_work_init_delayable(k_work_delayable *dwork, k_work_handler_t handler) {
    k_work_init(&dwork->work, handler);
    dwork->due_tick = 0;
    dwork->pending = false;
}

int k_work_schedule(k_work_delayable *dwork, k_timeout_t delay) {
    if (delay.ticks == K_FOREVER_TICKS) return 0;
    {
        IrqLock lock;
        if (dwork->pending || dwork->work.impl) return 0;
        if (delay.ticks <= 0) {
            run_append(&dwork->work);
            pend_work();
            return 1;
        }
        dwork->due_tick = clock_now() + delay.ticks;
        dwork->pending = true;
        dwork->work.impl = delayed_head ? static_cast<void *>(&delayed_head->work) : kEnd;
        delayed_head = dwork;
    }
    recompute_next_due();
    return 1;
}

int k_work_cancel_delayable(k_work_delayable *dwork) {
    {
        IrqLock lock;
        if (dwork->pending) {
            delayed_remove(dwork);
        } else {
            run_remove(&dwork->work);
        }
    }
    recompute_next_due();
    return 0;
}

k_work_delayable *k_work_delayable_from_work(k_work *work) {
    // `work` is the first member, so the two share an address.
    return reinterpret_cast<k_work_delayable *>(work);
}

// ---- scheduler lock ------------------------------------------------------------------------

void k_sched_lock(void) {
    IrqLock lock;
    ++sched_locks;
}

void k_sched_unlock(void) {
    IrqLock lock;
    if (sched_locks > 0 && --sched_locks == 0 && work_held) {
        work_held = false;
        pend_work();
    }
}
