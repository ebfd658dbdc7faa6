// The framebufferio module: FramebufferDisplay in the display slot over a frame-buffer provider.
#include <string.h>

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/modules.h"
#include "py/objfloat.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"

// Gives Python the FramebufferDisplay type. The constructor checks its arguments, takes a display
// slot and builds the display inside it around the caller's provider object. After that the
// methods turn Python values into plain ones, refuse bad ones with an exception, and then either
// read the display's core struct or hand the work to the common_hal and displayio core functions.
// Size, rotation and the shown group all live in that core. The type pointer is written only after
// construction has succeeded, so the order of the last steps in the constructor matters.
static ks_obj_t framebufferdisplay_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // Only the framebuffer may be given by position; rotation and auto_refresh must be named.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_framebuffer, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_rotation, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_auto_refresh, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, v);
    ks_int_t rotation = v[1].u_int;
    // The remainder keeps the sign of the dividend but is still 0 for negative multiples, so -90
    // passes here while 45 raises. It runs before a slot is asked for.
    if (rotation % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    // The result is dropped, so the call matters only for what it raises. Placed here, such an
    // exception comes before a slot is requested and before any display state is touched.
    framebufferio_protocol(v[0].u_obj);
    // The display's storage is part of the slot and is not allocated here, so this call may raise
    // when no slot can be had.
    primary_display_t *slot = allocate_display_or_raise();
    framebufferio_framebufferdisplay_obj_t *self = &slot->framebuffer_display;
    // Construction runs under an exception handler because the steps in the else branch must
    // happen before an error goes on to the caller.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // Brings the angle into 0 to 359 before the unsigned cast: -90 % 360 is -90, adding 360
        // gives 270, and the last remainder leaves 270. For 450 the steps give 90, 450 and 90.
        common_hal_framebufferio_framebufferdisplay_construct(self, v[0].u_obj, uint16_t(((rotation % 360) + 360) % 360),
                                                              v[2].u_bool);
        nlr_pop();
    } else {
        // The slot stays free; the provider is not ours to deinitialise.
        common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
        // Raises the caught exception again unchanged, so Python sees the original error. The type
        // and display number below are not written on this path.
        nlr_jump(nlr.ret_val);
    }
    // Comes after construct, so a constructor that raised never gets this far and the slot is not
    // marked as a FramebufferDisplay here.
    self->base.type = &framebufferio_framebufferdisplay_type;
    primary_display_number = 0;
    return KS_OBJ_FROM_PTR(self);
}

// Plain pointer conversion shared by the methods below; it reads nothing from the object.
static framebufferio_framebufferdisplay_obj_t *display(ks_obj_t o) {
    return KS_OBJ_TO_PTR<framebufferio_framebufferdisplay_obj_t>(o);
}

// The name stays in the table so that old calls get a message pointing to root_group instead of a
// bare missing attribute. It raises on every call, which is why nothing is returned.
static ks_obj_t framebufferdisplay_show(ks_obj_t, ks_obj_t) {
    ks_raise_AttributeError(KS_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
static KS_DEFINE_CONST_FUN_OBJ_2(framebufferdisplay_show_obj, framebufferdisplay_show);

// A frame rate as milliseconds a frame; refused at 0 or below.
static uint32_t ms_per_frame(ks_obj_t fps, qstr name) {
    ks_float_t f = ks_obj_get_float(fps);
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, whereas a test
    // for f <= 0 would let it through.
    if (!(f > 0)) ks_arg_error_invalid(name);
    ks_float_t ms = ks_float_t(1000) / f;
    // The fraction is cut off, so 60 frames a second becomes 16 ms. Rates above 1000 are held at 1
    // ms, because refresh uses 0 to say that no rate was given: 2000 gives 0.5, which becomes 1.
    return ms < 1 ? 1 : uint32_t(ms);
}

// Turns both frame rates into periods in milliseconds, with 0 for a rate that is not set, and
// returns the common_hal result as a bool.
static ks_obj_t framebufferdisplay_refresh(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_target_frames_per_second, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_minimum_frames_per_second, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_OBJ_NEW_SMALL_INT(0)}},
    };
    ks_arg_val_t v[2];
    // args[0] is the display itself, so parsing starts one further on.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, v);
    // None gives 0; a number of 0 or below raises in ms_per_frame.
    uint32_t target_ms = v[0].u_obj == ks_const_none ? 0 : ms_per_frame(v[0].u_obj, KS_QSTR_target_frames_per_second);
    // Unlike the target, a minimum of 0 or below is accepted and gives 0. A minimum of 1 gives
    // 1000 ms.
    uint32_t max_ms = ks_obj_get_float(v[1].u_obj) > 0 ? ms_per_frame(v[1].u_obj, KS_QSTR_minimum_frames_per_second) : 0;
    return ks_obj_new_bool(common_hal_framebufferio_framebufferdisplay_refresh(display(args[0]), target_ms, max_ms));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(framebufferdisplay_refresh_obj, 1, framebufferdisplay_refresh);

// Renders one row of the display into the caller's bytearray, in slices of at most 1024 pixels, by
// asking the displayio core to fill a one-row area for each slice.
static ks_obj_t framebufferdisplay_fill_row(ks_obj_t self_in, ks_obj_t y_in, ks_obj_t buffer) {
    framebufferio_framebufferdisplay_obj_t *self = display(self_in);
    // The exact type is required, so other writable buffers and subclasses of bytearray are
    // refused.
    if (!ks_obj_is_exact_type(buffer, &ks_type_bytearray)) ks_raise_ValueError(KS_ERROR_TEXT("Buffer is not a bytearray."));
    if (self->core.colorspace.depth != 16) ks_raise_ValueError(KS_ERROR_TEXT("Display must have a 16 bit colorspace."));
    // Rows count from 0, so the last valid y is height - 1.
    ks_int_t y = ks_arg_validate_int_range(ks_obj_get_int(y_in), 0, ks_int_t(self->core.height) - 1, KS_QSTR_y);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buffer, &info, KS_BUFFER_WRITE);
    // Two 16-bit pixels share a 32-bit word, and an odd width is rounded up to a full word: width
    // 5 needs 3 words, or 12 bytes, and width 320 needs 640 bytes.
    uint32_t need = 4u * ((self->core.width + 1u) / 2u);
    // A longer buffer is accepted; the bytes past need are left as they were.
    if (info.len < need) ks_raise_ValueError(KS_ERROR_TEXT("Buffer too small"));
    uint32_t *row = static_cast<uint32_t *>(info.buf);
    // Clears old contents first, so pixels that no layer draws read as 0.
    memset(row, 0, need);
    // The slice length matches the mask, which has one bit for each of 1024 pixels. A width of
    // 1500 is done as 0 to 1024 and then 1024 to 1500.
    for (uint32_t x = 0; x < self->core.width; x += 1024) {
        uint32_t x2 = x + 1024 > self->core.width ? self->core.width : x + 1024;
        // The right and bottom edges are exclusive, so y + 1 makes the area one row high.
        displayio_area_t part = {int16_t(x), int16_t(y), int16_t(x2), int16_t(y + 1), nullptr};
        // 32 words of 32 bits. The mask is cleared again for each slice because its bits count
        // from the start of that slice.
        uint32_t mask[1024 / 32];
        memset(mask, 0, sizeof(mask));
        // The output pointer moves on by x pixels of 16 bits. Since x is a multiple of 1024, the
        // result stays aligned for 32-bit access; the second slice starts 2048 bytes in.
        displayio_display_core_fill_area(&self->core, &part, mask,
                                         reinterpret_cast<uint32_t *>(reinterpret_cast<uint16_t *>(row) + x));
    }
    // Hands back the same bytearray that was passed in, not a copy.
    return buffer;
}
static KS_DEFINE_CONST_FUN_OBJ_3(framebufferdisplay_fill_row_obj, framebufferdisplay_fill_row);

static ks_obj_t framebufferdisplay_get_auto_refresh(ks_obj_t self) { return ks_obj_new_bool(display(self)->auto_refresh); }
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_auto_refresh_obj, framebufferdisplay_get_auto_refresh);
// Takes any Python value by its truth. The change goes through common_hal instead of writing the
// field that the getter reads.
static ks_obj_t framebufferdisplay_set_auto_refresh(ks_obj_t self, ks_obj_t v) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(display(self), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(framebufferdisplay_set_auto_refresh_obj, framebufferdisplay_set_auto_refresh);
static KS_DEFINE_CONST_PROPERTY_GETSET(framebufferdisplay_auto_refresh_obj, &framebufferdisplay_get_auto_refresh_obj,
                                       &framebufferdisplay_set_auto_refresh_obj);

static ks_obj_t framebufferdisplay_get_brightness(ks_obj_t self) {
    float b = common_hal_framebufferio_framebufferdisplay_get_brightness(display(self));
    // A negative value is the signal that the brightness cannot be read or set; it is never
    // returned to Python.
    if (b < 0) ks_raise_RuntimeError(KS_ERROR_TEXT("Brightness not adjustable"));
    return ks_obj_new_float(ks_float_t(b));
}
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_brightness_obj, framebufferdisplay_get_brightness);
static ks_obj_t framebufferdisplay_set_brightness(ks_obj_t self, ks_obj_t v) {
    ks_float_t b = ks_obj_get_float(v);
    // Both ends are allowed, and the negated form refuses NaN along with values outside the range.
    if (!(b >= 0 && b <= 1)) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_brightness), 0, 1);
    // A false return means the display took no brightness, reported with the same error as in the
    // getter.
    if (!common_hal_framebufferio_framebufferdisplay_set_brightness(display(self), float(b))) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Brightness not adjustable"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(framebufferdisplay_set_brightness_obj, framebufferdisplay_set_brightness);
static KS_DEFINE_CONST_PROPERTY_GETSET(framebufferdisplay_brightness_obj, &framebufferdisplay_get_brightness_obj,
                                       &framebufferdisplay_set_brightness_obj);

static ks_obj_t framebufferdisplay_get_width(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.width); }
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_width_obj, framebufferdisplay_get_width);
// A getter without a setter makes the property read-only; height and framebuffer are built the
// same way.
static KS_DEFINE_CONST_PROPERTY_GETTER(framebufferdisplay_width_obj, &framebufferdisplay_get_width_obj);
static ks_obj_t framebufferdisplay_get_height(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(display(self)->core.height); }
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_height_obj, framebufferdisplay_get_height);
static KS_DEFINE_CONST_PROPERTY_GETTER(framebufferdisplay_height_obj, &framebufferdisplay_get_height_obj);

static ks_obj_t framebufferdisplay_get_rotation(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(display(self)->core.rotation);
}
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_rotation_obj, framebufferdisplay_get_rotation);
static ks_obj_t framebufferdisplay_set_rotation(ks_obj_t self, ks_obj_t v) {
    ks_int_t r = ks_obj_get_int(v);
    if (r % 90 != 0) ks_raise_ValueError(KS_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    // Same reduction as in the constructor: -180 becomes 180 and 720 becomes 0.
    common_hal_framebufferio_framebufferdisplay_set_rotation(display(self), int(((r % 360) + 360) % 360));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(framebufferdisplay_set_rotation_obj, framebufferdisplay_set_rotation);
static KS_DEFINE_CONST_PROPERTY_GETSET(framebufferdisplay_rotation_obj, &framebufferdisplay_get_rotation_obj,
                                       &framebufferdisplay_set_rotation_obj);

static ks_obj_t framebufferdisplay_get_framebuffer(ks_obj_t self) { return display(self)->framebuffer; }
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_framebuffer_obj, framebufferdisplay_get_framebuffer);
static KS_DEFINE_CONST_PROPERTY_GETTER(framebufferdisplay_framebuffer_obj, &framebufferdisplay_get_framebuffer_obj);

static ks_obj_t framebufferdisplay_get_root_group(ks_obj_t self) {
    displayio_group_t *g = display(self)->core.current_group;
    // No current group is a null pointer in the core and None in Python.
    return g ? KS_OBJ_FROM_PTR(g) : ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(framebufferdisplay_get_root_group_obj, framebufferdisplay_get_root_group);
// None leaves g null, which asks the core to show no group. Anything else must pass the type check
// before its pointer is used.
static ks_obj_t framebufferdisplay_set_root_group(ks_obj_t self, ks_obj_t group) {
    displayio_group_t *g = nullptr;
    if (group != ks_const_none) {
        g = KS_OBJ_TO_PTR<displayio_group_t>(ks_arg_validate_type(group, &displayio_group_type, KS_QSTR_root_group));
    }
    // The core reports a group it cannot take by returning false, which becomes a ValueError here.
    if (!displayio_display_core_set_root_group(&display(self)->core, g)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Group already used"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(framebufferdisplay_set_root_group_obj, framebufferdisplay_set_root_group);
static KS_DEFINE_CONST_PROPERTY_GETSET(framebufferdisplay_root_group_obj, &framebufferdisplay_get_root_group_obj,
                                       &framebufferdisplay_set_root_group_obj);

static const ks_rom_map_elem_t framebufferdisplay_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_show), KS_ROM_PTR(&framebufferdisplay_show_obj)},
    {KS_ROM_QSTR(KS_QSTR_refresh), KS_ROM_PTR(&framebufferdisplay_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill_row), KS_ROM_PTR(&framebufferdisplay_fill_row_obj)},
    {KS_ROM_QSTR(KS_QSTR_auto_refresh), KS_ROM_PTR(&framebufferdisplay_auto_refresh_obj)},
    {KS_ROM_QSTR(KS_QSTR_brightness), KS_ROM_PTR(&framebufferdisplay_brightness_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&framebufferdisplay_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&framebufferdisplay_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_rotation), KS_ROM_PTR(&framebufferdisplay_rotation_obj)},
    {KS_ROM_QSTR(KS_QSTR_framebuffer), KS_ROM_PTR(&framebufferdisplay_framebuffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_root_group), KS_ROM_PTR(&framebufferdisplay_root_group_obj)},
};
static KS_DEFINE_CONST_DICT(framebufferdisplay_locals_dict, framebufferdisplay_locals_table);
// The accessor flag goes with a locals table that holds properties, as this one does; types here
// whose tables hold only functions use KS_TYPE_FLAG_NONE.
KS_DEFINE_CONST_OBJ_TYPE(framebufferio_framebufferdisplay_type, KS_QSTR_FramebufferDisplay,
                         KS_TYPE_FLAG_SPECIAL_ACCESSORS, ks_slot::make_new(framebufferdisplay_make_new),
                         ks_slot::locals_dict(&framebufferdisplay_locals_dict));

static const ks_rom_map_elem_t framebufferio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_framebufferio)},
    {KS_ROM_QSTR(KS_QSTR_FramebufferDisplay), KS_ROM_PTR(&framebufferio_framebufferdisplay_type)},
};
static KS_DEFINE_CONST_DICT(framebufferio_module_globals, framebufferio_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_framebufferio, framebufferio_module_globals);
