// The functions of the Python module `gc`; the module's table joins the module tables.
#pragma once

#include "py/obj.h"

ks_obj_t ks_gc_collect(void);     // gc.collect(): a full collection; None
ks_obj_t ks_gc_enable(void);      // gc.enable(): automatic collection on; None
ks_obj_t ks_gc_disable(void);     // gc.disable(): automatic collection off; None
ks_obj_t ks_gc_isenabled(void);   // gc.isenabled(): bool
ks_obj_t ks_gc_mem_free(void);    // gc.mem_free(): free bytes plus what the heap can still grow by
ks_obj_t ks_gc_mem_alloc(void);   // gc.mem_alloc(): bytes in allocated blocks
