// The gc module's functions over the collected heap.
#include "py/modgc.h"

#include "py/gc.h"
#include "py/objint.h"
#include "py/state.h"

ks_obj_t ks_gc_collect(void) {
    // A finaliser that calls gc.collect() runs inside a collection: a nested one would
    // sweep what the outer one has marked, so the call does nothing there.
    if ((KS_STATE_THREAD(gc_lock_depth) & 1) == 0) {
        gc_collect();
    }
    return ks_const_none;
}

ks_obj_t ks_gc_enable(void) {
    KS_STATE_MEM(gc_auto_collect_enabled) = 1;
    return ks_const_none;
}

ks_obj_t ks_gc_disable(void) {
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ks_const_none;
}

ks_obj_t ks_gc_isenabled(void) { return ks_obj_new_bool(KS_STATE_MEM(gc_auto_collect_enabled) != 0); }

ks_obj_t ks_gc_mem_free(void) {
    gc_info_t info;
    gc_info(&info);
    return ks_obj_new_int_from_uint(info.free + info.max_new_split);
}

ks_obj_t ks_gc_mem_alloc(void) {
    gc_info_t info;
    gc_info(&info);
    return ks_obj_new_int_from_uint(info.used);
}
