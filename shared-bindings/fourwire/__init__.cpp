// The fourwire module: FourWire(spi_bus, *, command, chip_select, reset, baudrate, polarity,
// phase), built in the display-bus slot.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"

// Builds a FourWire display bus from an SPI object and up to three optional pins, and lets Python
// reset it or send a command with its data. The constructor checks every argument before it takes
// a display-bus slot, so a bad pin or number leaves the slots as they were. The object it returns
// lives in that slot, and both methods pass it on to the common layer. Sending wraps the command
// and its data in one transaction.
static ks_obj_t fourwire_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_spi_bus, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_command, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_chip_select, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_reset, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_baudrate, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 24000000}},
        {KS_QSTR_polarity, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_phase, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    // The values follow the order of the rows above, so v[4] is the baudrate; a new row must go at
    // the end or the indexes below must change.
    ks_arg_val_t v[7];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 7, allowed, v);
    busio_spi_obj_t *spi = KS_OBJ_TO_PTR<busio_spi_obj_t>(ks_arg_validate_type(v[0].u_obj, &busio_spi_type, KS_QSTR_spi_bus));
    uint8_t polarity = uint8_t(ks_arg_validate_int_range(v[5].u_int, 0, 1, KS_QSTR_polarity));
    uint8_t phase = uint8_t(ks_arg_validate_int_range(v[6].u_int, 0, 1, KS_QSTR_phase));
    // Only zero and negative rates are refused here; there is no upper limit at this level.
    uint32_t baudrate = uint32_t(ks_arg_validate_int_min(v[4].u_int, 1, KS_QSTR_baudrate));
    const mcu_pin_obj_t *command = validate_obj_is_free_pin_or_none(v[1].u_obj, KS_QSTR_command);
    const mcu_pin_obj_t *chip_select = validate_obj_is_free_pin_or_none(v[2].u_obj, KS_QSTR_chip_select);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(v[3].u_obj, KS_QSTR_reset);
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    fourwire_fourwire_obj_t *self = &slot->fourwire_bus;
    self->base.type = &fourwire_fourwire_type;
    common_hal_fourwire_fourwire_construct(self, spi, command, chip_select, reset, baudrate, polarity, phase);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t fourwire_reset(ks_obj_t self) {
    // A false result is reported as a missing reset pin, which is possible because reset may be
    // None at construction. The format reads the name as a number from the variable arguments,
    // hence the cast.
    if (!common_hal_fourwire_fourwire_reset(self)) {
        ks_raise_RuntimeError_varg(KS_ERROR_TEXT("No %q pin"), unsigned(KS_QSTR_reset));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

static ks_obj_t fourwire_send(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_command, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_data, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_toggle_every_byte, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 3, allowed, v);
    uint8_t command = uint8_t(ks_arg_validate_int_range(v[0].u_int, 0, 255, KS_QSTR_command));
    ks_buffer_info_t info;
    // The buffer is fetched before the transaction begins, so a wrong type raises while the bus is
    // not yet held.
    ks_get_buffer_raise(v[1].u_obj, &info, KS_BUFFER_READ);
    ks_obj_t self = args[0];
    while (!common_hal_fourwire_fourwire_begin_transaction(self)) background_callback_run_all();
    // The one choice applies to both writes below; by default chip select is left alone between
    // bytes.
    display_chip_select_behavior_t cs = v[2].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    // The command byte goes first, marked as a command, and the buffer follows as data. An empty
    // buffer still makes the second call, with length 0.
    common_hal_fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    common_hal_fourwire_fourwire_send(self, DISPLAY_DATA, cs, static_cast<const uint8_t *>(info.buf), uint32_t(info.len));
    // This pairs with the successful begin above; without it the transaction would stay open.
    common_hal_fourwire_fourwire_end_transaction(self);
    return ks_const_none;
}
// The 1 counts only the object itself as a required positional argument, since command and data
// may also be given by keyword; the parser checks that they are present.
static KS_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

static const ks_rom_map_elem_t fourwire_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_reset), KS_ROM_PTR(&fourwire_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&fourwire_send_obj)},
};
static KS_DEFINE_CONST_DICT(fourwire_locals_dict, fourwire_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, KS_QSTR_FourWire, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(fourwire_make_new), ks_slot::locals_dict(&fourwire_locals_dict));

static const ks_rom_map_elem_t fourwire_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_fourwire)},
    {KS_ROM_QSTR(KS_QSTR_FourWire), KS_ROM_PTR(&fourwire_fourwire_type)},
};
static KS_DEFINE_CONST_DICT(fourwire_module_globals, fourwire_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_fourwire, fourwire_module_globals);
