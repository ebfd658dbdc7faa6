// The gc module's functions over the collected heap.
#include "py/modgc.h"

#include "py/gc.h"
#include "py/modules.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/state.h"

// Gives Python code its controls over the collector. One function runs a collection, two write a
// flag that a third reads back, and two report sizes from a gc_info snapshot taken at each call.
// The flag does not gate an explicit collection: gc.collect() tests only the lock depth, so it
// still works after gc.disable(). The constant table at the end binds the functions to their
// names.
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
    // Only the flag changes here; nothing is collected or freed by switching it.
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ks_const_none;
}

ks_obj_t ks_gc_isenabled(void) { return ks_obj_new_bool(KS_STATE_MEM(gc_auto_collect_enabled) != 0); }

ks_obj_t ks_gc_mem_free(void) {
    gc_info_t info;
    gc_info(&info);
    // Counts room the heap has not claimed yet: with 1000 bytes free and 5000 still to grow by,
    // the result is 6000.
    return ks_obj_new_int_from_uint(info.free + info.max_new_split);
}

ks_obj_t ks_gc_mem_alloc(void) {
    gc_info_t info;
    gc_info(&info);
    return ks_obj_new_int_from_uint(info.used);
}

// ---- the module ----------------------------------------------------------------------------------

static KS_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, ks_gc_collect);
static KS_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, ks_gc_disable);
static KS_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, ks_gc_enable);
static KS_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, ks_gc_isenabled);
static KS_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, ks_gc_mem_free);
static KS_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, ks_gc_mem_alloc);

static const ks_rom_map_elem_t gc_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_gc)},
    {KS_ROM_QSTR(KS_QSTR_collect), KS_ROM_PTR(&gc_collect_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable), KS_ROM_PTR(&gc_disable_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable), KS_ROM_PTR(&gc_enable_obj)},
    {KS_ROM_QSTR(KS_QSTR_isenabled), KS_ROM_PTR(&gc_isenabled_obj)},
    {KS_ROM_QSTR(KS_QSTR_mem_free), KS_ROM_PTR(&gc_mem_free_obj)},
    {KS_ROM_QSTR(KS_QSTR_mem_alloc), KS_ROM_PTR(&gc_mem_alloc_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_gc_globals, gc_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_gc, ks_module_gc_globals);
