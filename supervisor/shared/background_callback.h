// Work that must not run concurrently with Python code, queued for the main thread.
#pragma once

struct background_callback_t;
typedef void (*background_callback_fun)(void *data);

struct background_callback_t {
    background_callback_fun fun;
    void *data;
    background_callback_t *next;
    background_callback_t *prev;
};

// Queues `cb` unless it is queued already; callable from interrupts and other threads.
void background_callback_add_core(background_callback_t *cb);
void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
// The head of the queue; read without the lock by the inline check below.
extern background_callback_t *volatile background_callback_head;

// Runs every queued callback, in the order queued; not re-entered while running.
void background_callback_run_all_queued(void);
// The interpreter calls this at every check point: an empty queue costs one load.
inline void background_callback_run_all(void) {
    if (background_callback_head) {
        background_callback_run_all_queued();
    }
}
inline bool background_callback_pending(void) { return background_callback_head != nullptr; }
// Drops the callbacks whose records live on the collected heap (end of a run).
void background_callback_reset(void);
void background_callback_begin_critical_section(void);
void background_callback_end_critical_section(void);
// Marks the queued callbacks' data pointers for the collector.
void background_callback_gc_collect(void);
