// supervisor.runtime: properties over the supervisor's static state.
#include "shared-bindings/supervisor/Runtime.h"

#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/usb.h"

// Exposes supervisor state as properties of a single object that stores nothing itself. Getters
// ignore the receiver and ask the supervisor at the time of the read, so two reads can differ. Of
// the setters, only the one for autoreload changes anything; the others refuse the value or accept
// None without effect. Unsupported operations share one helper that raises NotImplementedError
// without a message.
[[noreturn]] static void not_supported(void) { ks_raise_msg_str(&ks_type_NotImplementedError, nullptr); }

static ks_obj_t runtime_get_usb_connected(ks_obj_t) { return ks_obj_new_bool(usb_connected()); }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_usb_connected_obj, runtime_get_usb_connected);
// Each property is built in three layers: a C function, a function object around it and a property
// around that, which the locals table then names. With a getter alone, the attribute is read-only.
static KS_DEFINE_CONST_PROPERTY_GETTER(runtime_usb_connected_obj, &runtime_get_usb_connected_obj);

static ks_obj_t runtime_get_serial_connected(ks_obj_t) { return ks_obj_new_bool(serial_connected()); }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_serial_connected_obj, runtime_get_serial_connected);
static KS_DEFINE_CONST_PROPERTY_GETTER(runtime_serial_connected_obj, &runtime_get_serial_connected_obj);

static ks_obj_t runtime_get_serial_bytes_available(ks_obj_t) {
    // The count is returned as a small int, which needs no heap allocation, so a script can poll
    // it in a loop without creating garbage.
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(serial_bytes_available()));
}
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_serial_bytes_available_obj, runtime_get_serial_bytes_available);
static KS_DEFINE_CONST_PROPERTY_GETTER(runtime_serial_bytes_available_obj, &runtime_get_serial_bytes_available_obj);

// Translates the supervisor's number into its constant member object, or None if no member has
// that number.
static ks_obj_t runtime_get_run_reason(ks_obj_t) { return supervisor_run_reason_member(supervisor_get_run_reason()); }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_run_reason_obj, runtime_get_run_reason);
static KS_DEFINE_CONST_PROPERTY_GETTER(runtime_run_reason_obj, &runtime_get_run_reason_obj);

// The property exists but reading it raises. No return statement is needed because the helper is
// declared noreturn.
static ks_obj_t runtime_get_safe_mode_reason(ks_obj_t) { not_supported(); }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_safe_mode_reason_obj, runtime_get_safe_mode_reason);
static KS_DEFINE_CONST_PROPERTY_GETTER(runtime_safe_mode_reason_obj, &runtime_get_safe_mode_reason_obj);

static ks_obj_t runtime_get_autoreload(ks_obj_t) { return ks_obj_new_bool(autoreload_is_enabled()); }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_autoreload_obj, runtime_get_autoreload);
static ks_obj_t runtime_set_autoreload(ks_obj_t, ks_obj_t value) {
    // Takes the truth value of any object, so 0, None and an empty list turn autoreload off just
    // as False does.
    if (ks_obj_is_true(value)) {
        autoreload_enable();
    } else {
        autoreload_disable();
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(runtime_set_autoreload_obj, runtime_set_autoreload);
static KS_DEFINE_CONST_PROPERTY_GETSET(runtime_autoreload_obj, &runtime_get_autoreload_obj, &runtime_set_autoreload_obj);

// A fixed answer, not a query: it reads as False whatever the state of the board.
static ks_obj_t runtime_get_ble_workflow(ks_obj_t) { return ks_const_false; }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_ble_workflow_obj, runtime_get_ble_workflow);
// Serves as the setter of both ble_workflow and rgb_status_brightness. It ignores the value, so
// even writing back what was just read raises.
static ks_obj_t runtime_set_unsupported(ks_obj_t, ks_obj_t) { not_supported(); }
static KS_DEFINE_CONST_FUN_OBJ_2(runtime_set_unsupported_obj, runtime_set_unsupported);
static KS_DEFINE_CONST_PROPERTY_GETSET(runtime_ble_workflow_obj, &runtime_get_ble_workflow_obj, &runtime_set_unsupported_obj);

// Reading works and gives the current level, although assignment to the same property is refused.
static ks_obj_t runtime_get_rgb_status_brightness(ks_obj_t) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(get_status_brightness()));
}
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_rgb_status_brightness_obj, runtime_get_rgb_status_brightness);
static KS_DEFINE_CONST_PROPERTY_GETSET(runtime_rgb_status_brightness_obj, &runtime_get_rgb_status_brightness_obj,
                                       &runtime_set_unsupported_obj);

// No display driver is built in yet: there is no primary display to read or choose.
static ks_obj_t runtime_get_display(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(runtime_get_display_obj, runtime_get_display);
static ks_obj_t runtime_set_display(ks_obj_t, ks_obj_t value) {
    // None is accepted and does nothing, which matches what the getter returns, so saving and
    // restoring the property works. Any other object raises ValueError.
    if (value != ks_const_none) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_display));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(runtime_set_display_obj, runtime_set_display);
static KS_DEFINE_CONST_PROPERTY_GETSET(runtime_display_obj, &runtime_get_display_obj, &runtime_set_display_obj);

// Entries point at the property objects, not at the getter functions; naming a function here would
// make it a method that has to be called.
static const ks_rom_map_elem_t runtime_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_usb_connected), KS_ROM_PTR(&runtime_usb_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_serial_connected), KS_ROM_PTR(&runtime_serial_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_serial_bytes_available), KS_ROM_PTR(&runtime_serial_bytes_available_obj)},
    {KS_ROM_QSTR(KS_QSTR_run_reason), KS_ROM_PTR(&runtime_run_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_safe_mode_reason), KS_ROM_PTR(&runtime_safe_mode_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_autoreload), KS_ROM_PTR(&runtime_autoreload_obj)},
    {KS_ROM_QSTR(KS_QSTR_ble_workflow), KS_ROM_PTR(&runtime_ble_workflow_obj)},
    {KS_ROM_QSTR(KS_QSTR_rgb_status_brightness), KS_ROM_PTR(&runtime_rgb_status_brightness_obj)},
    {KS_ROM_QSTR(KS_QSTR_display), KS_ROM_PTR(&runtime_display_obj)},
};
static KS_DEFINE_CONST_DICT(runtime_locals_dict, runtime_locals_table);

// The special-accessors flag makes attribute access run the properties in the table. Without it
// their getters and setters would not be applied.
KS_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, KS_QSTR_Runtime, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&runtime_locals_dict));

// Only a type pointer, since there are no fields to hold; being constant, it needs no
// initialisation at start-up.
const ks_obj_base_t supervisor_runtime_obj = {&supervisor_runtime_type};
