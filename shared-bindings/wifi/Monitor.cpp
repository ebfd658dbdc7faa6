// wifi.Monitor: validated, kept once per run, and always deinitialised on this board.
#include "shared-bindings/wifi/Monitor.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Keeps one monitor object per program run and answers its whole Python interface without any
// packet source. The constructor makes the object or returns the one that exists, and the settings
// are only remembered. The static pointer is the link between the constructor, the collector hook
// and the reset at the end of a run.
static wifi_monitor_obj_t *the_monitor;  // on the run's heap; a root while it lives

// The object lies on the run's heap, so a pointer kept past the run would make the next
// constructor call return dead memory.
void wifi_monitor_reset(void) { the_monitor = nullptr; }

void wifi_monitor_gc_collect(void) {
    // The static lies outside the heap, so it is passed as a root array of one entry. Without
    // this, a monitor the program no longer refers to could be freed while the pointer still names
    // it.
    if (the_monitor) gc_collect_root(reinterpret_cast<void **>(&the_monitor), 1);
}

static ks_obj_t monitor_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_queue, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 128}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // Both arguments are checked before the existing monitor is looked for, so a channel of 14
    // raises even when the call would only return the old object.
    ks_int_t channel = ks_arg_validate_int_range(vals[0].u_int, 1, 13, KS_QSTR_channel);
    ks_int_t queue = ks_arg_validate_int_min(vals[1].u_int, 0, KS_QSTR_queue);
    // The arguments are dropped in this case: Monitor(channel=6) after Monitor(channel=1) gives
    // back the first object, still on channel 1.
    if (the_monitor) return KS_OBJ_FROM_PTR(the_monitor);
    wifi_monitor_obj_t *self = ks_obj_malloc<wifi_monitor_obj_t>(type);
    self->channel = uint8_t(channel);
    self->queue = size_t(queue);
    self->lost = 0;
    the_monitor = self;
    return KS_OBJ_FROM_PTR(self);
}

static wifi_monitor_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<wifi_monitor_obj_t>(o); }

static ks_obj_t monitor_get_channel(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(self_of(self)->channel); }
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_channel_obj, monitor_get_channel);
static ks_obj_t monitor_set_channel(ks_obj_t self, ks_obj_t value) {
    ks_int_t channel = ks_obj_get_int(value);
    // Checked at full width before the cast; 257 cut down to eight bits would otherwise pass as
    // channel 1.
    if (channel < 1 || channel > 13) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q out of bounds"), unsigned(KS_QSTR_channel));
    self_of(self)->channel = uint8_t(channel);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(monitor_set_channel_obj, monitor_set_channel);
static KS_DEFINE_CONST_PROPERTY_GETSET(monitor_channel_obj, &monitor_get_channel_obj, &monitor_set_channel_obj);

static ks_obj_t monitor_get_queue(ks_obj_t self) { return ks_obj_new_int_from_uint(self_of(self)->queue); }
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_queue_obj, monitor_get_queue);
static KS_DEFINE_CONST_PROPERTY_GETTER(monitor_queue_obj, &monitor_get_queue_obj);

static ks_obj_t monitor_deinit(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_deinit_obj, monitor_deinit);

static ks_obj_t monitor_lost(ks_obj_t self) {
    // Reading the count also clears it, so each call reports only what was lost since the one
    // before.
    size_t lost = self_of(self)->lost;
    self_of(self)->lost = 0;
    return ks_obj_new_int_from_uint(lost);
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_lost_obj, monitor_lost);

static ks_obj_t monitor_queued(ks_obj_t) { return KS_OBJ_NEW_SMALL_INT(0); }
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_queued_obj, monitor_queued);

// Raises on every call, so no return value is needed.
static ks_obj_t monitor_packet(ks_obj_t) { raise_deinited_error(); }
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_packet_obj, monitor_packet);

static const ks_rom_map_elem_t monitor_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_channel), KS_ROM_PTR(&monitor_channel_obj)},
    {KS_ROM_QSTR(KS_QSTR_queue), KS_ROM_PTR(&monitor_queue_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&monitor_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR_lost), KS_ROM_PTR(&monitor_lost_obj)},
    {KS_ROM_QSTR(KS_QSTR_queued), KS_ROM_PTR(&monitor_queued_obj)},
    {KS_ROM_QSTR(KS_QSTR_packet), KS_ROM_PTR(&monitor_packet_obj)},
};
static KS_DEFINE_CONST_DICT(monitor_locals_dict, monitor_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(wifi_monitor_type, KS_QSTR_Monitor, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(monitor_make_new), ks_slot::locals_dict(&monitor_locals_dict));
