// Work that must not run concurrently with Python code, queued for the main thread.
#pragma once

#include "py/seam.h"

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
// The queue's head and background_callback_run_all, which the interpreter's check points
// call, are in py/seam.h.
inline bool background_callback_pending(void) { return background_callback_head != nullptr; }
// Drops the callbacks whose records live on the collected heap (end of a run).
void background_callback_reset(void);
void background_callback_begin_critical_section(void);
void background_callback_end_critical_section(void);
// Marks the queued callbacks' data pointers for the collector.
void background_callback_gc_collect(void);
