// wrenfield_bus_device: the package and its two submodules, i2c_device and spi_device, with
// their classes' bindings.
#include "shared-bindings/wrenfield_bus_device/I2CDevice.h"

#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

constexpr ks_int_t END_DEFAULT = 2147483647;

// ---- I2CDevice --------------------------------------------------------------------------------

static ks_obj_t i2cdevice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_i2c, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_device_address, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_probe, KS_ARG_BOOL, {.u_bool = true}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    auto *self = ks_obj_malloc<wrenfield_bus_device_i2cdevice_obj_t>(&wrenfield_bus_device_i2cdevice_type);
    common_hal_wrenfield_bus_device_i2cdevice_construct(
        self, vals[0].u_obj, uint8_t(ks_arg_validate_int_range(vals[1].u_int, 0, 127, KS_QSTR_device_address)));
    if (vals[2].u_bool) common_hal_wrenfield_bus_device_i2cdevice_probe_for_device(self);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t i2cdevice_enter(ks_obj_t self) {
    common_hal_wrenfield_bus_device_i2cdevice_lock(KS_OBJ_TO_PTR<wrenfield_bus_device_i2cdevice_obj_t>(self));
    return self;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

static ks_obj_t i2cdevice_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_wrenfield_bus_device_i2cdevice_unlock(KS_OBJ_TO_PTR<wrenfield_bus_device_i2cdevice_obj_t>(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 4, 4, i2cdevice_exit);

// Calls the bus's `method` with the address, the buffers, the start keywords always and the end
// keywords only when given.
static ks_obj_t forward(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args, qstr method, size_t n_buffers,
                        const ks_arg_t *allowed, size_t n_allowed) {
    ks_arg_val_t vals[6];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, n_allowed, allowed, vals);
    auto *self = KS_OBJ_TO_PTR<wrenfield_bus_device_i2cdevice_obj_t>(args[0]);
    ks_obj_t call[2 + 3 + 8];
    ks_load_method(self->i2c, method, call);
    size_t n = 2;
    call[n++] = KS_OBJ_NEW_SMALL_INT(self->device_address);
    for (size_t i = 0; i < n_buffers; i++) call[n++] = vals[i].u_obj;
    size_t n_kw = 0;
    for (size_t i = n_buffers; i < n_allowed; i++) {
        bool is_end = (i - n_buffers) % 2 == 1;
        if (is_end && vals[i].u_int == END_DEFAULT) continue;
        call[n++] = KS_OBJ_NEW_QSTR(allowed[i].qst);
        call[n++] = ks_obj_new_int(vals[i].u_int);
        n_kw++;
    }
    ks_call_method_n_kw(1 + n_buffers, n_kw, call);
    return ks_const_none;
}

static const ks_arg_t one_buffer_args[] = {
    {KS_QSTR_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
};

static ks_obj_t i2cdevice_readinto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    return forward(n_args, args, kw_args, KS_QSTR_readfrom_into, 1, one_buffer_args, 3);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

static ks_obj_t i2cdevice_write(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    return forward(n_args, args, kw_args, KS_QSTR_writeto, 1, one_buffer_args, 3);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

static ks_obj_t i2cdevice_write_then_readinto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_out_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
        {KS_QSTR_in_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
    };
    return forward(n_args, args, kw_args, KS_QSTR_writeto_then_readfrom, 2, allowed, 6);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

static const ks_rom_map_elem_t i2cdevice_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&i2cdevice_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&i2cdevice_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&i2cdevice_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&i2cdevice_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_then_readinto), KS_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
static KS_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wrenfield_bus_device_i2cdevice_type, KS_QSTR_I2CDevice, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(i2cdevice_make_new), ks_slot::locals_dict(&i2cdevice_locals_dict));

// ---- SPIDevice --------------------------------------------------------------------------------

static ks_obj_t spidevice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_spi, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_chip_select, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_cs_active_value, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_baudrate, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 100000}},
        {KS_QSTR_polarity, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_phase, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_extra_clocks, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t cs = ks_arg_validate_type_or_none(vals[1].u_obj, &digitalio_digitalinout_type, KS_QSTR_chip_select);
    if (cs != ks_const_none && common_hal_digitalio_digitalinout_deinited(KS_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(cs))) {
        raise_deinited_error();
    }
    auto *self = ks_obj_malloc<wrenfield_bus_device_spidevice_obj_t>(&wrenfield_bus_device_spidevice_type);
    common_hal_wrenfield_bus_device_spidevice_construct(
        self, vals[0].u_obj, cs, vals[2].u_bool, uint32_t(ks_arg_validate_int_min(vals[3].u_int, 1, KS_QSTR_baudrate)),
        uint8_t(ks_arg_validate_int_range(vals[4].u_int, 0, 1, KS_QSTR_polarity)),
        uint8_t(ks_arg_validate_int_range(vals[5].u_int, 0, 1, KS_QSTR_phase)),
        uint8_t(ks_arg_validate_int_range(vals[6].u_int, 0, 255, KS_QSTR_extra_clocks)));
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t spidevice_enter(ks_obj_t self) {
    return common_hal_wrenfield_bus_device_spidevice_enter(KS_OBJ_TO_PTR<wrenfield_bus_device_spidevice_obj_t>(self));
}
static KS_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

static ks_obj_t spidevice_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_wrenfield_bus_device_spidevice_exit(KS_OBJ_TO_PTR<wrenfield_bus_device_spidevice_obj_t>(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

static const ks_rom_map_elem_t spidevice_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&spidevice_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&spidevice_exit_obj)},
};
static KS_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wrenfield_bus_device_spidevice_type, KS_QSTR_SPIDevice, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(spidevice_make_new), ks_slot::locals_dict(&spidevice_locals_dict));

// ---- the modules -------------------------------------------------------------------------------

static const ks_rom_map_elem_t i2c_device_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_wrenfield_bus_device_dot_i2c_device)},
    {KS_ROM_QSTR(KS_QSTR_I2CDevice), KS_ROM_PTR(&wrenfield_bus_device_i2cdevice_type)},
};
static KS_DEFINE_CONST_DICT(i2c_device_globals, i2c_device_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_wrenfield_bus_device_i2c_device, i2c_device_globals);

static const ks_rom_map_elem_t spi_device_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_wrenfield_bus_device_dot_spi_device)},
    {KS_ROM_QSTR(KS_QSTR_SPIDevice), KS_ROM_PTR(&wrenfield_bus_device_spidevice_type)},
};
static KS_DEFINE_CONST_DICT(spi_device_globals, spi_device_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_wrenfield_bus_device_spi_device, spi_device_globals);

static const ks_rom_map_elem_t bus_device_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_wrenfield_bus_device)},
    {KS_ROM_QSTR(KS_QSTR_i2c_device), KS_ROM_PTR(&ks_module_wrenfield_bus_device_i2c_device)},
    {KS_ROM_QSTR(KS_QSTR_spi_device), KS_ROM_PTR(&ks_module_wrenfield_bus_device_spi_device)},
};
static KS_DEFINE_CONST_DICT(bus_device_globals, bus_device_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_wrenfield_bus_device, bus_device_globals);
