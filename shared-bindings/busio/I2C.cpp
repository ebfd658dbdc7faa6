// busio.I2C: the bindings. Construction from pins is refused (buses come from the device tree);
// the board's I2C() gives the bus object.
#include "shared-bindings/busio/I2C.h"

#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

// Carries method calls on an I2C bus object from Python down to the common_hal_busio_i2c
// functions. A call is parsed, the bus is checked for being deinitialised and, for bus traffic,
// for the lock; buffers are then cut to slices and a failed transfer comes back as an OSError.
// Python code must therefore take try_lock before probing, scanning or transferring, and call
// unlock when done. The functions keep no state of their own: the bus record holds the lock and
// the device. The locals table at the end binds the Python names to the functions.
constexpr ks_int_t END_DEFAULT = 2147483647;

// Does not return: the last call raises. The arguments are parsed and both pins checked first, so
// a call with a missing or unusable pin gets that error and only a well-formed one reaches
// NotImplementedError.
static ks_obj_t i2c_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_scl, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_sda, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_frequency, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 100000}},
        {KS_QSTR_timeout, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 255}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    validate_obj_is_free_pin(vals[0].u_obj, KS_QSTR_scl);
    validate_obj_is_free_pin(vals[1].u_obj, KS_QSTR_sda);
    ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("Use device tree to define %q devices"), unsigned(KS_QSTR_I2C));
}

// Gate for calls that need a live bus but not the lock. try_lock and unlock use it directly; the
// bus traffic methods come through locked.
static busio_i2c_obj_t *self_of(ks_obj_t o) {
    busio_i2c_obj_t *self = KS_OBJ_TO_PTR<busio_i2c_obj_t>(o);
    if (common_hal_busio_i2c_deinited(self)) raise_deinited_error();
    return self;
}

// The deinitialised test in self_of runs first, so a closed bus reports that and not a missing
// lock.
static busio_i2c_obj_t *locked(ks_obj_t o) {
    busio_i2c_obj_t *self = self_of(o);
    if (!common_hal_busio_i2c_has_lock(self)) ks_raise_RuntimeError(KS_ERROR_TEXT("Function requires lock"));
    return self;
}

// The bus functions return negative error numbers while OSError takes the positive one: a busy bus
// gives -16 and raises OSError(16). 0 passes through.
static void raise_if_failed(int rc) {
    if (rc != 0) ks_raise_OSError(-rc);
}

// Goes round self_of, so that a second deinit, or __del__ after an explicit deinit, does not raise
// the deinitialised error here.
static ks_obj_t i2c_deinit(ks_obj_t self) {
    common_hal_busio_i2c_deinit(KS_OBJ_TO_PTR<busio_i2c_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

static ks_obj_t i2c_probe(ks_obj_t self, ks_obj_t address) {
    return ks_obj_new_bool(common_hal_busio_i2c_probe(locked(self), uint8_t(ks_obj_get_int(address))));
}
static KS_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

// Takes the lock check once, before the loop. Addresses that answer are returned in rising order;
// with no answer the list is empty.
static ks_obj_t i2c_scan(ks_obj_t self_in) {
    busio_i2c_obj_t *self = locked(self_in);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    // Covers 112 addresses; 0x00 to 0x07 and 0x78 to 0x7F are reserved in 7-bit I2C addressing.
    // The counter stops at 0x78, well before uint8_t would wrap.
    for (uint8_t addr = 0x08; addr <= 0x77; addr++) {
        if (common_hal_busio_i2c_probe(self, addr)) ks_obj_list_append(list, KS_OBJ_NEW_SMALL_INT(addr));
    }
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// Reports a taken lock as False and does not raise, so the caller has to test the result and try
// again.
static ks_obj_t i2c_try_lock(ks_obj_t self) { return ks_obj_new_bool(common_hal_busio_i2c_try_lock(self_of(self))); }
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

static ks_obj_t i2c_unlock(ks_obj_t self) {
    common_hal_busio_i2c_unlock(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

// readfrom_into(address, buffer, *, start=0, end=END) and writeto(...): the same arguments.
static const ks_arg_t one_buffer_args[] = {
    {KS_QSTR_address, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
    {KS_QSTR_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
};

// Fills the chosen part of the caller's buffer in place, so nothing but None is returned.
static ks_obj_t i2c_readfrom_into(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_arg_val_t vals[4];
    // args[0] is the bus itself, so parsing starts one further on. vals follows the order of
    // one_buffer_args: address, buffer, start, end.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 4, one_buffer_args, vals);
    busio_i2c_obj_t *self = locked(args[0]);
    // Write access is asked for because the received bytes are stored in this buffer.
    buffer_slice_t b = buffer_slice(vals[1].u_obj, vals[2].u_int, vals[3].u_int, KS_BUFFER_WRITE);
    // Tested on the slice, not the whole buffer: an 8-byte buffer with start=4 and end=4 leaves 0
    // bytes and is refused.
    ks_arg_validate_length_min(b.len, 1, KS_QSTR_buffer);
    raise_if_failed(common_hal_busio_i2c_read(self, uint16_t(vals[0].u_int), b.data, b.len));
    return ks_const_none;
}
// The 1 is the least count of positional arguments, the bus, which keeps n_args - 1 from going
// below zero. The parser enforces the required ones after it.
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

// Mirrors readfrom_into with read access to the buffer and without the minimum length, so an empty
// slice is passed down as a write of 0 bytes.
static ks_obj_t i2c_writeto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_arg_val_t vals[4];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 4, one_buffer_args, vals);
    busio_i2c_obj_t *self = locked(args[0]);
    buffer_slice_t b = buffer_slice(vals[1].u_obj, vals[2].u_int, vals[3].u_int, KS_BUFFER_READ);
    raise_if_failed(common_hal_busio_i2c_write(self, uint16_t(vals[0].u_int), b.data, b.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

static ks_obj_t i2c_writeto_then_readfrom(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_address, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_out_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
        {KS_QSTR_in_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    busio_i2c_obj_t *self = locked(args[0]);
    // The indices follow the table above: the out slice uses 1, 3 and 4, the in slice 2, 5 and 6.
    // Reordering the table means changing them too.
    buffer_slice_t out = buffer_slice(vals[1].u_obj, vals[3].u_int, vals[4].u_int, KS_BUFFER_READ);
    buffer_slice_t in = buffer_slice(vals[2].u_obj, vals[5].u_int, vals[6].u_int, KS_BUFFER_WRITE);
    // Only the read half must have at least one byte; an empty out slice is let through.
    ks_arg_validate_length_min(in.len, 1, KS_QSTR_in_buffer);
    // Both halves go down in one call, so a failure in either yields a single error code.
    raise_if_failed(common_hal_busio_i2c_write_read(self, uint16_t(vals[0].u_int), out.data, out.len, in.data, in.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

static const ks_rom_map_elem_t i2c_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&i2c_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&i2c_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_probe), KS_ROM_PTR(&i2c_probe_obj)},
    {KS_ROM_QSTR(KS_QSTR_scan), KS_ROM_PTR(&i2c_scan_obj)},
    {KS_ROM_QSTR(KS_QSTR_try_lock), KS_ROM_PTR(&i2c_try_lock_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlock), KS_ROM_PTR(&i2c_unlock_obj)},
    {KS_ROM_QSTR(KS_QSTR_readfrom_into), KS_ROM_PTR(&i2c_readfrom_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeto), KS_ROM_PTR(&i2c_writeto_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeto_then_readfrom), KS_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
static KS_DEFINE_CONST_DICT(i2c_locals_dict, i2c_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, KS_QSTR_I2C, KS_TYPE_FLAG_NONE, ks_slot::make_new(i2c_make_new),
                         ks_slot::locals_dict(&i2c_locals_dict));
