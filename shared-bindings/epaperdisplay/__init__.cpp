// The epaperdisplay module: EPaperDisplay in the display slot, its refresh and its timing.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objfloat.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/console_root.h"

// Turns Python arguments into a checked construct record, builds an e-paper display in a display
// slot, and exposes its refresh, timing, rotation and root group to Python. The constructor checks
// its arguments before it takes a slot, so a bad one raises with nothing to give back; if the
// common constructor then fails, the display is released and the same exception goes on. The
// constructor and update_refresh_mode share the helpers for byte sequences and seconds, so both
// apply the same rules. The methods and properties cast the Python object to the display struct,
// then read its core directly or call the common layer.
static const uint8_t *sequence_arg(ks_obj_t obj, uint32_t *len, bool two_byte, qstr name) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(obj, &info, KS_BUFFER_READ);
    // The length test comes first, so the validator is never given more than 65535 bytes and the
    // cast to uint32_t loses nothing. The two_byte flag has to match the format of the sequence,
    // since it tells the validator how wide the length fields are.
    if (info.len > 0xFFFF || !epaperdisplay_sequence_valid(static_cast<const uint8_t *>(info.buf), uint32_t(info.len),
                                                            two_byte)) {
        ks_arg_error_invalid(name);
    }
    *len = uint32_t(info.len);
    // The result points into the caller's buffer and nothing is copied, so it is good only while
    // that object keeps its storage.
    return static_cast<const uint8_t *>(info.buf);
}

// Seconds (an integer or a float) as milliseconds, 0 to `max_ms`.
static uint32_t seconds_arg(ks_obj_t obj, uint32_t max_ms, qstr name) {
    // Going through a float lets integers and fractions share one path. The cast at the end drops
    // any part of a millisecond: 1.2345 seconds gives 1234.5 and then 1234.
    ks_float_t ms = ks_obj_get_float(obj) * 1000;
    // The range test is written in the positive and then negated so that NaN, which fails every
    // ordered comparison, is refused as well.
    if (!(ms >= 0 && ms <= ks_float_t(max_ms))) ks_arg_error_invalid(name);
    return uint32_t(ms);
}

// A command byte, or 0x100 for none.
static uint16_t command_int(ks_int_t command, qstr name) {
    // The upper bound is inclusive, so NO_COMMAND itself passes and an argument left at its
    // default goes through unchanged. The result is 16 bits wide because the none value lies
    // outside the range of a byte.
    return uint16_t(ks_arg_validate_int_range(command, 0, NO_COMMAND, name));
}

// A command byte, or None for none.
static uint16_t command_arg(ks_obj_t obj, qstr name) {
    // None is tested before the conversion because it has no integer value. The integer 256 is
    // accepted too and means the same.
    return obj == ks_const_none ? NO_COMMAND : command_int(ks_obj_get_int(obj), name);
}

// Fills in the function pointers through which the display drives its bus, so that later calls
// need not know which kind of bus it is. Anything that is not exactly a FourWire is treated as an
// I2C bus, so the caller must have checked the type, as epaperdisplay_make_new does. The object
// itself is not stored here.
static void attach_bus(displayio_display_bus_t *bus, ks_obj_t obj) {
    if (ks_obj_is_exact_type(obj, &fourwire_fourwire_type)) {
        bus->bus_reset = common_hal_fourwire_fourwire_reset;
        bus->bus_free = common_hal_fourwire_fourwire_bus_free;
        bus->begin_transaction = common_hal_fourwire_fourwire_begin_transaction;
        bus->send = common_hal_fourwire_fourwire_send;
        bus->end_transaction = common_hal_fourwire_fourwire_end_transaction;
        bus->collect_ptrs = fourwire_fourwire_collect_ptrs;
    } else {
        bus->bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
        bus->bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
        bus->begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
        bus->send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
        bus->end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
        bus->collect_ptrs = i2cdisplaybus_i2cdisplaybus_collect_ptrs;
    }
    // Neither kind of bus supplies a flush function, and clearing the pointer keeps it from
    // depending on what the slot held before.
    bus->flush = nullptr;
}

// Works in three stages: parse and check the arguments into one record, claim a display slot, then
// attach the bus and construct under an exception handler. What it returns is the address of the
// display inside the slot, not a separate heap object.
static ks_obj_t epaperdisplay_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // These names index the parsed values, so they must stay in the order of the rows in the table
    // below. ARG_busy_pin is 22, for example, and row 22 is busy_pin; a row added in only one of
    // the two places would shift every later argument.
    enum {
        ARG_bus, ARG_start, ARG_stop, ARG_width, ARG_height, ARG_ram_width, ARG_ram_height, ARG_colstart,
        ARG_rowstart, ARG_rotation, ARG_col_window, ARG_row_window, ARG_cur_col, ARG_cur_row, ARG_black_cmd,
        ARG_black_inv, ARG_color_cmd, ARG_color_inv, ARG_highlight, ARG_highlight2, ARG_refresh_cmd,
        ARG_refresh_time, ARG_busy_pin, ARG_busy_state, ARG_seconds_per_frame, ARG_toggle_cs, ARG_grayscale,
        ARG_acep, ARG_spectra6, ARG_two_byte, ARG_start_up_time, ARG_little_endian,
    };
    // Only the first three arguments may be given by position. Those that may be None, a float or
    // a buffer are taken as plain objects and converted further down, which is why the times and
    // the refresh command are not declared as integers.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_display_bus, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_start_sequence, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_stop_sequence, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_ram_width, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_ram_height, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_colstart, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_rowstart, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_rotation, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_set_column_window_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {KS_QSTR_set_row_window_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {KS_QSTR_set_current_column_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {KS_QSTR_set_current_row_command, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {KS_QSTR_write_black_ram_command, KS_ARG_INT | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_black_bits_inverted, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_write_color_ram_command, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_color_bits_inverted, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_highlight_color, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_highlight_color2, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_refresh_display_command, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_refresh_time, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(40)}},
        {KS_QSTR_busy_pin, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_busy_state, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_seconds_per_frame, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(180)}},
        {KS_QSTR_always_toggle_chip_select, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_grayscale, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_advanced_color_epaper, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_spectra6, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_two_byte_sequence_length, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_start_up_time, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(0)}},
        {KS_QSTR_address_little_endian, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t v[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, v);
    // The record starts zeroed, so a field that is not assigned below reads as zero, false or
    // null.
    epaperdisplay_construct_args_t a = {};
    a.bus = v[ARG_bus].u_obj;
    // The comparison is with the exact type, so an instance of a subclass is refused. attach_bus
    // depends on this check, since it tells the two kinds apart with a single test.
    if (!ks_obj_is_exact_type(a.bus, &fourwire_fourwire_type) &&
        !ks_obj_is_exact_type(a.bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported display bus type"));
    }
    ks_int_t rotation = v[ARG_rotation].u_int;
    if (rotation % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    // The C++ remainder keeps the sign of the dividend, so 360 is added before the second
    // remainder. A rotation of -90 becomes 270, and 450 becomes 90; the result is 0, 90, 180 or
    // 270.
    a.rotation = uint16_t(((rotation % 360) + 360) % 360);
    a.busy_pin = validate_obj_is_free_pin_or_none(v[ARG_busy_pin].u_obj, KS_QSTR_busy_pin);
    // This is set before the sequences are read because it decides how each of them is checked.
    a.two_byte_sequence_length = v[ARG_two_byte].u_bool;
    a.start_sequence = sequence_arg(v[ARG_start].u_obj, &a.start_sequence_len, a.two_byte_sequence_length,
                                    KS_QSTR_start_sequence);
    a.stop_sequence = sequence_arg(v[ARG_stop].u_obj, &a.stop_sequence_len, a.two_byte_sequence_length,
                                   KS_QSTR_stop_sequence);
    // An integer refresh command is an entry of its own: the command, no data, no delay.
    uint8_t refresh_command[3] = {0, 0, 0};
    ks_obj_t refresh = v[ARG_refresh_cmd].u_obj;
    // The refresh command may be a single integer or a whole sequence; the integer is turned into
    // a sequence so that the construct call receives one form only.
    if (ks_obj_is_int(refresh)) {
        refresh_command[0] = uint8_t(ks_arg_validate_int_range(ks_obj_get_int(refresh), 0, 255,
                                                               KS_QSTR_refresh_display_command));
        // This points at a local array, so the pointer is good only until this function returns.
        a.refresh_sequence = refresh_command;
        // The length field after the command takes one or two bytes. Command 0x20 becomes 20 00,
        // or 20 00 00 with two-byte lengths.
        a.refresh_sequence_len = a.two_byte_sequence_length ? 3 : 2;
    } else {
        ks_buffer_info_t info;
        // The buffer is first asked for without raising, so that an object that is neither an
        // integer nor a buffer gets an error naming this argument. sequence_arg then fetches it
        // again and checks its contents.
        if (!ks_get_buffer(refresh, &info, KS_BUFFER_READ)) ks_arg_error_invalid(KS_QSTR_refresh_display_command);
        a.refresh_sequence = sequence_arg(refresh, &a.refresh_sequence_len, a.two_byte_sequence_length,
                                          KS_QSTR_refresh_display_command);
    }
    // Width and height stop at 32767, the largest signed 16-bit value, while the RAM sizes may use
    // the full unsigned range. Zero is refused for all four.
    a.width = uint16_t(ks_arg_validate_int_range(v[ARG_width].u_int, 1, 32767, KS_QSTR_width));
    a.height = uint16_t(ks_arg_validate_int_range(v[ARG_height].u_int, 1, 32767, KS_QSTR_height));
    a.ram_width = uint16_t(ks_arg_validate_int_range(v[ARG_ram_width].u_int, 1, 65535, KS_QSTR_ram_width));
    a.ram_height = uint16_t(ks_arg_validate_int_range(v[ARG_ram_height].u_int, 1, 65535, KS_QSTR_ram_height));
    // The offsets may be negative, and the limits are exactly those of int16_t, so the casts do
    // not change a value.
    a.colstart = int16_t(ks_arg_validate_int_range(v[ARG_colstart].u_int, -32768, 32767, KS_QSTR_colstart));
    a.rowstart = int16_t(ks_arg_validate_int_range(v[ARG_rowstart].u_int, -32768, 32767, KS_QSTR_rowstart));
    a.set_column_window_command = command_int(v[ARG_col_window].u_int, KS_QSTR_set_column_window_command);
    a.set_row_window_command = command_int(v[ARG_row_window].u_int, KS_QSTR_set_row_window_command);
    a.set_current_column_command = command_int(v[ARG_cur_col].u_int, KS_QSTR_set_current_column_command);
    a.set_current_row_command = command_int(v[ARG_cur_row].u_int, KS_QSTR_set_current_row_command);
    // The black RAM command is required, so the bound here is 255 and the none value is refused,
    // unlike for the window commands above.
    a.write_black_ram_command = uint16_t(ks_arg_validate_int_range(v[ARG_black_cmd].u_int, 0, 255,
                                                                   KS_QSTR_write_black_ram_command));
    // The color RAM command is optional: None, its default, is stored as NO_COMMAND.
    a.write_color_ram_command = command_arg(v[ARG_color_cmd].u_obj, KS_QSTR_write_color_ram_command);
    a.black_bits_inverted = v[ARG_black_inv].u_bool;
    a.color_bits_inverted = v[ARG_color_inv].u_bool;
    a.highlight_color = uint32_t(ks_arg_validate_int_range(v[ARG_highlight].u_int, 0, 0xFFFFFF, KS_QSTR_highlight_color));
    a.highlight_color2 = uint32_t(ks_arg_validate_int_range(v[ARG_highlight2].u_int, 0, 0xFFFFFF, KS_QSTR_highlight_color2));
    // The bound is in milliseconds, which allows about 65.5 seconds. The default of 40 is stored
    // as 40000.
    a.refresh_time_ms = seconds_arg(v[ARG_refresh_time].u_obj, 65535, KS_QSTR_refresh_time);
    a.busy_state = v[ARG_busy_state].u_bool;
    // The bound is 2147483647 milliseconds, nearly 25 days. The default of 180 seconds is stored
    // as 180000.
    a.milliseconds_per_frame = seconds_arg(v[ARG_seconds_per_frame].u_obj, 0xFFFFFFFFu / 2, KS_QSTR_seconds_per_frame);
    a.always_toggle_chip_select = v[ARG_toggle_cs].u_bool;
    a.grayscale = v[ARG_grayscale].u_bool;
    a.acep = v[ARG_acep].u_bool;
    a.spectra6 = v[ARG_spectra6].u_bool;
    a.start_up_time_ms = seconds_arg(v[ARG_start_up_time].u_obj, 65535, KS_QSTR_start_up_time);
    a.address_little_endian = v[ARG_little_endian].u_bool;
    // The slot is claimed only after the checks above, because they can raise and would leave a
    // claimed slot behind.
    primary_display_t *slot = allocate_display_or_raise();
    epaperdisplay_epaperdisplay_obj_t *self = &slot->epaper_display;
    // The bus functions go in before the construct call and its failure path, as both are handed
    // this object.
    attach_bus(&self->bus, a.bus);
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set up and returns again with another value when an
    // exception jumps back here, much like setjmp.
    if (nlr_push(&nlr) == 0) {
        common_hal_epaperdisplay_epaperdisplay_construct(self, &a);
        // The handler lives in this stack frame, so it must be taken off the chain before the
        // function returns.
        nlr_pop();
    } else {
        // The slot outlives this call, so a display that was only partly built is released before
        // the same exception is raised again for the caller.
        release_epaperdisplay(self);
        nlr_jump(nlr.ret_val);
    }
    // The type is set only once construction has succeeded; the failure path above never gets
    // here.
    self->base.type = &epaperdisplay_epaperdisplay_type;
    primary_display_number = 0;
    return KS_OBJ_FROM_PTR(self);
}

// A plain cast with no type check, so it must be given only objects of this display type.
static epaperdisplay_epaperdisplay_obj_t *display(ks_obj_t o) {
    return KS_OBJ_TO_PTR<epaperdisplay_epaperdisplay_obj_t>(o);
}

// Ignores both arguments and raises, so that a script calling show gets a message naming
// root_group instead of a plain missing attribute.
static ks_obj_t epaperdisplay_show(ks_obj_t, ks_obj_t) {
    ks_raise_AttributeError(KS_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
static KS_DEFINE_CONST_FUN_OBJ_2(epaperdisplay_show_obj, epaperdisplay_show);

// args[0] is the display, so parsing starts at the second argument. Both values are converted
// before the common call, and a bad one raises without changing the display.
static ks_obj_t epaperdisplay_update_refresh_mode(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // Leaving out seconds_per_frame passes 180 seconds; it does not keep the interval now in use.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_start_sequence, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_seconds_per_frame, KS_ARG_OBJ, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(180)}},
    };
    ks_arg_val_t v[2];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, v);
    epaperdisplay_epaperdisplay_obj_t *self = display(args[0]);
    uint32_t len;
    // The new sequence must use the length format chosen at construction, since the display holds
    // one setting for it.
    const uint8_t *seq = sequence_arg(v[0].u_obj, &len, self->two_byte_sequence_length, KS_QSTR_start_sequence);
    uint32_t ms = seconds_arg(v[1].u_obj, 0xFFFFFFFFu / 2, KS_QSTR_seconds_per_frame);
    common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(self, seq, len, ms);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(epaperdisplay_update_refresh_mode_obj, 1, epaperdisplay_update_refresh_mode);

static ks_obj_t epaperdisplay_refresh(ks_obj_t self) {
    // A refused refresh comes back as false and is turned into an exception, so a script cannot
    // overlook it. It can read time_to_refresh first to see how long to wait.
    if (!common_hal_epaperdisplay_epaperdisplay_refresh(display(self))) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Refresh too soon"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_refresh_obj, epaperdisplay_refresh);

// Width and height are read from the core at each access, not from saved constructor arguments, so
// they follow any change made there.
static ks_obj_t epaperdisplay_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.width); }
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_width_obj, epaperdisplay_get_width);
static KS_DEFINE_CONST_PROPERTY_GETTER(epaperdisplay_width_obj, &epaperdisplay_get_width_obj);
static ks_obj_t epaperdisplay_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.height); }
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_height_obj, epaperdisplay_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(epaperdisplay_height_obj, &epaperdisplay_get_height_obj);

static ks_obj_t epaperdisplay_get_rotation(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(display(self)->core.rotation);
}
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_rotation_obj, epaperdisplay_get_rotation);
static ks_obj_t epaperdisplay_set_rotation(ks_obj_t self, ks_obj_t v) {
    ks_int_t r = ks_obj_get_int(v);
    // Negative multiples pass this test, since -90 % 90 is 0, and are brought into range on the
    // next line, as in the constructor.
    if (r % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    displayio_display_core_set_rotation(&display(self)->core, int(((r % 360) + 360) % 360));
    // The console is resized from the core, so this has to come after the new rotation is in
    // place.
    displayio_display_core_resize_console(&display(self)->core);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(epaperdisplay_set_rotation_obj, epaperdisplay_set_rotation);
static KS_DEFINE_CONST_PROPERTY_GETSET(epaperdisplay_rotation_obj, &epaperdisplay_get_rotation_obj,
                                       &epaperdisplay_set_rotation_obj);

static ks_obj_t epaperdisplay_get_bus(ks_obj_t self) { return display(self)->bus.bus; }
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_bus_obj, epaperdisplay_get_bus);
static KS_DEFINE_CONST_PROPERTY_GETTER(epaperdisplay_bus_obj, &epaperdisplay_get_bus_obj);

static ks_obj_t epaperdisplay_get_busy(ks_obj_t self) {
    return ks_obj_new_bool(common_hal_epaperdisplay_epaperdisplay_get_busy(display(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_busy_obj, epaperdisplay_get_busy);
static KS_DEFINE_CONST_PROPERTY_GETTER(epaperdisplay_busy_obj, &epaperdisplay_get_busy_obj);

static ks_obj_t epaperdisplay_get_time_to_refresh(ks_obj_t self) {
    uint32_t ms = common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(display(self));
    // Zero stays exactly 0.0, so a script can test for it. Any other wait gets 100 milliseconds
    // added, so that sleeping for the returned time ends a little after the refresh is due: 900
    // becomes 1.0 seconds, and 1 becomes 0.101.
    if (ms == 0) return ks_obj_new_float(ks_float_t(0));
    return ks_obj_new_float(ks_float_t(ms + 100) / 1000);
}
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_time_to_refresh_obj, epaperdisplay_get_time_to_refresh);
static KS_DEFINE_CONST_PROPERTY_GETTER(epaperdisplay_time_to_refresh_obj, &epaperdisplay_get_time_to_refresh_obj);

static ks_obj_t epaperdisplay_get_root_group(ks_obj_t self) {
    displayio_group_t *g = display(self)->core.current_group;
    // A display without a group reads as None, the same value the setter takes to clear it.
    return g ? KS_OBJ_FROM_PTR(g) : ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_root_group_obj, epaperdisplay_get_root_group);
static ks_obj_t epaperdisplay_set_root_group(ks_obj_t self, ks_obj_t group) {
    // None leaves this null, which asks the core to show no group. Any other value must pass the
    // type check before the cast.
    displayio_group_t *g = nullptr;
    if (group != ks_const_none) {
        g = KS_OBJ_TO_PTR<displayio_group_t>(ks_arg_validate_type(group, &displayio_group_type, KS_QSTR_root_group));
    }
    // The core answers false when it will not take the group, and that is reported as a
    // ValueError.
    if (!displayio_display_core_set_root_group(&display(self)->core, g)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Group already used"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(epaperdisplay_set_root_group_obj, epaperdisplay_set_root_group);
static KS_DEFINE_CONST_PROPERTY_GETSET(epaperdisplay_root_group_obj, &epaperdisplay_get_root_group_obj,
                                       &epaperdisplay_set_root_group_obj);

// Methods and properties share this table; the property entries wrap the getter and setter objects
// defined above.
static const ks_rom_map_elem_t epaperdisplay_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_show), KS_ROM_PTR(&epaperdisplay_show_obj)},
    {KS_ROM_QSTR(KS_QSTR_update_refresh_mode), KS_ROM_PTR(&epaperdisplay_update_refresh_mode_obj)},
    {KS_ROM_QSTR(KS_QSTR_refresh), KS_ROM_PTR(&epaperdisplay_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&epaperdisplay_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&epaperdisplay_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_rotation), KS_ROM_PTR(&epaperdisplay_rotation_obj)},
    {KS_ROM_QSTR(KS_QSTR_bus), KS_ROM_PTR(&epaperdisplay_bus_obj)},
    {KS_ROM_QSTR(KS_QSTR_busy), KS_ROM_PTR(&epaperdisplay_busy_obj)},
    {KS_ROM_QSTR(KS_QSTR_time_to_refresh), KS_ROM_PTR(&epaperdisplay_time_to_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_root_group), KS_ROM_PTR(&epaperdisplay_root_group_obj)},
};
static KS_DEFINE_CONST_DICT(epaperdisplay_locals_dict, epaperdisplay_locals_table);
// The special accessors flag makes attribute access run the property getters and setters instead
// of handing back the property objects.
KS_DEFINE_CONST_OBJ_TYPE(epaperdisplay_epaperdisplay_type, KS_QSTR_EPaperDisplay, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&epaperdisplay_locals_dict), ks_slot::make_new(epaperdisplay_make_new));

static const ks_rom_map_elem_t epaperdisplay_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_epaperdisplay)},
    {KS_ROM_QSTR(KS_QSTR_EPaperDisplay), KS_ROM_PTR(&epaperdisplay_epaperdisplay_type)},
};
static KS_DEFINE_CONST_DICT(epaperdisplay_module_globals, epaperdisplay_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_epaperdisplay, epaperdisplay_module_globals);
