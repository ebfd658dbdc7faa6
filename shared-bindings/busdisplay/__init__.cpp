// The busdisplay module: BusDisplay in the display slot, its refresh, rotation, brightness
// and root group.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objfloat.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"

// Lets scripts create a display on a four-wire or I2C bus and control it afterwards. The
// constructor runs its argument checks, claims a display slot, fills in the bus function pointers
// and then runs the native construction under an exception guard that frees the slot on failure.
// The methods and properties convert self back to the display object and either read a field or
// hand a value to a native function. For brightness and root group, a false result from the native
// function becomes a script exception here.
[[noreturn]] static void raise_invalid(qstr name) { ks_arg_error_invalid(name); }

static ks_obj_t busdisplay_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The names index v, so they must stay in the same order as the rows of allowed. The row count
    // is computed by KS_ARRAY_SIZE, so a new row needs only a matching name at the same position
    // here.
    enum {
        ARG_bus, ARG_init, ARG_width, ARG_height, ARG_colstart, ARG_rowstart, ARG_rotation, ARG_color_depth,
        ARG_grayscale, ARG_share_row, ARG_bytes_per_cell, ARG_reverse_pixels, ARG_reverse_bytes, ARG_col_cmd,
        ARG_row_cmd, ARG_ram_cmd, ARG_backlight, ARG_brightness_cmd, ARG_brightness, ARG_single_byte,
        ARG_data_as_commands, ARG_auto_refresh, ARG_fps, ARG_backlight_high, ARG_sh1107, ARG_pwm_frequency,
    };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_display_bus, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_init_sequence, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_colstart, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_rowstart, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_rotation, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_color_depth, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 16}},
        {KS_QSTR_grayscale, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_pixels_in_byte_share_row, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_bytes_per_cell, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_reverse_pixels_in_byte, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_reverse_bytes_in_word, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_set_column_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0x2A}},
        {KS_QSTR_set_row_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0x2B}},
        {KS_QSTR_write_ram_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0x2C}},
        {KS_QSTR_backlight_pin, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_brightness_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {KS_QSTR_brightness, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(1)}},
        {KS_QSTR_single_byte_bounds, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_data_as_commands, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_auto_refresh, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_native_frames_per_second, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 60}},
        {KS_QSTR_backlight_on_high, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_SH1107_addressing, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_backlight_pwm_frequency, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 50000}},
    };
    ks_arg_val_t v[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, v);
    ks_obj_t bus = v[ARG_bus].u_obj;
    // Only these two exact types are accepted. The choice of function pointers further down
    // depends on this, since whatever is not four-wire is taken to be the I2C bus there.
    if (!ks_obj_is_exact_type(bus, &fourwire_fourwire_type) && !ks_obj_is_exact_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported display bus type"));
    }
    ks_buffer_info_t init;
    ks_get_buffer_raise(v[ARG_init].u_obj, &init, KS_BUFFER_READ);
    // The whole sequence is checked before a slot is claimed, so a malformed one raises with
    // nothing to undo.
    if (!busdisplay_init_sequence_valid(static_cast<const uint8_t *>(init.buf), uint32_t(init.len))) {
        raise_invalid(KS_QSTR_init_sequence);
    }
    const mcu_pin_obj_t *backlight = validate_obj_is_free_pin_or_none(v[ARG_backlight].u_obj, KS_QSTR_backlight_pin);
    ks_float_t brightness = ks_obj_get_float(v[ARG_brightness].u_obj);
    ks_int_t depth = v[ARG_color_depth].u_int;
    // Below 8 bits only 1, 2 and 4 pass, the depths that divide a byte evenly; from 8 to 32 any
    // number passes. So 3 is refused and 12 is accepted.
    if (depth < 1 || depth > 32 || (depth < 8 && depth != 1 && depth != 2 && depth != 4)) raise_invalid(KS_QSTR_color_depth);
    // The range matches the uint8_t that the value is cast to for the construct call, so 256
    // cannot turn into 0.
    if (v[ARG_bytes_per_cell].u_int < 1 || v[ARG_bytes_per_cell].u_int > 255) raise_invalid(KS_QSTR_bytes_per_cell);
    if (v[ARG_fps].u_int <= 0 || v[ARG_fps].u_int > 1000) raise_invalid(KS_QSTR_native_frames_per_second);
    if (v[ARG_sh1107].u_bool && depth != 1) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be 1 when %q is True"), unsigned(KS_QSTR_color_depth),
                                 unsigned(KS_QSTR_SH1107_addressing));
    }
    ks_int_t rotation = v[ARG_rotation].u_int;
    // Negative multiples pass, because -90 % 90 is 0. The reduction to 0-359 happens in the
    // construct call, where -90 becomes (-90 + 360) % 360 = 270.
    if (rotation % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    ks_int_t width = ks_arg_validate_int_range(v[ARG_width].u_int, 1, 32767, KS_QSTR_width);
    ks_int_t height = ks_arg_validate_int_range(v[ARG_height].u_int, 1, 32767, KS_QSTR_height);
    // Claimed after the argument checks, so that a rejected argument cannot use up a slot.
    primary_display_t *slot = allocate_display_or_raise();
    busdisplay_busdisplay_obj_t *self = &slot->display;
    // A set type marks the slot as taken; the failure path below clears it again.
    self->base.type = &busdisplay_busdisplay_type;
    self->bus.bus = bus;
    // The pointers let a display drive either bus without asking which one it has. Both branches
    // fill the same six, so a pointer added to one needs its counterpart in the other.
    if (ks_obj_is_exact_type(bus, &fourwire_fourwire_type)) {
        self->bus.bus_reset = common_hal_fourwire_fourwire_reset;
        self->bus.bus_free = common_hal_fourwire_fourwire_bus_free;
        self->bus.begin_transaction = common_hal_fourwire_fourwire_begin_transaction;
        self->bus.send = common_hal_fourwire_fourwire_send;
        self->bus.end_transaction = common_hal_fourwire_fourwire_end_transaction;
        self->bus.collect_ptrs = fourwire_fourwire_collect_ptrs;
    } else {
        self->bus.bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
        self->bus.bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
        self->bus.begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
        self->bus.send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
        self->bus.end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
        self->bus.collect_ptrs = i2cdisplaybus_i2cdisplaybus_collect_ptrs;
    }
    // Neither bus supplies a flush function, so code that uses this pointer has to expect null.
    self->bus.flush = nullptr;
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass, and control comes back here with a nonzero result if
    // something inside raises. On success nlr_pop must remove the guard before this function
    // returns, because nlr lives on its stack.
    if (nlr_push(&nlr) == 0) {
        common_hal_busdisplay_busdisplay_construct(
            self, bus, uint16_t(width), uint16_t(height), int16_t(v[ARG_colstart].u_int), int16_t(v[ARG_rowstart].u_int),
            uint16_t(((rotation % 360) + 360) % 360), uint16_t(depth), v[ARG_grayscale].u_bool, v[ARG_share_row].u_bool,
            uint8_t(v[ARG_bytes_per_cell].u_int), v[ARG_reverse_pixels].u_bool, v[ARG_reverse_bytes].u_bool,
            uint8_t(v[ARG_col_cmd].u_int), uint8_t(v[ARG_row_cmd].u_int), uint8_t(v[ARG_ram_cmd].u_int),
            static_cast<const uint8_t *>(init.buf), uint32_t(init.len), backlight, uint16_t(v[ARG_brightness_cmd].u_int),
            float(brightness), v[ARG_single_byte].u_bool, v[ARG_data_as_commands].u_bool, v[ARG_auto_refresh].u_bool,
            uint16_t(v[ARG_fps].u_int), v[ARG_backlight_high].u_bool, v[ARG_sh1107].u_bool);
        nlr_pop();
    } else {
        // An interrupted initialisation leaves the slot free again.
        self->base.type = nullptr;
        // The same exception is raised again, so the script still sees the original cause.
        nlr_jump(nlr.ret_val);
    }
    // Reached only after a successful construction, since the failure branch jumps away.
    primary_display_number = 0;
    return KS_OBJ_FROM_PTR(self);
}

// The conversion does not check the type, so o must be a BusDisplay object, as it is when a method
// is called on an instance.
static busdisplay_busdisplay_obj_t *display(ks_obj_t o) { return KS_OBJ_TO_PTR<busdisplay_busdisplay_obj_t>(o); }

// Ignores both arguments and always raises, so a script that still calls show is told to use
// root_group instead of getting a plain missing attribute error.
static ks_obj_t busdisplay_show(ks_obj_t, ks_obj_t) {
    ks_raise_AttributeError(KS_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
static KS_DEFINE_CONST_FUN_OBJ_2(busdisplay_show_obj, busdisplay_show);

// A frame rate as milliseconds a frame; refused at 0 or below.
static uint32_t ms_per_frame(ks_obj_t fps, qstr name) {
    ks_float_t f = ks_obj_get_float(fps);
    // Written as !(f > 0) so that NaN is refused along with 0 and negative rates.
    if (!(f > 0)) ks_arg_error_invalid(name);
    ks_float_t ms = ks_float_t(1000) / f;
    // Fractions are cut off, so 60 frames give 16 ms. Rates above 1000 give 1 rather than 0,
    // because refresh uses 0 for a limit that was not given.
    return ms < 1 ? 1 : uint32_t(ms);
}

static ks_obj_t busdisplay_refresh(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_target_frames_per_second, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_minimum_frames_per_second, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(0)}},
    };
    ks_arg_val_t v[2];
    // args[0] is self, which has no row in the table, so parsing starts one argument later.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, v);
    // None becomes 0, while an explicit 0 raises in ms_per_frame. A target of 30 gives 33 ms.
    uint32_t target_ms = v[0].u_obj == ks_const_none ? 0 : ms_per_frame(v[0].u_obj, KS_QSTR_target_frames_per_second);
    ks_float_t minimum = ks_obj_get_float(v[1].u_obj);
    // Unlike the target, the minimum may be 0, which is its default and means no limit; a negative
    // number is treated the same way. A minimum of 2 frames becomes a maximum of 500 ms.
    uint32_t max_ms = minimum > 0 ? ms_per_frame(v[1].u_obj, KS_QSTR_minimum_frames_per_second) : 0;
    return ks_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(display(args[0]), target_ms, max_ms));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

static ks_obj_t busdisplay_fill_row(ks_obj_t self_in, ks_obj_t y_in, ks_obj_t buffer) {
    busdisplay_busdisplay_obj_t *self = display(self_in);
    // The size computed below counts two bytes a pixel, so any other depth has to be refused
    // first.
    if (self->core.colorspace.depth != 16) ks_raise_ValueError(KS_ERROR_TEXT("Display must have a 16 bit colorspace."));
    ks_int_t y = ks_arg_validate_int_range(ks_obj_get_int(y_in), 0, ks_int_t(self->core.height) - 1, KS_QSTR_y);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buffer, &info, KS_BUFFER_WRITE);
    // Two 16-bit pixels share a 32-bit word, and an odd last pixel takes a whole word: a width of
    // 240 needs 480 bytes and 241 needs 484. The native call is given the length in words, hence
    // need / 4.
    uint32_t need = 4u * ((self->core.width + 1u) / 2u);
    if (info.len < need) ks_raise_ValueError(KS_ERROR_TEXT("Buffer too small"));
    common_hal_busdisplay_busdisplay_fill_row(self, uint16_t(y), static_cast<uint32_t *>(info.buf), need / 4);
    // This is the object the caller passed in, not a copy.
    return buffer;
}
static KS_DEFINE_CONST_FUN_OBJ_3(busdisplay_fill_row_obj, busdisplay_fill_row);

static ks_obj_t busdisplay_get_auto_refresh(ks_obj_t self) { return ks_obj_new_bool(display(self)->auto_refresh); }
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_auto_refresh_obj, busdisplay_get_auto_refresh);
static ks_obj_t busdisplay_set_auto_refresh(ks_obj_t self, ks_obj_t v) {
    // Any object is accepted and judged by its truth value, as in an if statement.
    common_hal_busdisplay_busdisplay_set_auto_refresh(display(self), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_auto_refresh_obj, busdisplay_set_auto_refresh);
static KS_DEFINE_CONST_PROPERTY_GETSET(busdisplay_auto_refresh_obj, &busdisplay_get_auto_refresh_obj,
                                       &busdisplay_set_auto_refresh_obj);

static ks_obj_t busdisplay_get_brightness(ks_obj_t self) {
    float b = display(self)->current_brightness;
    // A negative current_brightness stands for a display whose brightness cannot be set, so it is
    // reported as an error and not returned as a number.
    if (b < 0) ks_raise_RuntimeError(KS_ERROR_TEXT("Brightness not adjustable"));
    return ks_obj_new_float(ks_float_t(b));
}
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_brightness_obj, busdisplay_get_brightness);
static ks_obj_t busdisplay_set_brightness(ks_obj_t self, ks_obj_t v) {
    ks_float_t b = ks_obj_get_float(v);
    // The negated form refuses NaN as well, which would slip through a test for b < 0 or b > 1.
    // Both ends of the range are allowed.
    if (!(b >= 0 && b <= 1)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_brightness), 0, 1);
    }
    if (!common_hal_busdisplay_busdisplay_set_brightness(display(self), float(b))) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Brightness not adjustable"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_brightness_obj, busdisplay_set_brightness);
static KS_DEFINE_CONST_PROPERTY_GETSET(busdisplay_brightness_obj, &busdisplay_get_brightness_obj,
                                       &busdisplay_set_brightness_obj);

static ks_obj_t busdisplay_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.width); }
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_width_obj, busdisplay_get_width);
// With a getter alone the property is read-only for scripts; height and bus are made the same way.
static KS_DEFINE_CONST_PROPERTY_GETTER(busdisplay_width_obj, &busdisplay_get_width_obj);
static ks_obj_t busdisplay_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.height); }
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_height_obj, busdisplay_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(busdisplay_height_obj, &busdisplay_get_height_obj);

static ks_obj_t busdisplay_get_rotation(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.rotation); }
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_rotation_obj, busdisplay_get_rotation);
static ks_obj_t busdisplay_set_rotation(ks_obj_t self, ks_obj_t v) {
    ks_int_t r = ks_obj_get_int(v);
    // The constructor's check applies here too; any whole turn is normalised to 0-359.
    if (r % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    // The remainder keeps the sign of its left side in C++, so 360 is added before the second one:
    // -450 gives -90 and then 270, while 450 gives 90 at once.
    common_hal_busdisplay_busdisplay_set_rotation(display(self), int(((r % 360) + 360) % 360));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_rotation_obj, busdisplay_set_rotation);
static KS_DEFINE_CONST_PROPERTY_GETSET(busdisplay_rotation_obj, &busdisplay_get_rotation_obj, &busdisplay_set_rotation_obj);

static ks_obj_t busdisplay_get_bus(ks_obj_t self) { return display(self)->bus.bus; }
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_bus_obj, busdisplay_get_bus);
static KS_DEFINE_CONST_PROPERTY_GETTER(busdisplay_bus_obj, &busdisplay_get_bus_obj);

static ks_obj_t busdisplay_get_root_group(ks_obj_t self) {
    displayio_group_t *g = display(self)->core.current_group;
    // A null pointer is not a script object, so a display without a root group reports None.
    return g ? KS_OBJ_FROM_PTR(g) : ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_root_group_obj, busdisplay_get_root_group);
static ks_obj_t busdisplay_set_root_group(ks_obj_t self, ks_obj_t group) {
    // None stays a null pointer, the same value that the getter turns back into None. Any other
    // object must be a displayio group, and the check raises before the display is touched.
    displayio_group_t *g = nullptr;
    if (group != ks_const_none) {
        g = KS_OBJ_TO_PTR<displayio_group_t>(ks_arg_validate_type(group, &displayio_group_type, KS_QSTR_root_group));
    }
    // Whether the group can be taken is decided by the native function; false means that it is
    // already in use.
    if (!common_hal_busdisplay_busdisplay_set_root_group(display(self), g)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Group already used"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_root_group_obj, busdisplay_set_root_group);
static KS_DEFINE_CONST_PROPERTY_GETSET(busdisplay_root_group_obj, &busdisplay_get_root_group_obj,
                                       &busdisplay_set_root_group_obj);

static const ks_rom_map_elem_t busdisplay_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_show), KS_ROM_PTR(&busdisplay_show_obj)},
    {KS_ROM_QSTR(KS_QSTR_refresh), KS_ROM_PTR(&busdisplay_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill_row), KS_ROM_PTR(&busdisplay_fill_row_obj)},
    {KS_ROM_QSTR(KS_QSTR_auto_refresh), KS_ROM_PTR(&busdisplay_auto_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_brightness), KS_ROM_PTR(&busdisplay_brightness_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&busdisplay_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&busdisplay_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_rotation), KS_ROM_PTR(&busdisplay_rotation_obj)},
    {KS_ROM_QSTR(KS_QSTR_bus), KS_ROM_PTR(&busdisplay_bus_obj)},
    {KS_ROM_QSTR(KS_QSTR_root_group), KS_ROM_PTR(&busdisplay_root_group_obj)},
};
static KS_DEFINE_CONST_DICT(busdisplay_locals_dict, busdisplay_locals_table);
// The table mixes methods with property objects. The special accessors flag goes with the latter,
// so that reading or assigning an attribute runs its getter or setter.
KS_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, KS_QSTR_BusDisplay, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(busdisplay_make_new), ks_slot::locals_dict(&busdisplay_locals_dict));

static const ks_rom_map_elem_t busdisplay_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_busdisplay)},
    {KS_ROM_QSTR(KS_QSTR_BusDisplay), KS_ROM_PTR(&busdisplay_busdisplay_type)},
};
static KS_DEFINE_CONST_DICT(busdisplay_module_globals, busdisplay_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_busdisplay, busdisplay_module_globals);
