// Background callbacks: a doubly linked queue of records that interrupts and other threads
// fill and the main thread drains at its check points. The queue is guarded by the RTOS
// scheduler lock; a callback added while the queue runs waits for the next run.
#include "supervisor/shared/background_callback.h"

#include "py/gc.h"
#include "rtos.h"
#include "supervisor/port.h"

background_callback_t *volatile background_callback_head;
static background_callback_t *volatile callback_tail;
static volatile bool in_background_callback;

void background_callback_begin_critical_section(void) { k_sched_lock(); }
void background_callback_end_critical_section(void) { k_sched_unlock(); }

void background_callback_add_core(background_callback_t *cb) {
    background_callback_begin_critical_section();
    if (cb->prev || background_callback_head == cb) {
        background_callback_end_critical_section();
        return;  // already queued
    }
    cb->next = nullptr;
    cb->prev = callback_tail;
    if (callback_tail) {
        callback_tail->next = cb;
    } else {
        background_callback_head = cb;
    }
    callback_tail = cb;
    background_callback_end_critical_section();
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void background_callback_run_all_queued(void) {
    if (!background_callback_head || in_background_callback) {
        return;
    }
    background_callback_begin_critical_section();
    in_background_callback = true;
    background_callback_t *cb = background_callback_head;
    background_callback_head = nullptr;
    callback_tail = nullptr;
    background_callback_end_critical_section();
    while (cb) {
        background_callback_begin_critical_section();
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        background_callback_end_critical_section();
        if (fun) {
            fun(data);
        }
        cb = next;
    }
    in_background_callback = false;
}

void background_callback_reset(void) {
    background_callback_begin_critical_section();
    background_callback_t *kept_head = nullptr, *kept_tail = nullptr;
    for (background_callback_t *cb = background_callback_head; cb;) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb)) {
            cb->prev = kept_tail;
            if (kept_tail) {
                kept_tail->next = cb;
            } else {
                kept_head = cb;
            }
            kept_tail = cb;
        }
        cb = next;
    }
    background_callback_head = kept_head;
    callback_tail = kept_tail;
    in_background_callback = false;
    background_callback_end_critical_section();
}

void background_callback_gc_collect(void) {
    for (background_callback_t *cb = background_callback_head; cb; cb = cb->next) {
        gc_collect_ptr(cb->data);
    }
}
