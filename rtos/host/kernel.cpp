// Kernel services of the host RTOS layer over POSIX threads and clocks.
//
// Every kernel object keeps its host state (a mutex and a condition variable) in a block
// of the host's own allocator, made on first use, so the firmware's records stay plain
// and zero-initialisable as on the board. Threads that the layer starts for timers and
// the work queue count as interrupt context for `k_is_in_isr`.
#include "rtos.h"
#include "rtos/host/host.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <new>
#include <unistd.h>

// ---- time ----------------------------------------------------------------------------

static int64_t monotonic_ns(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Zero point of the uptime, taken while this file's statics are initialised. Tick values count
// from here, and deadline_of adds it back to reach a CLOCK_MONOTONIC time.
static const int64_t boot_ns = monotonic_ns();
constexpr int64_t NS_PER_TICK = 1000000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;

int64_t k_uptime_ticks(void) { return (monotonic_ns() - boot_ns) / NS_PER_TICK; }
// The divisor is ticks per millisecond, so the tick rate must be at least 1000 a second. At 10000
// a second, 25 ticks read as 2 ms.
int64_t k_uptime_get(void) { return k_uptime_ticks() / (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER_TICKS) {
        // INT64_MAX marks a time point that never comes; sys_timepoint_timeout turns it back into
        // K_FOREVER.
        return {INT64_MAX};
    }
    return {k_uptime_ticks() + timeout.ticks};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t tp) {
    if (tp.tick == INT64_MAX) {
        return K_FOREVER;
    }
    int64_t left = tp.tick - k_uptime_ticks();
    return K_TICKS(left);
}

// The absolute CLOCK_MONOTONIC deadline of a timeout, for the condition waits.
static timespec deadline_of(k_timeout_t timeout) {
    // Counts from the current tick rounded down, so the deadline lies on a tick boundary. With
    // 100000 ns ticks, an uptime of 1250000 ns is tick 12, and a timeout of 5 ends at tick 17,
    // which is 1700000 ns after boot. Callers also compute this for K_FOREVER, but wait_on ignores
    // the result then.
    int64_t ns = boot_ns + (k_uptime_ticks() + timeout.ticks) * NS_PER_TICK;
    timespec ts;
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}

int32_t k_sleep(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER_TICKS) {
        // pause() returns after a signal handler has run, so only the loop makes this sleep
        // endless.
        for (;;) {
            pause();
        }
    }
    timespec ts = deadline_of(timeout);
    // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
    // clock_nanosleep returns the error number itself and does not set errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    return 0;
}

// One flag per thread, false until the thread marks itself; nothing here clears it again, so a
// marked thread counts as interrupt context for its whole life.
static thread_local bool in_isr_context;
bool k_is_in_isr(void) { return in_isr_context; }
void host_enter_isr_context(void) { in_isr_context = true; }

// ---- the shared wait primitive ---------------------------------------------------------

// A mutex and a condition variable on the monotonic clock.
struct host_sync {
    pthread_mutex_t lock;
    pthread_cond_t cond;
};

// Guards only the first creation of host state, in sync_of and mutex_of; afterwards each object is
// protected by its own lock.
static pthread_mutex_t init_lock = PTHREAD_MUTEX_INITIALIZER;

// Returns the object's wait state, creating it on first use. The impl pointer must start out null.
// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the initialised mutex and condition, and the usual path takes no global lock.
static host_sync *sync_of(void **impl) {
    host_sync *s = __atomic_load_n(reinterpret_cast<host_sync **>(impl), __ATOMIC_ACQUIRE);
    if (s) {
        return s;
    }
    pthread_mutex_lock(&init_lock);
    // Looks again under the lock: another thread may have created the block since the first load,
    // and a second one would split the waiters from the wakers.
    s = static_cast<host_sync *>(*impl);
    if (!s) {
        s = static_cast<host_sync *>(malloc(sizeof(host_sync)));
        pthread_mutex_init(&s->lock, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Condition variables time out on the realtime clock by default, while deadline_of gives
        // monotonic times.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&s->cond, &attr);
        pthread_condattr_destroy(&attr);
        __atomic_store_n(reinterpret_cast<host_sync **>(impl), s, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&init_lock);
    return s;
}

// Waits on `s` (locked by the caller) until woken or the timeout passes; false on timeout.
static bool wait_on(host_sync *s, k_timeout_t timeout, const timespec *deadline) {
    // True means only that the thread woke, perhaps spuriously or for another waiter's sake, so
    // callers test their condition again in a loop. They pass the same absolute deadline each
    // time, so repeated wake-ups do not stretch the timeout.
    if (timeout.ticks == K_FOREVER_TICKS) {
        pthread_cond_wait(&s->cond, &s->lock);
        return true;
    }
    return pthread_cond_timedwait(&s->cond, &s->lock, deadline) != ETIMEDOUT;
}

// ---- threads -------------------------------------------------------------------------

struct k_thread {
    pthread_t handle;
    int priority;
    k_thread_entry_t entry;
    void *p1;
};

// Null in threads that neither came from k_thread_create nor registered as the main thread, such
// as the timer threads; k_current_get answers with the main record for those.
static thread_local k_thread *current_thread;
static k_thread main_thread_record;

// The firmware's stack is the board's size, counted down from where its thread began.
static uintptr_t main_stack_top;

void host_register_main_thread(void) {
    volatile char here;
    // The address of a local stands for the top of the stack: 64 bytes are added and the sum is
    // rounded down to 16. An address ending in 0x1234 gives a top ending in 0x1270.
    main_stack_top = (uintptr_t(&here) + 64) & ~uintptr_t(15);
    main_thread_record.handle = pthread_self();
    main_thread_record.priority = 0;
    current_thread = &main_thread_record;
}

void k_thread_stack_bounds(uintptr_t *start, size_t *size) {
    // The main thread reports the board's stack size below the recorded top, not the size of the
    // process stack. The test uses current_thread itself, so a thread without a record gets its
    // real bounds instead of the main thread's.
    if (current_thread == &main_thread_record) {
        *start = main_stack_top - HOST_MAIN_STACK_SIZE;
        *size = HOST_MAIN_STACK_SIZE;
        return;
    }
    pthread_attr_t attr;
    void *addr;
    size_t len;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &len);
    pthread_attr_destroy(&attr);
    *start = uintptr_t(addr);
    *size = len;
}

k_tid_t k_current_get(void) { return current_thread ? current_thread : &main_thread_record; }

// Priorities are recorded only: the host schedules threads itself. The firmware's rule
// that other threads only queue work for the main thread makes that safe.
void k_thread_priority_set(k_tid_t thread, int priority) { thread->priority = priority; }
int k_thread_priority_get(k_tid_t thread) { return thread->priority; }

static void *thread_trampoline(void *arg) {
    k_thread *t = static_cast<k_thread *>(arg);
    // Set before the entry runs, so that k_current_get inside it finds this thread's own record.
    current_thread = t;
    t->entry(t->p1, nullptr, nullptr);
    return nullptr;
}

k_tid_t k_thread_create(k_thread_entry_t entry, void *p1, size_t stack_size, int priority) {
    k_thread *t = static_cast<k_thread *>(calloc(1, sizeof(k_thread)));
    t->entry = entry;
    t->p1 = p1;
    t->priority = priority;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Host code needs more stack than the board's: a request for 4096 bytes gets 65536, while one
    // for 100000 is used as given.
    pthread_attr_setstacksize(&attr, stack_size < 65536 ? 65536 : stack_size);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&t->handle, &attr, thread_trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread was started, so nothing else refers to the record.
        free(t);
        return nullptr;
    }
    return t;
}

static pthread_mutex_t sched_lock_mutex = [] {
    pthread_mutex_t m;
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m, &a);
    return m;
}();
// This does not stop the host's scheduler; it only holds off threads that call k_sched_lock as
// well. The mutex is recursive, so calls nest and each needs its own unlock from the same thread.
void k_sched_lock(void) { pthread_mutex_lock(&sched_lock_mutex); }
void k_sched_unlock(void) { pthread_mutex_unlock(&sched_lock_mutex); }

// Interrupts are threads here: masking them is one recursive lock that every thread standing
// for an interrupt takes around its firmware callbacks' critical sections too.
static pthread_mutex_t irq_mutex = [] {
    pthread_mutex_t m;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m, &attr);
    return m;
}();

unsigned int irq_lock(void) {
    pthread_mutex_lock(&irq_mutex);
    // The key carries nothing, and irq_unlock ignores it: the recursive mutex counts the nesting.
    return 0;
}

void irq_unlock(unsigned int) { pthread_mutex_unlock(&irq_mutex); }

// ---- events --------------------------------------------------------------------------

void k_event_init(k_event *event) {
    // Written without the lock, so initialise the event before other threads can reach it.
    event->events = 0;
    sync_of(&event->impl);
}

uint32_t k_event_set(k_event *event, uint32_t events) {
    host_sync *s = sync_of(&event->impl);
    pthread_mutex_lock(&s->lock);
    uint32_t prev = event->events;
    event->events |= events;
    // Waiters may be waiting for different bits, so all are woken and each checks its own mask.
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return prev;
}

uint32_t k_event_clear(k_event *event, uint32_t events) {
    host_sync *s = sync_of(&event->impl);
    pthread_mutex_lock(&s->lock);
    uint32_t prev = event->events;
    event->events &= ~events;
    // No wake-up is needed, since clearing bits cannot satisfy a waiter.
    pthread_mutex_unlock(&s->lock);
    return prev;
}

uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    // Sends buffered console output before the thread may block, so a prompt without a line end is
    // visible while the firmware waits.
    host_flush_console();
    host_sync *s = sync_of(&event->impl);
    timespec deadline = deadline_of(timeout);
    pthread_mutex_lock(&s->lock);
    // Drops every bit, not only the ones asked for, so events set before this call no longer
    // count.
    if (reset) {
        event->events = 0;
    }
    uint32_t match;
    // Any one of the requested bits is enough: with 0x6 set and a mask of 0x3 the result is 0x2.
    // The bits stay set afterwards; the caller removes them with k_event_clear.
    while ((match = event->events & events) == 0) {
        if (timeout.ticks == 0 || !wait_on(s, timeout, &deadline)) {
            // A bit may have been set between the timeout and getting the lock back, so the last
            // look decides; zero means nothing arrived.
            match = event->events & events;
            break;
        }
    }
    pthread_mutex_unlock(&s->lock);
    return match;
}

// ---- timers: one host thread per started timer ------------------------------------------

struct host_timer {
    host_sync sync;
    pthread_t thread;
    bool running;
    uint32_t generation;  // bumped by every start and stop, so a sleeping thread re-reads
    // Absolute uptime tick of the next expiry.
    int64_t next_tick;
    // Ticks between expiries; 0 for a timer that fires once.
    int64_t period;
};

static void *timer_thread(void *arg) {
    k_timer *timer = static_cast<k_timer *>(arg);
    host_timer *ht = static_cast<host_timer *>(timer->impl);
    host_enter_isr_context();
    pthread_mutex_lock(&ht->sync.lock);
    for (;;) {
        while (!ht->running) {
            pthread_cond_wait(&ht->sync.cond, &ht->sync.lock);
        }
        uint32_t gen = ht->generation;
        timespec deadline = deadline_of(K_TICKS(ht->next_tick - k_uptime_ticks()));
        int rc = pthread_cond_timedwait(&ht->sync.cond, &ht->sync.lock, &deadline);
        // Fires only when the deadline passed and no start or stop came in between. The generation
        // catches a restart that happened while this thread was getting the lock back after its
        // timeout.
        if (rc != ETIMEDOUT || gen != ht->generation || !ht->running) {
            continue;
        }
        if (ht->period > 0) {
            // Counts from the planned tick and not from now, so late callbacks cause no drift: a
            // first expiry at 100 with period 10 is followed by 110 and 120, even if a callback
            // runs until 113. Expiries missed during a long callback follow at once.
            ht->next_tick += ht->period;
        } else {
            ht->running = false;
        }
        // The lock is released so that the callback can start or stop its own timer. It also means
        // k_timer_stop does not wait for a callback already running.
        pthread_mutex_unlock(&ht->sync.lock);
        timer->expiry(timer);
        pthread_mutex_lock(&ht->sync.lock);
    }
    return nullptr;
}

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry, k_timer_expiry_t) {
    timer->expiry = expiry;
    // A second init only replaces the callback; the thread and any running schedule stay.
    if (timer->impl) {
        return;
    }
    host_timer *ht = new (calloc(1, sizeof(host_timer))) host_timer();
    pthread_mutex_init(&ht->sync.lock, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&ht->sync.cond, &attr);
    pthread_condattr_destroy(&attr);
    // Must be set before the thread is created, as timer_thread reads it first. That thread never
    // ends and keeps the timer's address, so the timer must stay in place for the life of the
    // process.
    timer->impl = ht;
    pthread_attr_t tattr;
    pthread_attr_init(&tattr);
    pthread_attr_setdetachstate(&tattr, PTHREAD_CREATE_DETACHED);
    pthread_create(&ht->thread, &tattr, timer_thread, timer);
    pthread_attr_destroy(&tattr);
}

void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    host_timer *ht = static_cast<host_timer *>(timer->impl);
    pthread_mutex_lock(&ht->sync.lock);
    // Replaces whatever schedule was running; the generation and the broadcast below make the
    // thread compute its deadline anew.
    ht->next_tick = k_uptime_ticks() + duration.ticks;
    ht->period = period.ticks == K_FOREVER_TICKS ? 0 : period.ticks;
    ht->running = true;
    ht->generation++;
    pthread_cond_broadcast(&ht->sync.cond);
    pthread_mutex_unlock(&ht->sync.lock);
}

void k_timer_stop(k_timer *timer) {
    host_timer *ht = static_cast<host_timer *>(timer->impl);
    // Stopping a timer that was never initialised does nothing.
    if (!ht) {
        return;
    }
    pthread_mutex_lock(&ht->sync.lock);
    ht->running = false;
    ht->generation++;
    pthread_cond_broadcast(&ht->sync.cond);
    pthread_mutex_unlock(&ht->sync.lock);
}

// ---- mutexes -------------------------------------------------------------------------

// RTOS mutexes may be taken again by their owner.
static pthread_mutex_t *mutex_of(k_mutex *mutex) {
    pthread_mutex_t *m = __atomic_load_n(reinterpret_cast<pthread_mutex_t **>(&mutex->impl), __ATOMIC_ACQUIRE);
    if (m) {
        return m;
    }
    // Same creation pattern as sync_of: look again under init_lock, then publish the finished
    // mutex with a release store.
    pthread_mutex_lock(&init_lock);
    m = static_cast<pthread_mutex_t *>(mutex->impl);
    if (!m) {
        m = static_cast<pthread_mutex_t *>(malloc(sizeof(pthread_mutex_t)));
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(m, &a);
        pthread_mutexattr_destroy(&a);
        __atomic_store_n(reinterpret_cast<pthread_mutex_t **>(&mutex->impl), m, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&init_lock);
    return m;
}

int k_mutex_init(k_mutex *mutex) {
    mutex_of(mutex);
    return 0;
}

int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout) {
    pthread_mutex_t *m = mutex_of(mutex);
    if (timeout.ticks == K_FOREVER_TICKS) {
        return pthread_mutex_lock(m) == 0 ? 0 : -RTOS_EINVAL;
    }
    if (timeout.ticks == 0) {
        // A try never blocks, and it succeeds for the thread that already owns the mutex.
        return pthread_mutex_trylock(m) == 0 ? 0 : -RTOS_EBUSY;
    }
    // Recursive mutexes have no timed lock on every libc: poll until the deadline.
    int64_t until = k_uptime_ticks() + timeout.ticks;
    while (pthread_mutex_trylock(m) != 0) {
        // Tested only after a failed try, so a mutex that becomes free by the last attempt is
        // still taken.
        if (k_uptime_ticks() >= until) {
            return -RTOS_EAGAIN;
        }
        k_sleep(K_TICKS(1));
    }
    return 0;
}

// A recursive mutex refuses an unlock by a thread that does not own it, which is reported as
// -RTOS_EPERM.
int k_mutex_unlock(k_mutex *mutex) { return pthread_mutex_unlock(mutex_of(mutex)) == 0 ? 0 : -RTOS_EPERM; }

// ---- message queues --------------------------------------------------------------------

void k_msgq_init(k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs) {
    // The storage stays the caller's and must hold msg_size * max_msgs bytes for as long as the
    // queue is used.
    q->buffer = buffer;
    q->msg_size = msg_size;
    q->max_msgs = max_msgs;
    // Equal indices occur both when the queue is empty and when it is full; `used` tells the two
    // apart.
    q->read_index = q->write_index = q->used = 0;
    sync_of(&q->impl);
}

int k_msgq_put(k_msgq *q, const void *data, k_timeout_t timeout) {
    host_sync *s = sync_of(&q->impl);
    timespec deadline = deadline_of(timeout);
    pthread_mutex_lock(&s->lock);
    while (q->used == q->max_msgs) {
        if (timeout.ticks == 0 || !wait_on(s, timeout, &deadline)) {
            pthread_mutex_unlock(&s->lock);
            // A call that would not wait gets -RTOS_ENOMSG, one that waited in vain -RTOS_EAGAIN;
            // k_msgq_get does the same.
            return timeout.ticks == 0 ? -RTOS_ENOMSG : -RTOS_EAGAIN;
        }
    }
    memcpy(q->buffer + q->write_index * q->msg_size, data, q->msg_size);
    q->write_index = (q->write_index + 1) % q->max_msgs;
    q->used++;
    // Senders and receivers wait on the same condition, so waking a single thread could pick one
    // that cannot proceed.
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return 0;
}

int k_msgq_get(k_msgq *q, void *data, k_timeout_t timeout) {
    host_sync *s = sync_of(&q->impl);
    timespec deadline = deadline_of(timeout);
    pthread_mutex_lock(&s->lock);
    while (q->used == 0) {
        if (timeout.ticks == 0 || !wait_on(s, timeout, &deadline)) {
            pthread_mutex_unlock(&s->lock);
            return timeout.ticks == 0 ? -RTOS_ENOMSG : -RTOS_EAGAIN;
        }
    }
    memcpy(data, q->buffer + q->read_index * q->msg_size, q->msg_size);
    q->read_index = (q->read_index + 1) % q->max_msgs;
    q->used--;
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return 0;
}

uint32_t k_msgq_num_used_get(k_msgq *q) {
    host_sync *s = sync_of(&q->impl);
    pthread_mutex_lock(&s->lock);
    uint32_t n = q->used;
    pthread_mutex_unlock(&s->lock);
    return n;
}

void k_msgq_purge(k_msgq *q) {
    host_sync *s = sync_of(&q->impl);
    pthread_mutex_lock(&s->lock);
    q->read_index = q->write_index = q->used = 0;
    // Senders blocked on a full queue now have room.
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
}

// ---- item queues -------------------------------------------------------------------------

void k_queue_init(k_queue *q) {
    q->head = q->tail = nullptr;
    sync_of(&q->impl);
}

void k_queue_append(k_queue *q, void *data) {
    host_sync *s = sync_of(&q->impl);
    // The queue is linked through the items themselves: the first pointer-sized word of each is
    // overwritten with the link to the next. Items must reserve that word, stay valid until taken
    // out, and not be in a queue twice.
    pthread_mutex_lock(&s->lock);
    *static_cast<void **>(data) = nullptr;
    if (q->tail) {
        *static_cast<void **>(q->tail) = data;
    } else {
        q->head = data;
    }
    q->tail = data;
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
}

void *k_queue_get(k_queue *q, k_timeout_t timeout) {
    host_sync *s = sync_of(&q->impl);
    timespec deadline = deadline_of(timeout);
    pthread_mutex_lock(&s->lock);
    while (!q->head) {
        if (timeout.ticks == 0 || !wait_on(s, timeout, &deadline)) {
            pthread_mutex_unlock(&s->lock);
            return nullptr;
        }
    }
    void *item = q->head;
    q->head = *static_cast<void **>(item);
    // Without this the next append would link onto the item just removed and leave head null.
    if (!q->head) {
        q->tail = nullptr;
    }
    pthread_mutex_unlock(&s->lock);
    return item;
}

bool k_queue_is_empty(k_queue *q) {
    host_sync *s = sync_of(&q->impl);
    pthread_mutex_lock(&s->lock);
    bool empty = q->head == nullptr;
    pthread_mutex_unlock(&s->lock);
    return empty;
}

// ---- poll signals: every signal shares one wait object, as they are rare ----------------

static host_sync *poll_sync(void) {
    static void *impl;
    return sync_of(&impl);
}

void k_poll_signal_init(k_poll_signal *sig) {
    sig->signaled = 0;
    sig->result = 0;
}

int k_poll_signal_raise(k_poll_signal *sig, int result) {
    host_sync *s = poll_sync();
    pthread_mutex_lock(&s->lock);
    sig->result = result;
    sig->signaled = 1;
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return 0;
}

void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result) {
    host_sync *s = poll_sync();
    pthread_mutex_lock(&s->lock);
    *signaled = sig->signaled;
    *result = sig->result;
    pthread_mutex_unlock(&s->lock);
}

void k_poll_signal_reset(k_poll_signal *sig) {
    host_sync *s = poll_sync();
    pthread_mutex_lock(&s->lock);
    sig->signaled = 0;
    pthread_mutex_unlock(&s->lock);
}

int k_poll(k_poll_signal **signals, int count, k_timeout_t timeout) {
    host_sync *s = poll_sync();
    timespec deadline = deadline_of(timeout);
    pthread_mutex_lock(&s->lock);
    for (;;) {
        for (int i = 0; i < count; i++) {
            // The signals are scanned before the timeout is looked at, so one already raised
            // returns 0 even with a zero timeout. It stays raised until k_poll_signal_reset, and
            // the caller has to check which one it was.
            if (signals[i]->signaled) {
                pthread_mutex_unlock(&s->lock);
                return 0;
            }
        }
        if (timeout.ticks == 0 || !wait_on(s, timeout, &deadline)) {
            pthread_mutex_unlock(&s->lock);
            return -RTOS_EAGAIN;
        }
    }
}

// ---- the system work queue: one host thread running items in order -----------------------

// Items are queued through a link record of the host's, so the item itself stays as the
// firmware declared it.
struct work_link {
    // Must stay the first member, because k_queue_append writes its link there.
    void *next;
    k_work *work;
};

static k_queue work_queue;
static pthread_once_t work_once = PTHREAD_ONCE_INIT;

static void *work_thread(void *) {
    host_enter_isr_context();
    for (;;) {
        work_link *link = static_cast<work_link *>(k_queue_get(&work_queue, K_FOREVER));
        // Only the link is freed; the item belongs to the firmware and must stay valid until its
        // handler runs. Nothing of the queue refers to this submission any more, so the handler
        // may submit the item again.
        k_work *w = link->work;
        free(link);
        w->handler(w);
    }
    return nullptr;
}

static void start_work_thread(void) {
    k_queue_init(&work_queue);
    pthread_t t;
    pthread_create(&t, nullptr, work_thread, nullptr);
    pthread_detach(t);
}

void k_work_init(k_work *work, k_work_handler_t handler) {
    work->handler = handler;
    work->impl = nullptr;
}

int k_work_submit(k_work *work) {
    // The first submission sets up the queue and its thread; others arriving at that moment wait
    // until this is done.
    pthread_once(&work_once, start_work_thread);
    work_link *link = static_cast<work_link *>(malloc(sizeof(work_link)));
    link->work = work;
    // Each submission has its own link, so an item submitted twice before it runs has its handler
    // called twice.
    k_queue_append(&work_queue, link);
    return 1;
}

// A delayable item waits on the shared delay list's condition until its due tick, then
// goes to the work queue.
static host_sync *delay_sync(void) {
    static void *impl;
    return sync_of(&impl);
}

static void *delay_thread(void *arg) {
    k_work_delayable *dwork = static_cast<k_work_delayable *>(arg);
    host_sync *s = delay_sync();
    pthread_mutex_lock(&s->lock);
    for (;;) {
        if (!dwork->pending) {
            // All delayable items share this condition, so a wake-up may concern another item; the
            // loop reads this one's state again.
            pthread_cond_wait(&s->cond, &s->lock);
            continue;
        }
        int64_t left = dwork->due_tick - k_uptime_ticks();
        if (left > 0) {
            timespec deadline = deadline_of(K_TICKS(left));
            pthread_cond_timedwait(&s->cond, &s->lock, &deadline);
            continue;
        }
        // Cleared before the item is submitted, so that its handler can schedule it again. From
        // here on a cancel no longer holds this run back.
        dwork->pending = false;
        pthread_mutex_unlock(&s->lock);
        k_work_submit(&dwork->work);
        pthread_mutex_lock(&s->lock);
    }
    return nullptr;
}

void k_work_init_delayable(k_work_delayable *dwork, k_work_handler_t handler) {
    k_work_init(&dwork->work, handler);
    dwork->pending = false;
    dwork->due_tick = 0;
}

int k_work_schedule(k_work_delayable *dwork, k_timeout_t delay) {
    host_sync *s = delay_sync();
    pthread_mutex_lock(&s->lock);
    int scheduled = 0;
    // An item already pending keeps its due time: scheduled at tick 100 with a delay of 50 it is
    // due at 150, and a call at tick 120 changes nothing and returns 0.
    if (!dwork->pending) {
        dwork->due_tick = k_uptime_ticks() + delay.ticks;
        dwork->pending = true;
        scheduled = 1;
        if (!dwork->work.impl) {
            pthread_t t;
            pthread_create(&t, nullptr, delay_thread, dwork);
            pthread_detach(t);
            // Only a mark that the item has its thread, which later schedules reuse. The thread
            // never ends and keeps the item's address, so the item must stay in place.
            dwork->work.impl = dwork;
        }
        pthread_cond_broadcast(&s->cond);
    }
    pthread_mutex_unlock(&s->lock);
    return scheduled;
}

int k_work_cancel_delayable(k_work_delayable *dwork) {
    host_sync *s = delay_sync();
    pthread_mutex_lock(&s->lock);
    dwork->pending = false;
    pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    return 0;
}

k_work_delayable *k_work_delayable_from_work(k_work *work) {
    // Holds only for an item embedded in a k_work_delayable, with `work` as its first member so
    // that both share one address.
    return reinterpret_cast<k_work_delayable *>(work);
}
