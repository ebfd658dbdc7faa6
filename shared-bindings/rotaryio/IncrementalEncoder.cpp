// rotaryio.IncrementalEncoder and the rotaryio module.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"

// Presents the encoder to Python: arguments are checked here, and the common_hal functions do the
// counting. The constructor checks the pins and the divisor, allocates the object, constructs it
// and then sets the divisor, in that order, so a bad argument raises before anything is allocated.
// The property accessors reach the object through self_of, which refuses a deinitialised encoder,
// while deinit bypasses it. The constructor and the divisor setter share one range check, which
// keeps the value within the int8_t that stores it.
static int8_t validate_divisor(ks_obj_t divisor) {
    return int8_t(ks_arg_validate_int_range(ks_obj_get_int(divisor), 1, 127, KS_QSTR_divisor));
}

static ks_obj_t encoder_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // A full quadrature cycle has four transitions, so the default of 4 counts one step per cycle:
    // eight transitions in one direction make 2 steps, where a divisor of 1 makes 8.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_pin_a, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_pin_b, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_divisor, KS_ARG_INT, {.u_int = 4}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(vals[0].u_obj, KS_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(vals[1].u_obj, KS_QSTR_pin_b);
    // Boxed again as a Python int because the shared check takes an object, as the setter receives
    // it.
    int8_t divisor = validate_divisor(KS_OBJ_NEW_SMALL_INT(vals[2].u_int));
    // The finaliser makes the garbage collector run __del__ on an unreachable encoder. This
    // matters because the interrupt registrations lie inside the object and must be withdrawn
    // before its memory is reused.
    auto *self = static_cast<rotaryio_incrementalencoder_obj_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(rotaryio_incrementalencoder_obj_t), &rotaryio_incrementalencoder_type));
    int rc = common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    // The error code is negative and OSError takes the positive number, so -22 is raised as 22.
    if (rc != 0) ks_raise_OSError(-rc);
    common_hal_rotaryio_incrementalencoder_set_divisor(self, divisor);
    return KS_OBJ_FROM_PTR(self);
}

// The gate for every property access: it raises on a deinitialised encoder, so the accessors need
// no test of their own.
static rotaryio_incrementalencoder_obj_t *self_of(ks_obj_t o) {
    auto *self = KS_OBJ_TO_PTR<rotaryio_incrementalencoder_obj_t>(o);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) raise_deinited_error();
    return self;
}

// Does not go through self_of, so a repeated call, such as the finaliser's after an explicit
// deinit, does not raise the deinitialised error.
static ks_obj_t encoder_deinit(ks_obj_t self) {
    common_hal_rotaryio_incrementalencoder_deinit(KS_OBJ_TO_PTR<rotaryio_incrementalencoder_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(encoder_deinit_obj, encoder_deinit);

static ks_obj_t get_position(ks_obj_t self) {
    // The position is a full machine word and may not fit a small int, so the general conversion
    // is used; the divisor below is at most 127 and always fits.
    return ks_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(get_position_obj, get_position);
static ks_obj_t set_position(ks_obj_t self, ks_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(self_of(self), ks_obj_get_int(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_position_obj, set_position);
static KS_DEFINE_CONST_PROPERTY_GETSET(position_obj, &get_position_obj, &set_position_obj);

static ks_obj_t get_divisor(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_rotaryio_incrementalencoder_get_divisor(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(get_divisor_obj, get_divisor);
static ks_obj_t set_divisor(ks_obj_t self, ks_obj_t value) {
    // Fetched first, in its own statement, so a deinitialised encoder is reported even when the
    // new divisor is also invalid.
    auto *encoder = self_of(self);
    common_hal_rotaryio_incrementalencoder_set_divisor(encoder, validate_divisor(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_divisor_obj, set_divisor);
static KS_DEFINE_CONST_PROPERTY_GETSET(divisor_obj, &get_divisor_obj, &set_divisor_obj);

// Explicit deinit and the collector's __del__ run the same function; __enter__ returns the encoder
// itself, which makes it usable in a with statement.
static const ks_rom_map_elem_t encoder_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&encoder_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&encoder_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_position), KS_ROM_PTR(&position_obj)},
    {KS_ROM_QSTR(KS_QSTR_divisor), KS_ROM_PTR(&divisor_obj)},
};
static KS_DEFINE_CONST_DICT(encoder_locals_dict, encoder_locals_table);
// The special accessors flag tells the runtime that the locals hold properties, so that position
// and divisor run their getters and setters.
KS_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, KS_QSTR_IncrementalEncoder, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(encoder_make_new), ks_slot::locals_dict(&encoder_locals_dict));

static const ks_rom_map_elem_t rotaryio_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_rotaryio)},
    {KS_ROM_QSTR(KS_QSTR_IncrementalEncoder), KS_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
static KS_DEFINE_CONST_DICT(rotaryio_globals, rotaryio_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_rotaryio, rotaryio_globals);
