// digitalio.DigitalInOut and its enumerations Direction, DriveMode and Pull, and the module.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/modules.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/port.h"

#include <new>

// ---- enumerations --------------------------------------------------------------------------------
static void direction_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t) {
    qln_singleton_print_helper(KS_QSTR_digitalio, print, o);
}

const qln_singleton_obj_t digitalio_direction_input_obj = {{&digitalio_direction_type}};
const qln_singleton_obj_t digitalio_direction_output_obj = {{&digitalio_direction_type}};
static const ks_rom_map_elem_t direction_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_INPUT), KS_ROM_PTR(&digitalio_direction_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_OUTPUT), KS_ROM_PTR(&digitalio_direction_output_obj)},
};
static KS_DEFINE_CONST_DICT(direction_locals_dict, direction_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, KS_QSTR_Direction, KS_TYPE_FLAG_NONE,
                         ks_slot::print(direction_print), ks_slot::locals_dict(&direction_locals_dict));

const qln_singleton_obj_t digitalio_drive_mode_push_pull_obj = {{&digitalio_drive_mode_type}};
const qln_singleton_obj_t digitalio_drive_mode_open_drain_obj = {{&digitalio_drive_mode_type}};
static const ks_rom_map_elem_t drive_mode_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_PUSH_PULL), KS_ROM_PTR(&digitalio_drive_mode_push_pull_obj)},
    {KS_ROM_QSTR(KS_QSTR_OPEN_DRAIN), KS_ROM_PTR(&digitalio_drive_mode_open_drain_obj)},
};
static KS_DEFINE_CONST_DICT(drive_mode_locals_dict, drive_mode_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, KS_QSTR_DriveMode, KS_TYPE_FLAG_NONE,
                         ks_slot::print(direction_print), ks_slot::locals_dict(&drive_mode_locals_dict));

const qln_singleton_obj_t digitalio_pull_up_obj = {{&digitalio_pull_type}};
const qln_singleton_obj_t digitalio_pull_down_obj = {{&digitalio_pull_type}};
static const ks_rom_map_elem_t pull_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_UP), KS_ROM_PTR(&digitalio_pull_up_obj)},
    {KS_ROM_QSTR(KS_QSTR_DOWN), KS_ROM_PTR(&digitalio_pull_down_obj)},
};
static KS_DEFINE_CONST_DICT(pull_locals_dict, pull_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, KS_QSTR_Pull, KS_TYPE_FLAG_NONE, ks_slot::print(direction_print),
                         ks_slot::locals_dict(&pull_locals_dict));

static digitalio_pull_t pull_of(ks_obj_t o) {
    ks_arg_validate_type_or_none(o, &digitalio_pull_type, KS_QSTR_pull);
    return o == KS_OBJ_FROM_PTR(&digitalio_pull_up_obj)     ? PULL_UP
           : o == KS_OBJ_FROM_PTR(&digitalio_pull_down_obj) ? PULL_DOWN
                                                            : PULL_NONE;
}

static ks_obj_t pull_obj_of(digitalio_pull_t pull) {
    return pull == PULL_UP     ? KS_OBJ_FROM_PTR(&digitalio_pull_up_obj)
           : pull == PULL_DOWN ? KS_OBJ_FROM_PTR(&digitalio_pull_down_obj)
                               : ks_const_none;
}

static digitalio_drive_mode_t drive_mode_of(ks_obj_t o) {
    return o == KS_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj) ? DRIVE_MODE_OPEN_DRAIN : DRIVE_MODE_PUSH_PULL;
}

// ---- DigitalInOut --------------------------------------------------------------------------------
static void raise_result(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q in use"), unsigned(KS_QSTR_Pin));
    if (result == DIGITALINOUT_INVALID_PULL) ks_arg_error_invalid(KS_QSTR_pull);
}

void common_hal_digitalio_validate_pin(ks_obj_t obj) { validate_obj_is_free_pin(obj, KS_QSTR_pin); }

static ks_obj_t digitalinout_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    common_hal_digitalio_validate_pin(args[0]);
    digitalio_digitalinout_obj_t *self = ks_obj_malloc<digitalio_digitalinout_obj_t>(&digitalio_digitalinout_type);
    digitalinout_result_t result =
        common_hal_digitalio_digitalinout_construct(self, KS_OBJ_TO_PTR<const mcu_pin_obj_t>(args[0]));
    if (result != DIGITALINOUT_OK) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q init failed"), unsigned(KS_QSTR_pin));
    return KS_OBJ_FROM_PTR(self);
}

static digitalio_digitalinout_obj_t *self_of(ks_obj_t o) {
    digitalio_digitalinout_obj_t *self = KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(o);
    if (common_hal_digitalio_digitalinout_deinited(self)) raise_deinited_error();
    return self;
}

static ks_obj_t digitalinout_deinit_method(ks_obj_t self) {
    common_hal_digitalio_digitalinout_deinit(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit_method);

static ks_obj_t digitalinout_switch_to_output_fn(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_value, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_drive_mode, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_PTR(&digitalio_drive_mode_push_pull_obj)}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, vals);
    digitalio_digitalinout_obj_t *self = self_of(args[0]);
    raise_result(common_hal_digitalio_digitalinout_switch_to_output(self, vals[0].u_bool, drive_mode_of(vals[1].u_obj)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output_fn);

static ks_obj_t digitalinout_switch_to_input_fn(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_pull, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[1];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 1, allowed, vals);
    digitalio_digitalinout_obj_t *self = self_of(args[0]);
    raise_result(common_hal_digitalio_digitalinout_switch_to_input(self, pull_of(vals[0].u_obj)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input_fn);

static ks_obj_t get_direction(ks_obj_t self_in) {
    return common_hal_digitalio_digitalinout_get_direction(self_of(self_in)) == DIRECTION_INPUT
               ? KS_OBJ_FROM_PTR(&digitalio_direction_input_obj)
               : KS_OBJ_FROM_PTR(&digitalio_direction_output_obj);
}
static KS_DEFINE_CONST_FUN_OBJ_1(get_direction_obj, get_direction);
static ks_obj_t set_direction(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = self_of(self_in);
    if (value == KS_OBJ_FROM_PTR(&digitalio_direction_input_obj)) {
        raise_result(common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE));
    } else if (value == KS_OBJ_FROM_PTR(&digitalio_direction_output_obj)) {
        raise_result(common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL));
    } else {
        ks_arg_error_invalid(KS_QSTR_direction);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_direction_obj, set_direction);
static KS_DEFINE_CONST_PROPERTY_GETSET(direction_obj, &get_direction_obj, &set_direction_obj);

static ks_obj_t get_value(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_digitalio_digitalinout_get_value(self_of(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(get_value_obj, get_value);
static ks_obj_t set_value(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = self_of(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Cannot set value when direction is input."));
    }
    common_hal_digitalio_digitalinout_set_value(self, ks_obj_is_true(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_value_obj, set_value);
static KS_DEFINE_CONST_PROPERTY_GETSET(value_obj, &get_value_obj, &set_value_obj);

static digitalio_digitalinout_obj_t *output_of(ks_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = self_of(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}
static ks_obj_t get_drive_mode(ks_obj_t self_in) {
    return common_hal_digitalio_digitalinout_get_drive_mode(output_of(self_in)) == DRIVE_MODE_OPEN_DRAIN
               ? KS_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj)
               : KS_OBJ_FROM_PTR(&digitalio_drive_mode_push_pull_obj);
}
static KS_DEFINE_CONST_FUN_OBJ_1(get_drive_mode_obj, get_drive_mode);
static ks_obj_t set_drive_mode(ks_obj_t self_in, ks_obj_t value) {
    raise_result(common_hal_digitalio_digitalinout_set_drive_mode(output_of(self_in), drive_mode_of(value)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_drive_mode_obj, set_drive_mode);
static KS_DEFINE_CONST_PROPERTY_GETSET(drive_mode_obj, &get_drive_mode_obj, &set_drive_mode_obj);

static digitalio_digitalinout_obj_t *input_of(ks_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = self_of(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Pull not used when direction is output."));
    }
    return self;
}
static ks_obj_t get_pull(ks_obj_t self_in) { return pull_obj_of(common_hal_digitalio_digitalinout_get_pull(input_of(self_in))); }
static KS_DEFINE_CONST_FUN_OBJ_1(get_pull_obj, get_pull);
static ks_obj_t set_pull(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = input_of(self_in);
    raise_result(common_hal_digitalio_digitalinout_set_pull(self, pull_of(value)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_pull_obj, set_pull);
static KS_DEFINE_CONST_PROPERTY_GETSET(pull_obj, &get_pull_obj, &set_pull_obj);

static const ks_rom_map_elem_t digitalinout_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&digitalinout_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_switch_to_output), KS_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {KS_ROM_QSTR(KS_QSTR_switch_to_input), KS_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_direction), KS_ROM_PTR(&direction_obj)},
    {KS_ROM_QSTR(KS_QSTR_value), KS_ROM_PTR(&value_obj)},
    {KS_ROM_QSTR(KS_QSTR_drive_mode), KS_ROM_PTR(&drive_mode_obj)},
    {KS_ROM_QSTR(KS_QSTR_pull), KS_ROM_PTR(&pull_obj)},
};
static KS_DEFINE_CONST_DICT(digitalinout_locals_dict, digitalinout_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, KS_QSTR_DigitalInOut, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(digitalinout_make_new), ks_slot::locals_dict(&digitalinout_locals_dict));

// ---- for drivers ---------------------------------------------------------------------------------
ks_obj_t digitalinout_protocol_from_pin(ks_obj_t pin_or_none, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin) {
    *out_owns_pin = false;
    if (allow_none && pin_or_none == ks_const_none) return ks_const_none;
    if (!ks_obj_is_exact_type(pin_or_none, &mcu_pin_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object does not support '%q'"),
                                unsigned(ks_obj_get_type_qstr(pin_or_none)), unsigned(KS_QSTR_DigitalInOut));
    }
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(pin_or_none, arg_name);
    digitalio_digitalinout_obj_t *obj;
    if (use_port_allocation) {
        obj = static_cast<digitalio_digitalinout_obj_t *>(port_malloc(sizeof(digitalio_digitalinout_obj_t), false));
        if (!obj) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q init failed"), unsigned(arg_name));
        obj->base.type = &digitalio_digitalinout_type;
    } else {
        obj = ks_obj_malloc<digitalio_digitalinout_obj_t>(&digitalio_digitalinout_type);
    }
    if (common_hal_digitalio_digitalinout_construct(obj, pin) != DIGITALINOUT_OK) {
        if (use_port_allocation) port_free(obj);
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q init failed"), unsigned(arg_name));
    }
    *out_owns_pin = true;
    return KS_OBJ_FROM_PTR(obj);
}

void digitalinout_switch_to_output(ks_obj_t obj, bool value, digitalio_drive_mode_t drive_mode) {
    common_hal_digitalio_digitalinout_switch_to_output(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(obj), value,
                                                       drive_mode);
}
void digitalinout_set_value(ks_obj_t obj, bool value) {
    common_hal_digitalio_digitalinout_set_value(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(obj), value);
}
void digitalinout_deinit(ks_obj_t obj) {
    common_hal_digitalio_digitalinout_deinit(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(obj));
}
void digitalinout_free_port_allocated(ks_obj_t obj) {
    digitalinout_deinit(obj);
    port_free(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(obj));
}

// ---- the module ---------------------------------------------------------------------------------
static const ks_rom_map_elem_t digitalio_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_digitalio)},
    {KS_ROM_QSTR(KS_QSTR_DigitalInOut), KS_ROM_PTR(&digitalio_digitalinout_type)},
    {KS_ROM_QSTR(KS_QSTR_Direction), KS_ROM_PTR(&digitalio_direction_type)},
    {KS_ROM_QSTR(KS_QSTR_DriveMode), KS_ROM_PTR(&digitalio_drive_mode_type)},
    {KS_ROM_QSTR(KS_QSTR_Pull), KS_ROM_PTR(&digitalio_pull_type)},
};
static KS_DEFINE_CONST_DICT(digitalio_globals, digitalio_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_digitalio, digitalio_globals);
