// The sharpdisplay module: SharpMemoryFramebuffer in the display-bus slot.
#include "py/argcheck.h"
#include "py/modules.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"

// Exposes a display framebuffer to Python. The constructor checks its arguments, claims a
// display-bus slot and builds the object in place inside that slot, so it allocates no object of
// its own. From then on the program can end the display with deinit() or view the pixel memory
// through the buffer protocol, while the protocol table named in the type gives the rest of the
// firmware its way in.
static ks_obj_t sharp_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_spi_bus, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_chip_select, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_baudrate, KS_ARG_INT, {.u_int = 2000000}},
        {KS_QSTR_jdi_display, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t v[6];
    // Values land in v in the order of the table, so v[0] is spi_bus and v[5] is jdi_display. The
    // literal 6 here and in the array must change together with the table.
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 6, allowed, v);
    const mcu_pin_obj_t *cs = validate_obj_is_free_pin(v[1].u_obj, KS_QSTR_chip_select);
    busio_spi_obj_t *spi = KS_OBJ_TO_PTR<busio_spi_obj_t>(ks_arg_validate_type(v[0].u_obj, &busio_spi_type, KS_QSTR_spi_bus));
    ks_int_t width = ks_arg_validate_int_range(v[2].u_int, 1, 2048, KS_QSTR_width);
    // Line addresses are one byte on the wire.
    ks_int_t height = ks_arg_validate_int_range(v[3].u_int, 1, 255, KS_QSTR_height);
    uint32_t baudrate = uint32_t(ks_arg_validate_int_range(v[4].u_int, 1, 100000000, KS_QSTR_baudrate));
    // The slot is claimed only after the pin, bus, size and baud rate have passed, so a bad
    // argument raises without using up a slot.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    sharpdisplay_framebuffer_obj_t *self = &slot->sharpdisplay;
    common_hal_sharpdisplay_framebuffer_construct(self, spi, cs, baudrate, uint16_t(width), uint16_t(height),
                                                  v[5].u_bool);
    // The object lives in the slot and not in memory from a typed allocation, so its type has to
    // be set by hand before it is handed to Python.
    self->base.type = &sharpdisplay_framebuffer_type;
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t sharp_deinit(ks_obj_t self) {
    common_hal_sharpdisplay_framebuffer_deinit(KS_OBJ_TO_PTR<sharpdisplay_framebuffer_obj_t>(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sharp_deinit_obj, sharp_deinit);

// The frame buffer, read-only: the display writes it, the program may look.
static int sharp_get_buffer(ks_obj_t self, ks_buffer_info_t *info, unsigned flags) {
    sharpdisplay_framebuffer_obj_t *s = KS_OBJ_TO_PTR<sharpdisplay_framebuffer_obj_t>(self);
    // A nonzero result refuses the request, both for write access and while there is no pixel
    // memory to show.
    if ((flags & KS_BUFFER_WRITE) || s->bufinfo.buf == nullptr) return 1;
    *info = s->bufinfo;
    return 0;
}

static const ks_rom_map_elem_t sharp_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&sharp_deinit_obj)},
};
static KS_DEFINE_CONST_DICT(sharp_locals_dict, sharp_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(sharpdisplay_framebuffer_type, KS_QSTR_SharpMemoryFramebuffer, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(sharp_make_new), ks_slot::buffer(sharp_get_buffer),
                         ks_slot::protocol(&sharpdisplay_framebuffer_proto), ks_slot::locals_dict(&sharp_locals_dict));

static const ks_rom_map_elem_t sharpdisplay_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_sharpdisplay)},
    {KS_ROM_QSTR(KS_QSTR_SharpMemoryFramebuffer), KS_ROM_PTR(&sharpdisplay_framebuffer_type)},
};
static KS_DEFINE_CONST_DICT(sharpdisplay_module_globals, sharpdisplay_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_sharpdisplay, sharpdisplay_module_globals);
