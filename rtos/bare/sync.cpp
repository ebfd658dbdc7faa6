// Mutexes, message queues, item queues and poll signals.
//
// With one thread of firmware code, a mutex counts its nesting. Work items preempt the firmware and
// cannot wait for it, so while the main thread holds any mutex the work queue is held back
// (k_sched_lock): a work item that wants the same lock (the USB host's access to the drive) waits
// that way until the main thread is through, as it would block on the lock in the RTOS. A work item
// holds its mutexes only while it runs, when the main thread cannot. Queues and signals are fed from
// interrupt callbacks, so every change happens with interrupts masked, and a waiter polls on WFI
// until an interrupt has changed them or its timeout passes.
#include "rtos/bare/bare.h"

#include <string.h>

using namespace bare;

// ---- mutexes -------------------------------------------------------------------------------

int k_mutex_init(k_mutex *mutex) {
    mutex->impl = nullptr;
    return 0;
}

static uintptr_t &mutex_depth(k_mutex *mutex) { return reinterpret_cast<uintptr_t &>(mutex->impl); }

static bool in_main_thread() { return ipsr() == 0; }

int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout) {
    IrqLock lock;
    ++mutex_depth(mutex);
    if (in_main_thread()) k_sched_lock();
    return 0;
}

int k_mutex_unlock(k_mutex *mutex) {
    IrqLock lock;
    if (mutex_depth(mutex) == 0) return -RTOS_EINVAL;  // not locked
    --mutex_depth(mutex);
    if (in_main_thread()) k_sched_unlock();
    return 0;
}

// ---- message queues ------------------------------------------------------------------------

void k_msgq_init(k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs) {
    q->impl = nullptr;
    q->buffer = buffer;
    q->msg_size = msg_size;
    q->max_msgs = max_msgs;
    q->read_index = q->write_index = q->used = 0;
}

// A full or empty queue gives -ENOMSG when the caller would not wait, -EAGAIN when its wait ran out.
static int queue_result(bool done, k_timeout_t timeout) {
    if (done) return 0;
    return timeout.ticks == 0 ? -RTOS_ENOMSG : -RTOS_EAGAIN;
}

int k_msgq_put(k_msgq *q, const void *data, k_timeout_t timeout) {
    bool done = wait_until(
        [&] {
            if (q->used >= q->max_msgs) return false;
            memcpy(q->buffer + size_t(q->write_index) * q->msg_size, data, q->msg_size);
            q->write_index = q->write_index + 1 == q->max_msgs ? 0 : q->write_index + 1;
            ++q->used;
            return true;
        },
        timeout);
    return queue_result(done, timeout);
}

int k_msgq_get(k_msgq *q, void *data, k_timeout_t timeout) {
    bool done = wait_until(
        [&] {
            if (q->used == 0) return false;
            memcpy(data, q->buffer + size_t(q->read_index) * q->msg_size, q->msg_size);
            q->read_index = q->read_index + 1 == q->max_msgs ? 0 : q->read_index + 1;
            --q->used;
            return true;
        },
        timeout);
    return queue_result(done, timeout);
}

uint32_t k_msgq_num_used_get(k_msgq *q) {
    IrqLock lock;
    return q->used;
}

void k_msgq_purge(k_msgq *q) {
    IrqLock lock;
    q->read_index = q->write_index;
    q->used = 0;
}

// ---- item queues ---------------------------------------------------------------------------

// The first word of every queued item links to the next one.
static void *&link_of(void *item) { return *static_cast<void **>(item); }

void k_queue_init(k_queue *q) {
    q->impl = nullptr;
    q->head = q->tail = nullptr;
}

void k_queue_append(k_queue *q, void *data) {
    IrqLock lock;
    link_of(data) = nullptr;
    if (q->tail) {
        link_of(q->tail) = data;
    } else {
        q->head = data;
    }
    q->tail = data;
}

void *k_queue_get(k_queue *q, k_timeout_t timeout) {
    void *item = nullptr;
    wait_until(
        [&] {
            item = q->head;
            if (!item) return false;
            q->head = link_of(item);
            if (!q->head) q->tail = nullptr;
            return true;
        },
        timeout);
    return item;
}

bool k_queue_is_empty(k_queue *q) {
    IrqLock lock;
    return q->head == nullptr;
}

// ---- poll signals --------------------------------------------------------------------------

void k_poll_signal_init(k_poll_signal *sig) {
    sig->impl = nullptr;
    sig->signaled = 0;
    sig->result = 0;
}

int k_poll_signal_raise(k_poll_signal *sig, int result) {
    IrqLock lock;
    sig->result = result;
    sig->signaled = 1;
    return 0;
}

void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result) {
    IrqLock lock;
    *signaled = sig->signaled;
    *result = sig->result;
}

void k_poll_signal_reset(k_poll_signal *sig) {
    IrqLock lock;
    sig->signaled = 0;
}

int k_poll(k_poll_signal **signals, int count, k_timeout_t timeout) {
    bool raised = wait_until(
        [&] {
            for (int i = 0; i < count; ++i) {
                if (signals[i] && signals[i]->signaled) return true;
            }
            return false;
        },
        timeout);
    return raised ? 0 : -RTOS_EAGAIN;
}
