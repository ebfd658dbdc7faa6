// The i2cdisplaybus module: I2CDisplayBus(i2c_bus, *, device_address, reset), built in the
// display-bus slot.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"

// Gives Python a display bus over I2C. The constructor checks the pin, the bus and the address,
// then builds the object inside a display-bus slot. send packs a command and its data into one
// buffer and transmits it within a transaction, while reset passes on to the shared code.
static ks_obj_t i2cdisplaybus_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_i2c_bus, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_device_address, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_reset, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, v);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(v[2].u_obj, KS_QSTR_reset);
    busio_i2c_obj_t *i2c = KS_OBJ_TO_PTR<busio_i2c_obj_t>(ks_arg_validate_type(v[0].u_obj, &busio_i2c_type, KS_QSTR_i2c_bus));
    // I2C addresses have 7 bits, hence the limit of 127.
    uint16_t address = uint16_t(ks_arg_validate_int_range(v[1].u_int, 0, 127, KS_QSTR_device_address));
    // Asked for after the argument checks, so a bad argument never takes a slot.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    i2cdisplaybus_i2cdisplaybus_obj_t *self = &slot->i2cdisplay_bus;
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_construct(self, i2c, address, reset)) {
        // Takes back the type written before construct, so a failed probe does not leave the slot
        // marked as an I2CDisplayBus. The message shows the address in hex: 60 appears as 3c.
        self->base.type = nullptr;
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Unable to find I2C Display at %x"), unsigned(address));
    }
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t i2cdisplaybus_reset(ks_obj_t self) {
    // False means the bus was built without a reset pin.
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_reset(self)) {
        ks_raise_RuntimeError_varg(KS_ERROR_TEXT("No %q pin"), unsigned(KS_QSTR_reset));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

static ks_obj_t i2cdisplaybus_send(ks_obj_t self, ks_obj_t command_in, ks_obj_t data) {
    uint8_t command = uint8_t(ks_arg_validate_int_range(ks_obj_get_int(command_in), 0, 255, KS_QSTR_command));
    ks_buffer_info_t info;
    ks_get_buffer_raise(data, &info, KS_BUFFER_READ);
    // One command byte plus up to 128 data bytes.
    uint8_t buf[129];
    // Checked before copying, so the loop cannot run past the buffer: 128 bytes pass and 129
    // raise.
    if (info.len > sizeof(buf) - 1) ks_arg_error_invalid(KS_QSTR_data);
    buf[0] = command;
    // Data follows the command: command 5 with data 1, 2 is sent as 5, 1, 2 with length 3. Empty
    // data sends the command alone.
    for (size_t i = 0; i < info.len; i++) buf[i + 1] = static_cast<const uint8_t *>(info.buf)[i];
    while (!common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(self)) background_callback_run_all();
    // Reached only once the transaction has begun; while the bus is busy, the loop above keeps
    // background work running.
    common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, buf, uint32_t(info.len + 1));
    // Closes the transaction opened by the loop, so that others can use the bus again.
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

static const ks_rom_map_elem_t i2cdisplaybus_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_reset), KS_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&i2cdisplaybus_send_obj)},
};
static KS_DEFINE_CONST_DICT(i2cdisplaybus_locals_dict, i2cdisplaybus_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, KS_QSTR_I2CDisplayBus, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(i2cdisplaybus_make_new), ks_slot::locals_dict(&i2cdisplaybus_locals_dict));

static const ks_rom_map_elem_t i2cdisplaybus_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_i2cdisplaybus)},
    {KS_ROM_QSTR(KS_QSTR_I2CDisplayBus), KS_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
static KS_DEFINE_CONST_DICT(i2cdisplaybus_module_globals, i2cdisplaybus_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_i2cdisplaybus, i2cdisplaybus_module_globals);
