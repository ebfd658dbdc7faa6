// The terminalio module: Terminal(scroll_area, font, *, status_bar=None) and FONT.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/terminalio/Terminal.h"

// Makes a text terminal that scripts can only write to, drawn on tile grids. Construction checks
// every argument before allocating the object and passing it to the core. Text then arrives
// through the generic stream write method, which calls the protocol table's write function and
// from there the core. The cursor properties read fields of that same object, so they show where
// the last write left it.
static ks_obj_t terminal_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_scroll_area, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_font, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_status_bar, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, v);
    // The type check raises for anything that is not a TileGrid, so the cast is reached only with
    // a matching object.
    auto *scroll = KS_OBJ_TO_PTR<displayio_tilegrid_t>(
        ks_arg_validate_type(v[0].u_obj, &displayio_tilegrid_type, KS_QSTR_scroll_area));
    // Null tells the core that there is no status bar; None from the script, or leaving the
    // argument out, both lead here.
    displayio_tilegrid_t *status = nullptr;
    if (v[2].u_obj != ks_const_none) {
        status = KS_OBJ_TO_PTR<displayio_tilegrid_t>(
            ks_arg_validate_type(v[2].u_obj, &displayio_tilegrid_type, KS_QSTR_status_bar));
    }
    // An exact match is demanded, so an instance of a subclass is refused with TypeError too.
    if (!ks_obj_is_exact_type(v[1].u_obj, &fontio_builtinfont_type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), unsigned(KS_QSTR_font));
    }
    // The scroll area needs at least two tiles in total: 1 by 1 gives 1 and raises, 2 by 1 or 1 by
    // 2 passes. Widening the first factor makes the product a ks_int_t.
    ks_arg_validate_int_min(ks_int_t(scroll->width_in_tiles) * scroll->height_in_tiles, 2, KS_QSTR_scroll_area_area);
    terminalio_terminal_obj_t *self = ks_obj_malloc<terminalio_terminal_obj_t>(type);
    common_hal_terminalio_terminal_construct(self, scroll, v[1].u_obj, status);
    return KS_OBJ_FROM_PTR(self);
}

static terminalio_terminal_obj_t *terminal(ks_obj_t o) { return KS_OBJ_TO_PTR<terminalio_terminal_obj_t>(o); }

// The error pointer is left unnamed because this function reports no error of its own; it returns
// the core's count as it is.
static uintptr_t terminal_write(ks_obj_t self, const void *buf, uintptr_t size, int *) {
    return common_hal_terminalio_terminal_write(terminal(self), static_cast<const uint8_t *>(buf), size);
}

static uintptr_t terminal_ioctl(ks_obj_t self, uintptr_t request, uintptr_t arg, int *errcode) {
    if (request == KS_STREAM_POLL) {
        // Only writing can be ready. The result is masked with arg, so a caller that asks just
        // about reading gets 0 even when the terminal can take output.
        return common_hal_terminalio_terminal_ready_to_tx(terminal(self)) ? (arg & KS_STREAM_POLL_WR) : 0;
    }
    *errcode = 22;
    return KS_STREAM_ERROR;
}

// The read entry is null, which makes the stream write-only; the functions are matched to the
// struct's fields by position.
static const ks_stream_p_t terminal_stream_p = {
    0, nullptr, terminal_write, terminal_ioctl, false, false, false, false,
};

// Both cursor values are read straight from the object and have no setter, so a script cannot move
// the cursor by assignment.
static ks_obj_t terminal_get_cursor_x(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(terminal(self)->cursor_x); }
static KS_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_x_obj, terminal_get_cursor_x);
static KS_DEFINE_CONST_PROPERTY_GETTER(terminal_cursor_x_obj, &terminal_get_cursor_x_obj);
static ks_obj_t terminal_get_cursor_y(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(terminal(self)->cursor_y); }
static KS_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_y_obj, terminal_get_cursor_y);
static KS_DEFINE_CONST_PROPERTY_GETTER(terminal_cursor_y_obj, &terminal_get_cursor_y_obj);

// write is the runtime's shared stream method. It finds terminal_write through the type's protocol
// slot, so removing that slot would break this entry.
static const ks_rom_map_elem_t terminal_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_cursor_x), KS_ROM_PTR(&terminal_cursor_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_cursor_y), KS_ROM_PTR(&terminal_cursor_y_obj)},
};
static KS_DEFINE_CONST_DICT(terminal_locals_dict, terminal_locals_table);
// The accessor flag is needed for cursor_x and cursor_y, which are properties; write alone would
// work without it.
KS_DEFINE_CONST_OBJ_TYPE(terminalio_terminal_type, KS_QSTR_Terminal, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(terminal_make_new), ks_slot::protocol(&terminal_stream_p),
                         ks_slot::locals_dict(&terminal_locals_dict));

// Terminal is a type to be called, whereas FONT is one ready-made object that all users share.
static const ks_rom_map_elem_t terminalio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_terminalio)},
    {KS_ROM_QSTR(KS_QSTR_Terminal), KS_ROM_PTR(&terminalio_terminal_type)},
    {KS_ROM_QSTR(KS_QSTR_FONT), KS_ROM_PTR(&supervisor_terminal_font)},
};
static KS_DEFINE_CONST_DICT(terminalio_module_globals, terminalio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_terminalio, terminalio_module_globals);
