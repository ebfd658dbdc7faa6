// Background callbacks: a doubly linked queue of records that interrupts and other threads
// fill and the main thread drains at its check points. The links change only with interrupts
// masked (irq_lock), so an interrupt can add while the main thread takes records off. A
// callback added while the queue runs waits for the next run.
//
// A callback that raises ends the run cleanly: the records it did not reach go back to the
// head of the queue, in order, and the exception goes on to the nearest handler (or is printed
// when there is none, as between program runs).
#include "supervisor/shared/background_callback.h"

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "rtos.h"
#include "supervisor/port.h"

background_callback_t *volatile background_callback_head;
static background_callback_t *volatile callback_tail;
static volatile int background_prevention_count;

static unsigned int critical_key;
static int critical_depth;

void background_callback_begin_critical_section(void) {
    unsigned int key = irq_lock();
    if (critical_depth++ == 0) {
        critical_key = key;
    }
}

void background_callback_end_critical_section(void) {
    unsigned int key = --critical_depth == 0 ? critical_key : 0;
    irq_unlock(key);
}

void background_callback_add_core(background_callback_t *cb) {
    unsigned int key = irq_lock();
    if (cb->prev || background_callback_head == cb) {
        irq_unlock(key);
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
    irq_unlock(key);
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    // Set even when the record is already queued: adding it with data 1, then 2 before a run,
    // gives one call with 2.
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

// Puts the detached records from `first` on back at the head of the queue, before whatever
// was added meanwhile. Interrupts masked.
static void requeue_at_head(background_callback_t *first) {
    if (!first) {
        return;
    }
    background_callback_t *last = first;
    first->prev = nullptr;
    while (last->next) {
        last->next->prev = last;
        last = last->next;
    }
    last->next = background_callback_head;
    if (background_callback_head) {
        background_callback_head->prev = last;
    } else {
        callback_tail = last;
    }
    background_callback_head = first;
}

void background_callback_run_all_queued(void) {
    if (!background_callback_head) {
        return;
    }
    unsigned int key = irq_lock();
    if (background_prevention_count != 0) {
        irq_unlock(key);
        return;  // already running further up the stack
    }
    background_prevention_count = 1;
    background_callback_t *volatile cb = background_callback_head;
    background_callback_head = nullptr;
    callback_tail = nullptr;
    irq_unlock(key);

    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        while (cb) {
            key = irq_lock();
            background_callback_t *running = cb;
            cb = running->next;
            running->next = running->prev = nullptr;
            background_callback_fun fun = running->fun;
            void *data = running->data;
            irq_unlock(key);
            if (fun) {
                fun(data);
            }
        }
        nlr_pop();
        key = irq_lock();
        background_prevention_count = 0;
        irq_unlock(key);
        return;
    }
    key = irq_lock();
    requeue_at_head(cb);
    background_prevention_count = 0;
    irq_unlock(key);
    if (KS_STATE_THREAD(nlr_top)) {
        nlr_jump(nlr.ret_val);
    }
    ks_obj_print_exception(&ks_plat_print, KS_OBJ_FROM_PTR(nlr.ret_val));
}

void background_callback_reset(void) {
    unsigned int key = irq_lock();
    background_callback_t *kept_head = nullptr, *kept_tail = nullptr;
    for (background_callback_t *cb = background_callback_head; cb;) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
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
    background_prevention_count = 0;
    irq_unlock(key);
}

void background_callback_gc_collect(void) {
    unsigned int key = irq_lock();
    for (background_callback_t *cb = background_callback_head; cb; cb = cb->next) {
        gc_collect_ptr(cb->data);
    }
    irq_unlock(key);
}
