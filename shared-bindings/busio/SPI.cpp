// busio.SPI: the bindings. As for I2C, Python code gets the bus from the board; constructing one
// from pins checks them and is refused.
#include "shared-bindings/busio/SPI.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

// Puts the Python methods of an SPI bus on top of the common_hal_busio_spi functions. A transfer
// parses its arguments, checks that the bus is live and locked, cuts the buffers to slices and
// hands them down; a false result ends in an exception. Python code takes try_lock before
// configure and the transfers, and gives the bus back with unlock. Reading the frequency needs a
// live bus but no lock. The constant here is the largest signed 32-bit value, used as the slice
// end when the caller gives none.
constexpr ks_int_t END_DEFAULT = 2147483647;

// Ends in a raise on every path. The checks before it let a faulty call fail with its own error
// first.
static ks_obj_t spi_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_clock, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_MOSI, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_MISO, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_half_duplex, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    validate_obj_is_free_pin(vals[0].u_obj, KS_QSTR_clock);
    // MOSI and MISO may be None, which gives a null pointer here; the clock pin may not.
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[1].u_obj, KS_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[2].u_obj, KS_QSTR_miso);
    // A bus needs at least one data line: with a clock alone the call stops here with ValueError
    // and does not reach NotImplementedError.
    if (!mosi && !miso) ks_raise_ValueError(KS_ERROR_TEXT("Must provide MISO or MOSI pin"));
    ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("Use device tree to define %q devices"), unsigned(KS_QSTR_SPI));
}

// Used directly by try_lock, unlock and the frequency getter, which have to work without the lock.
static busio_spi_obj_t *self_of(ks_obj_t o) {
    busio_spi_obj_t *self = KS_OBJ_TO_PTR<busio_spi_obj_t>(o);
    if (common_hal_busio_spi_deinited(self)) raise_deinited_error();
    return self;
}

// Gate for configure and the transfers. A deinitialised bus is reported before a missing lock.
static busio_spi_obj_t *locked(ks_obj_t o) {
    busio_spi_obj_t *self = self_of(o);
    if (!common_hal_busio_spi_has_lock(self)) ks_raise_RuntimeError(KS_ERROR_TEXT("Function requires lock"));
    return self;
}

// A transfer ended by Ctrl-C raises the KeyboardInterrupt, not the failure it caused.
static void raise_unless(bool ok) {
    if (!ok) {
        // Must come before the OSError: with true, a pending exception is raised from here and the
        // next line is not reached. Swapped, the interrupt would be hidden behind error 5, the I/O
        // error.
        ks_handle_pending(true);
        ks_raise_OSError(5);
    }
}

// Leaves out the self_of check, so deinit can be repeated and __del__ can follow it without a
// deinitialised error from here.
static ks_obj_t spi_deinit(ks_obj_t self) {
    common_hal_busio_spi_deinit(KS_OBJ_TO_PTR<busio_spi_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// Sets the four values together. One left out goes back to its default and does not keep its
// earlier setting: configure(baudrate=1000000) also selects polarity 0, phase 0 and 8 bits.
static ks_obj_t spi_configure(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_baudrate, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 100000}},
        {KS_QSTR_polarity, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_phase, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_bits, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 8}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    busio_spi_obj_t *self = locked(args[0]);
    // The ranges include both ends, so polarity and phase are 0 or 1 and bits is 8 or 9. Checking
    // before the casts matters: 256 cast to uint8_t would turn into 0 and look valid.
    uint8_t polarity = uint8_t(ks_arg_validate_int_range(vals[1].u_int, 0, 1, KS_QSTR_polarity));
    uint8_t phase = uint8_t(ks_arg_validate_int_range(vals[2].u_int, 0, 1, KS_QSTR_phase));
    uint8_t bits = uint8_t(ks_arg_validate_int_range(vals[3].u_int, 8, 9, KS_QSTR_bits));
    // The minimum of 1 rules out a zero clock and keeps the cast sound; -1 would become
    // 4294967295.
    uint32_t baudrate = uint32_t(ks_arg_validate_int_min(vals[0].u_int, 1, KS_QSTR_baudrate));
    raise_unless(common_hal_busio_spi_configure(self, baudrate, polarity, phase, bits));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

static ks_obj_t spi_try_lock(ks_obj_t self) { return ks_obj_new_bool(common_hal_busio_spi_try_lock(self_of(self))); }
static KS_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

// Asks for a live bus only, so a call without the lock does not raise "Function requires lock".
static ks_obj_t spi_unlock(ks_obj_t self) {
    common_hal_busio_spi_unlock(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

// Sends the chosen part of the buffer. There is no minimum length, so an empty slice goes down
// with length 0.
static ks_obj_t spi_write(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
    };
    ks_arg_val_t vals[3];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 3, allowed, vals);
    busio_spi_obj_t *self = locked(args[0]);
    buffer_slice_t b = buffer_slice(vals[0].u_obj, vals[1].u_int, vals[2].u_int, KS_BUFFER_READ);
    raise_unless(common_hal_busio_spi_write(self, b.data, b.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

// Receives into the caller's buffer, hence the write access below.
static ks_obj_t spi_readinto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
        {KS_QSTR_write_value, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    ks_arg_val_t vals[4];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, vals);
    busio_spi_obj_t *self = locked(args[0]);
    buffer_slice_t b = buffer_slice(vals[0].u_obj, vals[1].u_int, vals[2].u_int, KS_BUFFER_WRITE);
    // SPI shifts data out while it shifts data in, so a read needs a value to send: write_value, 0
    // unless given.
    raise_unless(common_hal_busio_spi_read(self, b.data, b.len, uint8_t(vals[3].u_int)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

// Sends one slice while filling the other; the two have their own start and end.
static ks_obj_t spi_write_readinto(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_out_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
        {KS_QSTR_in_start, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = END_DEFAULT}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    busio_spi_obj_t *self = locked(args[0]);
    buffer_slice_t out = buffer_slice(vals[0].u_obj, vals[2].u_int, vals[3].u_int, KS_BUFFER_READ);
    buffer_slice_t in = buffer_slice(vals[1].u_obj, vals[4].u_int, vals[5].u_int, KS_BUFFER_WRITE);
    // Only out.len is passed down, so it has to hold for both buffers; a shorter in slice would be
    // written past its end. With 4 bytes out and a 10-byte in buffer, in_start=2 alone leaves 8
    // bytes and raises, while in_start=2 and in_end=6 leaves 4 and passes.
    if (out.len != in.len) ks_raise_ValueError(KS_ERROR_TEXT("buffer slices must be of equal length"));
    raise_unless(common_hal_busio_spi_transfer(self, out.data, in.data, out.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

static ks_obj_t spi_get_frequency(ks_obj_t self) {
    return ks_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
// Getter only: Python code changes the frequency through configure, which needs the lock.
static KS_DEFINE_CONST_PROPERTY_GETTER(spi_frequency_obj, &spi_get_frequency_obj);

// frequency is bound to a property object, the other names to functions. __del__ shares the deinit
// function, and __enter__ gives back the bus itself for use in a with statement.
static const ks_rom_map_elem_t spi_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&spi_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&spi_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&default___exit___obj)},
    {KS_ROM_QSTR(KS_QSTR_configure), KS_ROM_PTR(&spi_configure_obj)},
    {KS_ROM_QSTR(KS_QSTR_try_lock), KS_ROM_PTR(&spi_try_lock_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlock), KS_ROM_PTR(&spi_unlock_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&spi_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&spi_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_readinto), KS_ROM_PTR(&spi_write_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_frequency), KS_ROM_PTR(&spi_frequency_obj)},
};
static KS_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

// The special accessors flag makes attribute lookup run the frequency getter and not hand out the
// property object. The I2C type has no property and does without the flag.
KS_DEFINE_CONST_OBJ_TYPE(busio_spi_type, KS_QSTR_SPI, KS_TYPE_FLAG_SPECIAL_ACCESSORS, ks_slot::make_new(spi_make_new),
                         ks_slot::locals_dict(&spi_locals_dict));
